// The extended-length form now lives in base, beside the other path rules,
// where the uninstall log's file layer can use it too.
#pragma once

#include "base/long_path.h"
