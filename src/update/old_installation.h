// Removing the old installation from the application folder in two phases:
// first every file is opened with delete access and no sharing, and only when
// all of them are held are they marked, closed (which deletes them) and the
// emptied top-level folders removed. A file that some other program keeps
// open thus stops the update before anything is gone, and so does a file
// that cannot be marked (a running program's image): the marks already set
// are taken back before any handle is closed.
//
// Never touched at the top level: the update folder "_", every entry whose
// name begins with "unins" (the uninstaller's files) and "tools".
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "update/update_env.h"

inline constexpr std::uint32_t OPEN_FILE_ATTEMPT_LIMIT = 16;
inline constexpr std::uint32_t MARK_FILE_ATTEMPT_LIMIT = 11;
inline constexpr std::uint32_t CLOSE_FILE_ATTEMPT_LIMIT = 11;
inline constexpr std::uint32_t DELETE_FOLDER_ATTEMPT_LIMIT = 11;

// The open handles of the old installation's files, in the order found.
// Whatever has not been passed to close_file_handle when this is dropped is
// closed then, its errors ignored: a failed update never leaves a file locked.
class OpenFileHandles {
public:
    explicit OpenFileHandles(UpdateFileSystem& fs) : fs_(&fs) {}
    OpenFileHandles(OpenFileHandles&& o) noexcept
        : fs_(o.fs_), handles_(std::move(o.handles_)), paths_(std::move(o.paths_)), passed_(o.passed_) {
        o.handles_.clear();
        o.paths_.clear();
        o.passed_ = 0;
    }
    OpenFileHandles& operator=(OpenFileHandles&&) = delete;
    ~OpenFileHandles();

    void add(FileHandle h, std::u16string path) {
        handles_.push_back(h);
        paths_.push_back(std::move(path));
    }
    const std::vector<FileHandle>& all() const { return handles_; }
    // The path handle i was opened with, for the log.
    const std::u16string& path(std::size_t i) const { return paths_[i]; }
    std::size_t size() const { return handles_.size(); }
    // Handle i is about to go to close_file_handle and is no longer ours to close.
    void passed_to_close(std::size_t i) { passed_ = i + 1; }

private:
    UpdateFileSystem* fs_;
    std::vector<FileHandle> handles_;
    std::vector<std::u16string> paths_;
    std::size_t passed_ = 0;
};

struct OldInstallation {
    std::vector<std::u16string> top_level_dirs;  // direct subfolders, in the order found
    OpenFileHandles file_handles;
    // One per top-level folder, in the same order: it and every folder below
    // it, breadth-first, with the attributes they were listed with.
    std::vector<std::vector<ListedFolder>> top_level_trees = {};
};

// Whether an entry directly in the application folder stays (exact case).
bool is_kept_top_level_name(std::u16string_view name);

// Reads the tree breadth-first, opens every file of the old installation and
// checks that every folder of it can be removed (open_folder_for_removal),
// each through the retry mechanism. Links are neither opened nor followed; a
// link inside a folder that the update could only remove through its target
// (a Unix link under Wine) fails the collection after the prompt, unless the
// user removed it (update_folder_links.h). Nothing is deleted.
Result<OldInstallation> collect_old_installation(const UpdateEnv& env, const std::u16string& app_folder);

// Marks every handle, closes every handle, then removes the top-level folders.
// When a mark fails for good, every mark set before is cleared again before
// the handles are closed, so the old installation stays whole.
Result<void> delete_old_installation(const UpdateEnv& env, OldInstallation old);

// Fails, before anything is opened, when an entry of the update folder could
// never be renamed onto the kept entry of its name in the application folder:
// a folder can replace nothing, and nothing can replace a folder. (Files of the
// update still replace kept files.)
Result<void> check_update_entries_can_land(const UpdateEnv& env, const std::u16string& app_folder,
                                           const std::u16string& update_folder);
