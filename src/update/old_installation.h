// The old installation as its collection hands it to its deletion: every
// file held open for deletion, every folder as it was found. Holding all of
// them first is what lets a file that another program keeps open, or one
// that cannot be marked, stop the update before anything is gone.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/log.h"
#include "update/folder_tree.h"
#include "update/update_file_system.h"

// One file of the old installation, held open for deletion.
struct HeldOldFile {
    std::u16string path;     // as opened, for the log
    RawFileHandle handle;    // null once passed to close_file_handle
    bool marked = false;     // its handle may carry the delete disposition
};

// The owner of the old installation's open files, in the order found. Its
// handles are closed through the update's file system (UniqueHandle's
// closers are fixed per kind and Windows only), and a marked file loses its
// mark before its handle is closed. Only a successful close deletes a file:
// whatever is still held when this is dropped (a failed step, an exception
// unwinding) first loses its mark, then its handle is closed, errors
// ignored. So a failed update never deletes a file that was only marked, and
// never leaves one locked.
class HeldOldFiles {
public:
    explicit HeldOldFiles(UpdateFileSystem& fs) : fs_(&fs) {}
    HeldOldFiles(HeldOldFiles&& o) noexcept : fs_(o.fs_), files_(std::move(o.files_)) { o.files_.clear(); }
    HeldOldFiles& operator=(HeldOldFiles&&) = delete;
    ~HeldOldFiles();

    void add(RawFileHandle h, std::u16string path) { files_.push_back({std::move(path), h}); }
    std::size_t size() const { return files_.size(); }
    const HeldOldFile& operator[](std::size_t i) const { return files_[i]; }

    Result<void> mark(std::size_t i);
    // Clears every mark that is set; one that cannot be cleared is logged and
    // stays set.
    void clear_marks(const Log& log);
    // Hands file i to close_file_handle: from here on it is the caller's to
    // close (again, if the close fails), and never closed here.
    RawFileHandle pass_to_close(std::size_t i);

private:
    UpdateFileSystem* fs_;
    std::vector<HeldOldFile> files_;
};

struct OldInstallation {
    std::vector<std::u16string> top_level_dirs;  // direct subfolders, in the order found
    HeldOldFiles files;
    // One per top-level folder, in the same order: it and every folder below
    // it, breadth-first, with the attributes they were listed with and who
    // they were when collected (the removal removes only those).
    std::vector<std::vector<ListedFolder>> top_level_trees = {};
};
