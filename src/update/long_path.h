// The extended-length form is one of base's path rules (base/long_path.h),
// shared with the uninstall log's file layer; the update includes it here.
#pragma once

#include "base/long_path.h"
