#include "update/old_installation.h"

#include <utility>

#include "base/text.h"

HeldOldFiles::~HeldOldFiles() {
    // Every mark first: closing the handle of a marked file deletes it. Nothing
    // may leave a destructor, and there is no one left to tell of a failure.
    for (HeldOldFile& f : files_) {
        if (!f.handle || !f.marked) continue;
        try {
            (void)fs_->unmark_file_for_deletion(f.handle);
        } catch (...) {
        }
    }
    for (HeldOldFile& f : files_) {
        if (!f.handle) continue;
        try {
            (void)fs_->close_file_handle(f.handle);
        } catch (...) {
        }
    }
}

Result<void> HeldOldFiles::mark(std::size_t i) {
    HeldOldFile& f = files_[i];
    // Counted as marked before the call: should the call never return (an
    // exception), the mark is cleared all the same.
    f.marked = true;
    auto r = fs_->mark_file_for_deletion(f.handle);
    if (!r) f.marked = false;
    return r;
}

void HeldOldFiles::clear_marks(const Log& log) {
    for (HeldOldFile& f : files_) {
        if (!f.handle || !f.marked) continue;
        if (auto r = fs_->unmark_file_for_deletion(f.handle); !r) {
            log.warn("Could not clear the deletion mark of " + utf16_to_utf8_lossy(f.path) + ": " + r.error().text());
            continue;
        }
        f.marked = false;
    }
}

RawFileHandle HeldOldFiles::pass_to_close(std::size_t i) {
    files_[i].marked = false;
    return std::exchange(files_[i].handle, nullptr);
}
