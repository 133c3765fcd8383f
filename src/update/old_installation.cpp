#include "update/old_installation.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>

#include "base/win_path.h"

OpenFileHandles::~OpenFileHandles() {
    // Every mark first: closing the handle of a marked file deletes it. Nothing
    // may leave a destructor, and there is no one left to tell of a failure.
    for (OpenFile& f : files_) {
        if (!f.handle || !f.marked) continue;
        try {
            (void)fs_->unmark_file_for_deletion(f.handle);
        } catch (...) {
        }
    }
    for (OpenFile& f : files_) {
        if (!f.handle) continue;
        try {
            (void)fs_->close_file_handle(f.handle);
        } catch (...) {
        }
    }
}

Result<void> OpenFileHandles::mark(std::size_t i) {
    OpenFile& f = files_[i];
    // Counted as marked before the call: should the call never return (an
    // exception), the mark is cleared all the same.
    f.marked = true;
    auto r = fs_->mark_file_for_deletion(f.handle);
    if (!r) f.marked = false;
    return r;
}

void OpenFileHandles::clear_marks(const Log& log) {
    for (OpenFile& f : files_) {
        if (!f.handle || !f.marked) continue;
        if (auto r = fs_->unmark_file_for_deletion(f.handle); !r) {
            log.warn("Could not clear the deletion mark of " + utf16_to_utf8_lossy(f.path) + ": " + r.error().text());
            continue;
        }
        f.marked = false;
    }
}

FileHandle OpenFileHandles::pass_to_close(std::size_t i) {
    files_[i].marked = false;
    return std::exchange(files_[i].handle, nullptr);
}

bool is_kept_top_level_name(std::u16string_view name) {
    return name == UPDATE_FOLDER_NAME || name.starts_with(u"unins") || name == TOOLS_FOLDER_NAME;
}

bool is_uninstaller_file_name(std::u16string_view name) {
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; };
    auto is_digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    constexpr std::u16string_view kinds[] = {u".dat", u".exe", u".msg"};
    if (name.size() != 12) return false;
    std::u16string folded(name.size(), u' ');
    std::transform(name.begin(), name.end(), folded.begin(), lower);
    std::u16string_view n = folded;
    return n.starts_with(u"unins") && is_digit(n[5]) && is_digit(n[6]) && is_digit(n[7]) &&
           std::find(std::begin(kinds), std::end(kinds), n.substr(8)) != std::end(kinds);
}

namespace {

// Marks every file in order. Each wait of the step (a pause, the prompt)
// clears the marks set so far, and the next attempt sets them again before it
// marks the file at hand.
Result<void> mark_old_files(const UpdateEnv& env, OpenFileHandles& files) {
    bool cleared = false;  // the files before the one at hand lost their marks
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::size_t failing = i;
        auto mark = [&](std::size_t k) {
            failing = k;
            return files.mark(k);
        };
        auto marked = retry_operation(
            env.retry, MARK_OLD_FILE_STEP, "",
            [&](std::uint32_t) -> Result<void> {
                for (std::size_t k = 0; cleared && k < i; ++k) {
                    if (files[k].marked) continue;  // its mark could not be cleared
                    if (auto r = mark(k); !r) return r;
                }
                cleared = false;
                return mark(i);
            },
            {
                // The prompt does not name the file; the log does.
                .give_up =
                    [&](const Error&) { env.log.warn("Could not mark for deletion: " + utf16_to_utf8_lossy(files[failing].path)); },
                .before_wait =
                    [&] {
                        files.clear_marks(env.log);
                        cleared = true;
                    },
            });
        if (!marked) return marked;
    }
    return {};
}

// Whether `there`, the entry of the application folder that `incoming` of
// the update folder would replace, is in its way for good.
bool stays_in_the_way(const FolderEntry& incoming, const FolderEntry& there) {
    bool folder_involved = incoming.has_directory_attribute() || there.has_directory_attribute();
    bool stays = is_kept_top_level_name(there.name) || is_link(there.kind());
    return (stays && folder_involved) || is_uninstaller_file_name(there.name);
}

} // namespace

Result<void> check_update_entries_can_land(const UpdateEnv& env, const std::u16string& app_folder,
                                           const std::u16string& update_folder) {
    auto entries = read_folder(env.fs, update_folder);
    if (!entries) return fail(entries.error());
    for (const FolderEntry& entry : *entries) {
        // Everything else of the application folder is gone by the time the
        // entries move; only what the update keeps can be in the way.
        auto there = env.fs.entry_of(join_path(app_folder, entry.name));
        if (!there) {
            if (is_not_found(there.error())) continue;
            return fail(there.error());
        }
        if (!stays_in_the_way(entry, *there)) continue;
        auto name = utf16_to_utf8(entry.name);
        if (!name) return fail(Error::other("Could not get entry name"));
        std::string error = "Update folder entry " + quote_escaped(*name) + " cannot replace the kept entry " +
                            utf16_to_utf8_lossy(join_path(app_folder, there->name));
        // The one wiring mistake of an installer script that only an update shows.
        if (there->name == TOOLS_FOLDER_NAME) error += TOOLS_THROUGH_UPDATE_FOLDER_FIX;
        return fail(Error::other(error));
    }
    return {};
}

Result<void> delete_old_installation(const UpdateEnv& env, OldInstallation old) {
    OpenFileHandles& files = old.file_handles;
    if (auto marked = mark_old_files(env, files); !marked) return marked;
    env.log.info(std::string(ALL_MARKED_RECORD));

    for (std::size_t i = 0; i < files.size(); ++i) {
        FileHandle h = files.pass_to_close(i);
        auto closed = retry_operation(
            env.retry, CLOSE_OLD_FILE_STEP, "", [&](std::uint32_t) { return env.fs.close_file_handle(h); },
            {.give_up = [&](const Error&) {
                env.log.warn("Could not close the file handle of " + utf16_to_utf8_lossy(files[i].path));
            }});
        if (!closed) return closed;
    }
    env.log.info(std::string(ALL_DELETED_RECORD));

    for (std::size_t i = 0; i < old.top_level_dirs.size(); ++i) {
        const std::u16string& dir = old.top_level_dirs[i];
        auto removed = retry_operation(
            env.retry, REMOVE_OLD_FOLDER_STEP, utf16_to_utf8_lossy(dir),
            [&](std::uint32_t attempt) -> Result<void> {
                // Gone already (removed by hand, or never there): nothing to do, nothing to say.
                auto self = env.fs.entry_of(dir);
                if (!self) return {};
                env.log.info(attempt_record(REMOVE_OLD_FOLDER_STEP, utf16_to_utf8_lossy(dir), attempt));
                // The collection listed every folder of it: none is listed
                // again, and each must still be the folder collected.
                return remove_emptied_folders(env.fs, old.top_level_trees[i]);
            });
        if (!removed) return removed;
    }
    return {};
}
