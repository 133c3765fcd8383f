#include "update/collect_old_installation.h"

#include <deque>

#include "base/os_error.h"
#include "base/text.h"
#include "base/win_path.h"
#include "update/folder_tree.h"
#include "update/kept_entries.h"
#include "update/update_folder_links.h"
#include "update/update_steps.h"

namespace {

bool is_too_many_open_files(const Error& error) {
    return error.kind() == ErrorKind::Os && error.os_code() == os_code::too_many_open_files;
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
Result<RawFileHandle> open_old_file(const UpdateContext& context, const std::u16string& path, std::size_t open_files) {
    const std::string shown_path = utf16_to_utf8_lossy(path);
    auto opened = retry_operation(
        context.retry, OPEN_OLD_FILE_STEP, shown_path,
        [&](std::uint32_t attempt) {
            context.log.info(attempt_record(OPEN_OLD_FILE_STEP, shown_path, attempt));
            return context.fs.create_file_handle(path);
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
    Collector(const UpdateContext& context, const std::u16string& app_folder)
        : context_(context), app_folder_(app_folder), old_{{}, HeldOldFiles(context.fs)} {}

    Result<OldInstallation> run() {
        ASSIGN_OR_RETURN(auto resolved, context_.fs.resolved_name(app_folder_));
        std::deque<QueuedFolder> dirs_to_read;
        dirs_to_read.push_back({app_folder_, std::move(resolved), 0});
        bool top_level = true;
        while (!dirs_to_read.empty()) {
            QueuedFolder folder = std::move(dirs_to_read.front());
            dirs_to_read.pop_front();
            RETURN_IF_ERROR(read(folder, top_level, dirs_to_read));
            top_level = false;
        }
        context_.log.info(record_text(COLLECTED_RECORD));
        return std::move(old_);
    }

private:
    Result<void> read(const QueuedFolder& folder, bool top_level, std::deque<QueuedFolder>& dirs_to_read) {
        context_.log.info(record_text(READING_RECORD, utf16_to_utf8_lossy(folder.path)));
        ASSIGN_OR_RETURN(const auto entries, read_folder(context_.fs, folder.path));
        for (const FolderEntry& entry : entries) {
            RETURN_IF_ERROR(entry_name_text(entry.name));
            if (top_level && is_kept_top_level_name(entry.name)) continue;
            RETURN_IF_ERROR(collect_entry(folder, top_level, entry, dirs_to_read));
        }
        return {};
    }

    // One entry of `folder`; a link inside a folder is asked about until it
    // is gone, and what the user put in its place is collected as found then.
    Result<void> collect_entry(const QueuedFolder& folder, bool top_level, FolderEntry entry,
                      std::deque<QueuedFolder>& dirs_to_read) {
        const std::u16string path = join_path(folder.path, entry.name);
        for (;;) {
            ASSIGN_OR_RETURN(const bool collected, collect_unless_link(folder, top_level, entry, path, dirs_to_read));
            // A link at the top level stays, as every link the system knows as one does.
            if (collected || top_level) return {};
            ASSIGN_OR_RETURN(const LinkRecheck recheck, wait_for_link_removal(context_, path, folder.resolved,
                                                                              entry.name, link_in_old_installation));
            if (recheck == LinkRecheck::Gone) return {};
            ASSIGN_OR_RETURN(entry, context_.fs.entry_of(path));
        }
    }

    // Collects the entry; false when it is a link that leads elsewhere.
    Result<bool> collect_unless_link(const QueuedFolder& folder, bool top_level, const FolderEntry& entry,
                                     const std::u16string& path, std::deque<QueuedFolder>& dirs_to_read) {
        switch (entry.kind()) {
        case EntryKind::Symlink: return true;  // never opened, followed or queued: removed as a link
        case EntryKind::UntaggedLink: return false;
        case EntryKind::Directory: {
            ASSIGN_OR_RETURN(OpenedFacts opened, open_old_folder(path));
            if (!resolves_to_itself(opened.resolved, folder.resolved, entry.name)) return false;
            std::size_t tree = folder.tree;
            if (top_level) {
                tree = old_.top_level_dirs.size();
                old_.top_level_dirs.push_back(path);
                old_.top_level_trees.emplace_back();
            }
            // Who it is now: the removal removes only this folder.
            old_.top_level_trees[tree].push_back({path, entry.attributes, opened.identity, opened.resolved});
            dirs_to_read.push_back({path, std::move(opened.resolved), tree});
            return true;
        }
        case EntryKind::File: {
            ASSIGN_OR_RETURN(const RawFileHandle handle, open_old_file(context_, path, old_.files.size()));
            auto itself = opened_file_is_itself(folder, entry, handle);
            if (!itself || !*itself) {
                (void)context_.fs.close_file_handle(handle);
                if (!itself) return fail(itself.error());
                // A link the system knows as one goes as a link, as a listed one does.
                return !context_.fs.links_can_pass_as_files();
            }
            old_.files.add(handle, path);
            return true;
        }
        }
        return true;
    }

    // Whether `handle`, opened for the file `entry` of `folder`, holds that
    // file itself: deleting through a handle to what a link leads to would
    // delete the link's target.
    Result<bool> opened_file_is_itself(const QueuedFolder& folder, const FolderEntry& entry, RawFileHandle handle) {
        if (context_.fs.links_can_pass_as_files()) {
            // Under Wine a Unix link to a file lists as a file and opens as
            // its target: only the name the handle resolves to tells.
            ASSIGN_OR_RETURN(const std::u16string resolved, context_.fs.resolved_name(handle));
            return resolves_to_itself(resolved, folder.resolved, entry.name);
        }
        // The handle holds the entry itself, never what a link leads to: a
        // file swapped for a link since the listing shows in its tag.
        ASSIGN_OR_RETURN(const std::uint32_t tag, context_.fs.reparse_tag(handle));
        return (tag & REPARSE_TAG_NAME_SURROGATE) == 0;
    }

    Result<OpenedFacts> open_old_folder(const std::u16string& path) {
        const std::string shown_path = utf16_to_utf8_lossy(path);
        return retry_operation(context_.retry, OPEN_OLD_FOLDER_STEP, shown_path, [&](std::uint32_t attempt) {
            auto r = context_.fs.open_folder_for_removal(path);
            if (!r) context_.log.warn("Could not open directory for removal: " + shown_path + " (attempt " +
                                  std::to_string(attempt) + ")");
            return r;
        });
    }

    const UpdateContext& context_;
    const std::u16string& app_folder_;
    OldInstallation old_;
};

} // namespace

Result<OldInstallation> collect_old_installation(const UpdateContext& context, const std::u16string& app_folder) {
    return Collector(context, app_folder).run();
}
