// The update's whole treatment of a log, and the copy it is measured against.
#pragma once

#include <string>

#include "base/error.h"

// What the updater does to `log`: one pass that reads, verifies and rebases
// it from the update folder onto the application folder into its temporary
// file, then the flush to the disk and the replace.
Result<void> round_trip(const std::u16string& log);

// The same pass with the blocks built but nothing written: its CPU alone.
Result<void> round_trip_unwritten(const std::u16string& log);

// A copy of `source` to `target` with the same durability as the log's
// write: 64 KiB pieces into a temporary file beside `target`, flushed to the
// disk, renamed over `target`, the folder flushed.
Result<void> durable_copy(const std::u16string& source, const std::u16string& target);
