// The update's whole treatment of a log, and the copy it is measured against.
#pragma once

#include <string>

#include "main/error.h"

// Read and verify `source`, rebase it from the update folder onto the
// application folder, write it to `target` atomically. `in_place` gives the
// list up to the rebase (one copy of the records in memory) instead of
// rebasing a copy.
Result<void> round_trip(const std::u16string& source, const std::u16string& target, bool in_place = true);

// A plain copy in 64 KiB pieces; `sync` flushes the copy to the disk as the
// atomic write does.
Result<void> plain_copy(const std::u16string& source, const std::u16string& target, bool sync);
