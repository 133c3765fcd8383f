// The retried steps of the file-level update and the update driver, and the
// records of the log that tell which step runs: written here, listed in the
// update's step table (main/step_table.h), from which the build makes the
// scripts' copy. Reword a record here, never in a script.
#pragma once

#include "base/product.h"
#include "base/retry.h"
#include "base/step_record.h"

// The retried steps, as retry_operation takes them.
inline constexpr RetryStep OPEN_OLD_FILE_STEP{"Opening file handle: ", 16, "Get file handle: "};
inline constexpr RetryStep MARK_OLD_FILE_STEP{"marking a file for deletion", 11, ""};
inline constexpr RetryStep CLOSE_OLD_FILE_STEP{"closing a file handle", 11, ""};
// A folder of the old installation opened as its removal will need it; a
// failed attempt logs "Could not open directory for removal: " + path.
inline constexpr RetryStep OPEN_OLD_FOLDER_STEP{"Opening directory handle: ", 16, ""};
// A link found where the update would have to delete or move through it:
// waiting removes no link, so the user is asked at once.
inline constexpr RetryStep LINK_CHECK_STEP{"checking for links", 1, ""};
inline constexpr RetryStep REMOVE_OLD_FOLDER_STEP{"Deleting a directory: ", 11, "Delete directory recursively: "};
inline constexpr RetryStep MOVE_UPDATE_ENTRY_STEP{"Renaming: ", 11, "Rename: "};
// Before anything is deleted, every folder of the update folder is renamed
// there and back: Windows refuses to rename a folder while any file below
// it is open, and scanners open newly written files.
inline constexpr RetryStep CHECK_MOVE_STEP{"Checking that a directory can be moved: ", 11, "Check move: "};

// The driver's records, before and after the processes are ended. The
// product's name comes from the build's settings (base/product.h): internal
// linkage, so a test compiled for another product sees its own.
inline constexpr RecordFormat<2> STARTING_RECORD{"starting", "Starting: {}, {}"};
inline constexpr RecordFormat<1> INTERRUPTED_UPDATE_RECORD{
    "interrupted_update", "Code path doesn't exist, but the update folder holds {}: finishing an interrupted update"};
constexpr RecordFormat<1> VERSION_RECORD{"version", QV_PRODUCT_NAME " Updater v{}"};
inline constexpr RecordFormat<1> UPDATE_START_RECORD{"update_start", "Starting update, silent = {}"};

// The file-level update's records, in the order of its steps.
inline constexpr RecordFormat<2> DO_UPDATE_RECORD{"do_update", "do_update: {}, {}"};
inline constexpr RecordFormat<2> MOVE_UPDATE_RECORD{"move_update", "move_update: {}, {}"};
inline constexpr StepRecord CHECK_MOVE_ATTEMPT_RECORD = attempt_step_record("move_check_attempt", CHECK_MOVE_STEP);
inline constexpr RecordFormat<1> READING_RECORD{"reading", "Reading directory: {}"};
inline constexpr StepRecord OPEN_ATTEMPT_RECORD = attempt_step_record("open_attempt", OPEN_OLD_FILE_STEP);
inline constexpr RecordFormat<0> COLLECTED_RECORD{"collected", "Collected all directories and file handles"};
inline constexpr RecordFormat<0> ALL_MARKED_RECORD{"all_marked", "All file handles marked for deletion"};
inline constexpr RecordFormat<0> ALL_DELETED_RECORD{"all_deleted", "All files deleted"};
inline constexpr StepRecord REMOVE_ATTEMPT_RECORD = attempt_step_record("remove_attempt", REMOVE_OLD_FOLDER_STEP);
inline constexpr StepRecord RENAME_ATTEMPT_RECORD = attempt_step_record("rename_attempt", MOVE_UPDATE_ENTRY_STEP);
// A folder of the update that would not move in one rename: created in the
// application folder, its entries moved into it one by one.
inline constexpr RecordFormat<1> MOVE_ONE_BY_ONE_RECORD{"move_one_by_one", "Move entries one by one: {}"};
inline constexpr RecordFormat<1> DELETE_UPDATE_FOLDER_RECORD{"delete_update_folder", "Delete: {}"};
inline constexpr RecordFormat<1> HEADER_RECORD{"header", "header: {}"};
inline constexpr RecordFormat<1> NUM_RECS_RECORD{"num_recs", "num_recs: {}"};
inline constexpr RecordFormat<1> UPDATING_UNINSTALL_FILE_RECORD{"updating_uninstall_file",
                                                                "Updating uninstall file {}"};
inline constexpr RecordFormat<0> PATCH_FAILED_RECORD{"patch_failed", "Failed to patch uninst.dat file"};

// The last record of every successful update. packaging/updater.isi decides
// from it whether the update succeeded (and tells Setup so; the build fails
// when the include's copy differs), and scripts look for it: the text is part
// of the installer's contract.
inline constexpr RecordFormat<0> UPDATE_SUCCESS_RECORD{"success", "Update was successful!"};
