// The update's whole treatment of a log, and the copies it is measured against.
#pragma once

#include <string>

#include "base/error.h"

// Read and verify `source`, rebase it from the update folder onto the
// application folder, write it to `target` atomically. `in_place` gives the
// list up to the rebase (one copy of the records in memory) instead of
// rebasing a copy.
Result<void> round_trip(const std::u16string& source, const std::u16string& target, bool in_place = true);

// The same steps with the two flushes to the disk left out (the temporary
// file's and its folder's), to compare with a copy that does not flush either.
Result<void> round_trip_unsynced(const std::u16string& source, const std::u16string& target);

// A copy in 64 KiB pieces. Plain: over `target` itself. Atomic: into a
// temporary file beside it that then replaces it, as the log is written.
// `sync` flushes the copy (and, if atomic, the folder after the rename) to
// the disk as the log's write does.
enum class CopyKind { Plain, Atomic };
Result<void> copy_file(const std::u16string& source, const std::u16string& target, CopyKind kind, bool sync);
