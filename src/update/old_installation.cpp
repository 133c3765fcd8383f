#include "update/old_installation.h"

#include <deque>
#include <optional>

#include "base/win_path.h"

OpenFileHandles::~OpenFileHandles() {
    for (std::size_t i = passed_; i < handles_.size(); ++i) (void)fs_->close_file_handle(handles_[i]);
}

bool is_kept_top_level_name(std::u16string_view name) {
    return name == UPDATE_FOLDER_NAME || name.starts_with(u"unins") || name == u"tools";
}

namespace {

std::string attempt_suffix(std::uint32_t attempt) { return " (attempt " + std::to_string(attempt) + ")"; }

Result<FileHandle> open_old_file(const UpdateEnv& env, const std::u16string& path) {
    return retry_operation(env.retry, "Opening file handle: " + shown(path), OPEN_FILE_ATTEMPT_LIMIT,
                           [&](std::uint32_t attempt) {
                               env.log.info("Get file handle: " + shown(path) + attempt_suffix(attempt));
                               return env.fs.create_file_handle(path);
                           });
}

// Closing a marked handle deletes its file: before the handles go, the marks
// of the first `count` files are cleared, so that a failed update leaves the
// old installation as it was. One that cannot be cleared is logged and the
// others are cleared all the same.
void unmark_all_before(const UpdateEnv& env, const OpenFileHandles& handles, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        if (auto r = env.fs.unmark_file_for_deletion(handles.all()[i]); !r)
            env.log.warn("Could not clear the deletion mark of " + shown(handles.path(i)) + ": " + r.error().text());
}

} // namespace

Result<void> check_update_entries_can_land(const UpdateEnv& env, const std::u16string& app_folder,
                                           const std::u16string& update_folder) {
    auto entries = read_folder(env.fs, update_folder);
    if (!entries) return fail(entries.error());
    for (const FolderEntry& entry : *entries) {
        // Everything else of the application folder is gone by the time the
        // entries move; only the kept entries can be in the way.
        if (!is_kept_top_level_name(entry.name)) continue;
        std::u16string kept = join_path(app_folder, entry.name);
        auto kept_attributes = env.fs.attributes(kept);
        if (!kept_attributes) continue;
        bool folder_involved = entry.has_directory_attribute() || (*kept_attributes & ATTRIBUTE_DIRECTORY);
        if (!folder_involved) continue;
        auto name = utf16_to_utf8(entry.name);
        if (!name) return fail(Error::other("Could not get entry name"));
        return fail(Error::other("Update folder entry " + quote_escaped(*name) + " cannot replace the kept entry " +
                                 shown(kept)));
    }
    return {};
}

Result<OldInstallation> collect_old_installation(const UpdateEnv& env, const std::u16string& app_folder) {
    OldInstallation old{{}, OpenFileHandles(env.fs)};
    std::deque<std::u16string> dirs_to_read{app_folder};
    bool top_level = true;
    while (!dirs_to_read.empty()) {
        std::u16string folder = std::move(dirs_to_read.front());
        dirs_to_read.pop_front();
        env.log.info("Reading directory: " + shown(folder));
        auto entries = read_folder(env.fs, folder);
        if (!entries) return fail(entries.error());
        for (const FolderEntry& entry : *entries) {
            if (!utf16_to_utf8(entry.name)) return fail(Error::other("Could not get entry name"));
            if (top_level && is_kept_top_level_name(entry.name)) continue;
            switch (entry.kind()) {
            case EntryKind::Directory: {
                std::u16string path = join_path(folder, entry.name);
                if (top_level) old.top_level_dirs.push_back(path);
                dirs_to_read.push_back(std::move(path));
                break;
            }
            case EntryKind::File: {
                std::u16string path = join_path(folder, entry.name);
                auto handle = open_old_file(env, path);
                if (!handle) return fail(handle.error());
                old.file_handles.add(*handle, std::move(path));
                break;
            }
            case EntryKind::Symlink:
            case EntryKind::UntaggedLink: break;  // never opened, followed or queued
            }
        }
        top_level = false;
    }
    env.log.info("Collected all directories and file handles");
    return old;
}

Result<void> delete_old_installation(const UpdateEnv& env, OldInstallation old) {
    OpenFileHandles& handles = old.file_handles;
    for (std::size_t i = 0; i < handles.size(); ++i) {
        FileHandle h = handles.all()[i];
        auto marked = retry_operation(env.retry, "marking a file for deletion", MARK_FILE_ATTEMPT_LIMIT,
                                      [&](std::uint32_t attempt) {
                                          auto r = env.fs.mark_file_for_deletion(h);
                                          // The prompt does not name the file; the log does.
                                          if (!r && attempt >= MARK_FILE_ATTEMPT_LIMIT)
                                              env.log.warn("Could not mark for deletion: " + shown(handles.path(i)));
                                          return r;
                                      });
        if (!marked) {
            unmark_all_before(env, handles, i);
            return marked;
        }
    }
    env.log.info("All file handles marked for deletion");

    for (std::size_t i = 0; i < handles.size(); ++i) {
        handles.passed_to_close(i);
        FileHandle h = handles.all()[i];
        auto closed = retry_operation(env.retry, "closing a file handle", CLOSE_FILE_ATTEMPT_LIMIT,
                                      [&](std::uint32_t attempt) {
                                          auto r = env.fs.close_file_handle(h);
                                          if (!r && attempt >= CLOSE_FILE_ATTEMPT_LIMIT)
                                              env.log.warn("Could not close the file handle of " +
                                                           shown(handles.path(i)));
                                          return r;
                                      });
        if (!closed) return closed;
    }
    env.log.info("All files deleted");

    for (const std::u16string& dir : old.top_level_dirs) {
        auto removed = retry_operation(
            env.retry, "Deleting a directory: " + shown(dir), DELETE_FOLDER_ATTEMPT_LIMIT,
            [&](std::uint32_t attempt) -> Result<void> {
                // Gone already (removed by hand, or never there): nothing to do, nothing to say.
                if (!env.fs.attributes(dir)) return {};
                env.log.info("Delete directory recursively: " + shown(dir) + attempt_suffix(attempt));
                return remove_folder_tree(env.fs, dir);
            });
        if (!removed) return removed;
    }
    return {};
}
