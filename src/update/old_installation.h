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
#include <string_view>
#include <vector>

#include "update/update_context.h"

// One file of the old installation, held open for deletion.
struct OpenFile {
    std::u16string path;  // as opened, for the log
    FileHandle handle;    // null once passed to close_file_handle
    bool marked = false;  // its handle may carry the delete disposition
};

// The open files of the old installation, in the order found. Only a
// successful close deletes a file: whatever is still held when this is
// dropped (a failed step, an exception unwinding) first loses its mark, then
// its handle is closed, errors ignored. So a failed update never deletes a
// file that was only marked, and never leaves one locked.
class OpenFileHandles {
public:
    explicit OpenFileHandles(UpdateFileSystem& fs) : fs_(&fs) {}
    OpenFileHandles(OpenFileHandles&& o) noexcept : fs_(o.fs_), files_(std::move(o.files_)) { o.files_.clear(); }
    OpenFileHandles& operator=(OpenFileHandles&&) = delete;
    ~OpenFileHandles();

    void add(FileHandle h, std::u16string path) { files_.push_back({std::move(path), h}); }
    std::size_t size() const { return files_.size(); }
    const OpenFile& operator[](std::size_t i) const { return files_[i]; }

    Result<void> mark(std::size_t i);
    // Clears every mark that is set; one that cannot be cleared is logged and
    // stays set.
    void clear_marks(const Log& log);
    // Hands file i to close_file_handle: from here on it is the caller's to
    // close (again, if the close fails), and never closed here.
    FileHandle pass_to_close(std::size_t i);

private:
    UpdateFileSystem* fs_;
    std::vector<OpenFile> files_;
};

struct OldInstallation {
    std::vector<std::u16string> top_level_dirs;  // direct subfolders, in the order found
    OpenFileHandles file_handles;
    // One per top-level folder, in the same order: it and every folder below
    // it, breadth-first, with the attributes they were listed with and who
    // they were when collected (the removal removes only those).
    std::vector<std::vector<ListedFolder>> top_level_trees = {};
};

// The folder that the installer fills straight, not through the update
// folder: every update keeps it.
inline constexpr std::u16string_view TOOLS_FOLDER_NAME = u"tools";
// What the landing check's error for a top-level "tools" of the update
// folder adds: the fix lies in the installer script.
inline constexpr std::string_view TOOLS_THROUGH_UPDATE_FOLDER_FIX =
    ": the installer must install tools straight into the application folder's tools folder, not through the "
    "update folder (packaging/README.md says how)";

// Whether an entry directly in the application folder stays (exact case):
// "_", "tools" and every name that begins with "unins".
bool is_kept_top_level_name(std::u16string_view name);
// The uninstaller's own files, in any letter case: "unins", three digits and
// ".dat", ".exe" or ".msg" (unins000.dat, UNINS001.EXE). Other names that
// begin with "unins" are the application's (uninstall-guide.txt).
bool is_uninstaller_file_name(std::u16string_view name);

// Reads the tree breadth-first, opens every file of the old installation and
// checks that every folder of it can be removed (open_folder_for_removal),
// each through the retry mechanism. Links are neither opened nor followed; a
// link inside a folder that the update could only remove through its target
// (a Unix link under Wine) fails the collection after the prompt, unless the
// user removed it (update_folder_links.h). Nothing is deleted.
Result<OldInstallation> collect_old_installation(const UpdateContext& env, const std::u16string& app_folder);

// Marks every handle, closes every handle, then removes the top-level folders.
// No file is marked while the marking waits (a pause, the prompt): the marks
// set so far are cleared before it waits and set again by its next attempt,
// so a program ended meanwhile (Task Manager, logging off), whose handles the
// system then closes, deletes nothing; a mark that fails for good leaves the
// old installation whole.
Result<void> delete_old_installation(const UpdateContext& env, OldInstallation old);

// Fails, before anything is opened, when an entry of the update folder would
// land on an entry that the update keeps or that it must not replace: a
// folder can replace nothing and nothing can replace a folder, so neither a
// kept entry nor a link of either kind (both stay) may meet a folder; and
// nothing replaces the uninstaller's own files (the uninstall log among them),
// which a copy from the update would break. What is there is
// looked up through the system, as the rename will find it: in any letter
// case, by its short name too, and judged by its real name.
Result<void> check_update_entries_can_land(const UpdateContext& env, const std::u16string& app_folder,
                                           const std::u16string& update_folder);
