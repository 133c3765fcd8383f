#include "update/old_installation.h"

#include <deque>
#include <optional>

#include "base/win_path.h"
#include "update/update_folder_links.h"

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

namespace {

// Like a file's open: a program that holds a folder usually lets go within the minute.
constexpr std::uint32_t OPEN_FOLDER_ATTEMPT_LIMIT = 16;

struct QueuedFolder {
    std::u16string path;
    std::u16string resolved;
    std::size_t tree;  // index of its top-level folder
};

// One collection: the folders still to read and what has been found so far.
class Collector {
public:
    Collector(const UpdateEnv& env, const std::u16string& app_folder)
        : env_(env), app_folder_(app_folder), old_{{}, OpenFileHandles(env.fs)} {}

    Result<OldInstallation> run() {
        auto resolved = env_.fs.resolved_name(app_folder_);
        if (!resolved) return fail(resolved.error());
        std::deque<QueuedFolder> dirs_to_read;
        dirs_to_read.push_back({app_folder_, std::move(*resolved), 0});
        bool top_level = true;
        while (!dirs_to_read.empty()) {
            QueuedFolder folder = std::move(dirs_to_read.front());
            dirs_to_read.pop_front();
            if (auto r = read(folder, top_level, dirs_to_read); !r) return fail(r.error());
            top_level = false;
        }
        env_.log.info("Collected all directories and file handles");
        return std::move(old_);
    }

private:
    Result<void> read(const QueuedFolder& folder, bool top_level, std::deque<QueuedFolder>& dirs_to_read) {
        env_.log.info("Reading directory: " + shown(folder.path));
        auto entries = read_folder(env_.fs, folder.path);
        if (!entries) return fail(entries.error());
        for (const FolderEntry& entry : *entries) {
            if (!utf16_to_utf8(entry.name)) return fail(Error::other("Could not get entry name"));
            if (top_level && is_kept_top_level_name(entry.name)) continue;
            if (auto r = take(folder, top_level, entry, dirs_to_read); !r) return r;
        }
        return {};
    }

    // One entry of `folder`; a link inside a folder is asked about until it
    // is gone, and what the user put in its place is taken as found then.
    Result<void> take(const QueuedFolder& folder, bool top_level, FolderEntry entry,
                      std::deque<QueuedFolder>& dirs_to_read) {
        const std::u16string path = join_path(folder.path, entry.name);
        for (;;) {
            auto itself = take_unless_link(folder, top_level, entry, path, dirs_to_read);
            if (!itself) return fail(itself.error());
            // A link at the top level stays, as every link the system knows as one does.
            if (*itself || top_level) return {};
            auto recheck = wait_for_link_removal(env_, path, folder.resolved, entry.name, link_in_old_installation);
            if (!recheck) return fail(recheck.error());
            if (*recheck == LinkRecheck::Gone) return {};
            auto now = env_.fs.entry_of(path);
            if (!now) return fail(now.error());
            entry = std::move(*now);
        }
    }

    // Collects the entry; false when it is a link that leads elsewhere.
    Result<bool> take_unless_link(const QueuedFolder& folder, bool top_level, const FolderEntry& entry,
                                  const std::u16string& path, std::deque<QueuedFolder>& dirs_to_read) {
        switch (entry.kind()) {
        case EntryKind::Symlink: return true;  // never opened, followed or queued: removed as a link
        case EntryKind::UntaggedLink: return false;
        case EntryKind::Directory: {
            auto resolved = open_old_folder(path);
            if (!resolved) return fail(resolved.error());
            if (!resolves_to_itself(*resolved, folder.resolved, entry.name)) return false;
            std::size_t tree = folder.tree;
            if (top_level) {
                tree = old_.top_level_dirs.size();
                old_.top_level_dirs.push_back(path);
                old_.top_level_trees.emplace_back();
            }
            old_.top_level_trees[tree].push_back({path, entry.attributes});
            dirs_to_read.push_back({path, std::move(*resolved), tree});
            return true;
        }
        case EntryKind::File: {
            auto handle = open_old_file(env_, path);
            if (!handle) return fail(handle.error());
            auto resolved = env_.fs.resolved_name(*handle);
            if (!resolved || !resolves_to_itself(*resolved, folder.resolved, entry.name)) {
                // Under Wine a Unix link to a file lists as a file; deleting
                // through this handle would delete its target.
                (void)env_.fs.close_file_handle(*handle);
                if (!resolved) return fail(resolved.error());
                return false;
            }
            old_.file_handles.add(*handle, path);
            return true;
        }
        }
        return true;
    }

    Result<std::u16string> open_old_folder(const std::u16string& path) {
        return retry_operation(env_.retry, "Opening directory handle: " + shown(path), OPEN_FOLDER_ATTEMPT_LIMIT,
                               [&](std::uint32_t attempt) {
                                   auto r = env_.fs.open_folder_for_removal(path);
                                   if (!r)
                                       env_.log.warn("Could not open directory for removal: " + shown(path) +
                                                     attempt_suffix(attempt));
                                   return r;
                               });
    }

    const UpdateEnv& env_;
    const std::u16string& app_folder_;
    OldInstallation old_;
};

} // namespace

Result<OldInstallation> collect_old_installation(const UpdateEnv& env, const std::u16string& app_folder) {
    return Collector(env, app_folder).run();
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

    for (std::size_t i = 0; i < old.top_level_dirs.size(); ++i) {
        const std::u16string& dir = old.top_level_dirs[i];
        auto removed = retry_operation(
            env.retry, "Deleting a directory: " + shown(dir), DELETE_FOLDER_ATTEMPT_LIMIT,
            [&](std::uint32_t attempt) -> Result<void> {
                // Gone already (removed by hand, or never there): nothing to do, nothing to say.
                auto self = env.fs.entry_of(dir);
                if (!self) return {};
                env.log.info("Delete directory recursively: " + shown(dir) + attempt_suffix(attempt));
                // No longer the folder collected (a link now, say): removed as any other.
                if (self->kind() != EntryKind::Directory) return remove_folder_tree(env.fs, dir);
                // The collection listed every folder of it: none is listed again.
                return remove_emptied_folders(env.fs, old.top_level_trees[i]);
            });
        if (!removed) return removed;
    }
    return {};
}
