// Collecting the old installation: the tree read breadth-first, every file
// opened for deletion and every folder opened as its removal will need it,
// links found before anything is deleted.
#include "update/old_installation.h"

#include <deque>

#include "base/win_path.h"
#include "update/update_folder_links.h"

namespace {

bool is_too_many_open_files(const Error& error) {
    return error.kind() == ErrorKind::Os && error.os_code() == TOO_MANY_OPEN_FILES_CODE;
}

// The update holds every old file open until all are marked: past the
// system's limit of open files no wait helps, and nothing is deleted yet.
Error open_file_limit_reached(const std::u16string& path, std::size_t open_files) {
    return Error::other("Too many open files: the system refused to open " + utf16_to_utf8_lossy(path) + " while " +
                        std::to_string(open_files) +
                        " files of the old installation were open, which the update holds until all are deleted. "
                        "Raise the limit of open files (under Wine: ulimit -n before the wineserver starts).");
}

// `open_files`: how many files of the old installation are open already.
Result<FileHandle> open_old_file(const UpdateEnv& env, const std::u16string& path, std::size_t open_files) {
    const std::string shown_path = utf16_to_utf8_lossy(path);
    auto opened = retry_operation(
        env.retry, OPEN_OLD_FILE_STEP, shown_path,
        [&](std::uint32_t attempt) {
            env.log.info(attempt_record(OPEN_OLD_FILE_STEP, shown_path, attempt));
            return env.fs.create_file_handle(path);
        },
        {.is_final = is_too_many_open_files});
    if (!opened && is_too_many_open_files(opened.error())) return fail(open_file_limit_reached(path, open_files));
    return opened;
}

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
        env_.log.info(std::string(COLLECTED_RECORD));
        return std::move(old_);
    }

private:
    Result<void> read(const QueuedFolder& folder, bool top_level, std::deque<QueuedFolder>& dirs_to_read) {
        env_.log.info("Reading directory: " + utf16_to_utf8_lossy(folder.path));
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
            auto opened = open_old_folder(path);
            if (!opened) return fail(opened.error());
            if (!resolves_to_itself(opened->resolved, folder.resolved, entry.name)) return false;
            std::size_t tree = folder.tree;
            if (top_level) {
                tree = old_.top_level_dirs.size();
                old_.top_level_dirs.push_back(path);
                old_.top_level_trees.emplace_back();
            }
            // Who it is now: the removal removes only this folder.
            old_.top_level_trees[tree].push_back({path, entry.attributes, opened->identity, opened->resolved});
            dirs_to_read.push_back({path, std::move(opened->resolved), tree});
            return true;
        }
        case EntryKind::File: {
            auto handle = open_old_file(env_, path, old_.file_handles.size());
            if (!handle) return fail(handle.error());
            auto itself = opened_file_is_itself(folder, entry, *handle);
            if (!itself || !*itself) {
                (void)env_.fs.close_file_handle(*handle);
                if (!itself) return fail(itself.error());
                // A link the system knows as one goes as a link, as a listed one does.
                return !env_.fs.links_can_pass_as_files();
            }
            old_.file_handles.add(*handle, path);
            return true;
        }
        }
        return true;
    }

    // Whether `handle`, opened for the file `entry` of `folder`, holds that
    // file itself: deleting through a handle to what a link leads to would
    // delete the link's target.
    Result<bool> opened_file_is_itself(const QueuedFolder& folder, const FolderEntry& entry, FileHandle handle) {
        if (env_.fs.links_can_pass_as_files()) {
            // Under Wine a Unix link to a file lists as a file and opens as
            // its target: only the name the handle resolves to tells.
            auto resolved = env_.fs.resolved_name(handle);
            if (!resolved) return fail(resolved.error());
            return resolves_to_itself(*resolved, folder.resolved, entry.name);
        }
        // The handle holds the entry itself, never what a link leads to: a
        // file swapped for a link since the listing shows in its tag.
        auto tag = env_.fs.reparse_tag(handle);
        if (!tag) return fail(tag.error());
        return (*tag & REPARSE_TAG_NAME_SURROGATE) == 0;
    }

    Result<OpenedFacts> open_old_folder(const std::u16string& path) {
        const std::string shown_path = utf16_to_utf8_lossy(path);
        return retry_operation(env_.retry, OPEN_OLD_FOLDER_STEP, shown_path, [&](std::uint32_t attempt) {
            auto r = env_.fs.open_folder_for_removal(path);
            if (!r) env_.log.warn("Could not open directory for removal: " + shown_path + " (attempt " +
                                  std::to_string(attempt) + ")");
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
