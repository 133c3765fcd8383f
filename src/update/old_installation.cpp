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

} // namespace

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
                auto handle = open_old_file(env, join_path(folder, entry.name));
                if (!handle) return fail(handle.error());
                old.file_handles.add(*handle);
                break;
            }
            case EntryKind::Symlink: break;  // never opened, followed or queued
            }
        }
        top_level = false;
    }
    env.log.info("Collected all directories and file handles");
    return old;
}

Result<void> delete_old_installation(const UpdateEnv& env, OldInstallation old) {
    OpenFileHandles& handles = old.file_handles;
    for (FileHandle h : handles.all()) {
        auto marked = retry_operation(env.retry, "marking a file for deletion", MARK_FILE_ATTEMPT_LIMIT,
                                      [&](std::uint32_t) { return env.fs.mark_file_for_deletion(h); });
        if (!marked) return marked;
    }
    env.log.info("All file handles marked for deletion");

    for (std::size_t i = 0; i < handles.size(); ++i) {
        handles.passed_to_close(i);
        FileHandle h = handles.all()[i];
        auto closed = retry_operation(env.retry, "closing a file handle", CLOSE_FILE_ATTEMPT_LIMIT,
                                      [&](std::uint32_t) { return env.fs.close_file_handle(h); });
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
