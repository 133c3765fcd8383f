#include "update/delete_old_installation.h"

#include <cstdint>

#include "base/text.h"
#include "update/folder_tree.h"
#include "update/update_steps.h"

namespace {

// Marks every file in order. Each wait of the step (a pause, the prompt)
// clears the marks set so far, and the next attempt sets them again before it
// marks the file at hand.
Result<void> mark_old_files(const UpdateContext& context, HeldOldFiles& files) {
    bool cleared = false;  // the files before the one at hand lost their marks
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::size_t failing = i;
        auto mark = [&](std::size_t k) {
            failing = k;
            return files.mark(k);
        };
        auto marked = retry_operation(context.retry, MARK_OLD_FILE_STEP, "",
                                      [&](std::uint32_t) -> Result<void> {
                                          for (std::size_t k = 0; cleared && k < i; ++k) {
                                              if (files[k].marked) continue; // its mark could not be cleared
                                              RETURN_IF_ERROR(mark(k));
                                          }
                                          cleared = false;
                                          return mark(i);
                                      },
                                      {
                                          // The prompt does not name the file; the log does.
                                          .give_up =
                                              [&](const Error&) {
                                                  context.log.warn("Could not mark for deletion: " +
                                                                   utf16_to_utf8_lossy(files[failing].path));
                                              },
                                          .before_wait =
                                              [&] {
                                                  files.clear_marks(context.log);
                                                  cleared = true;
                                              },
                                      });
        if (!marked) return marked;
    }
    return {};
}

} // namespace

Result<void> delete_old_installation(const UpdateContext& context, OldInstallation old) {
    HeldOldFiles& files = old.files;
    RETURN_IF_ERROR(mark_old_files(context, files));
    context.log.info(record_text(ALL_MARKED_RECORD));

    for (std::size_t i = 0; i < files.size(); ++i) {
        RawFileHandle h = files.pass_to_close(i);
        auto closed = retry_operation(
            context.retry, CLOSE_OLD_FILE_STEP, "", [&](std::uint32_t) { return context.fs.close_file_handle(h); },
            {.give_up = [&](const Error&) {
                context.log.warn("Could not close the file handle of " + utf16_to_utf8_lossy(files[i].path));
            }});
        if (!closed) return closed;
    }
    context.log.info(record_text(ALL_DELETED_RECORD));

    for (std::size_t i = 0; i < old.top_level_dirs.size(); ++i) {
        const std::u16string& dir = old.top_level_dirs[i];
        auto removed = retry_operation(
            context.retry, REMOVE_OLD_FOLDER_STEP, utf16_to_utf8_lossy(dir),
            [&](std::uint32_t attempt) -> Result<void> {
                // Gone already (removed by hand, or never there): nothing to do, nothing to say.
                auto self = context.fs.entry_of(dir);
                if (!self) return {};
                context.log.info(attempt_record(REMOVE_OLD_FOLDER_STEP, utf16_to_utf8_lossy(dir), attempt));
                // The collection listed every folder of it: none is listed
                // again, and each must still be the folder collected.
                return remove_emptied_folders(context.fs, old.top_level_trees[i]);
            });
        if (!removed) return removed;
    }
    return {};
}
