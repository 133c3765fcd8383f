// The steps of an update, declared once: in the order they run, each with
// its name, the records of the log that begin and continue it (the first one
// begins it) and, for a step that is retried, its prompt's action text, its
// attempt limit and its record at the start of every attempt.
//
// Programs outside this one read these records: the kill, benchmark and
// fault-injection scripts tell the phase of a running update from its log,
// through scripts/update_phases.txt, which is this table as text (the test
// UpdateSteps.ScriptTableIsTheCodesTable fails when the two differ, and
// UpdateSteps.EveryRecordOfTheTableIsWritten when the code writes a record
// other than the table says). Reword a record here, never in a script.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "base/product.h"
#include "base/retry.h"

// How a script finds a record: by the start of its message, or, for the
// records that begin with a process name, by a part of it.
enum class RecordMatch { Start, Contains };

struct StepRecord {
    std::string_view name;  // what the scripts call it
    std::string_view text;
    RecordMatch match = RecordMatch::Start;
};

struct UpdateStep {
    std::string_view name;
    // Action text, attempt limit and attempt record; a limit of 0 for a step
    // that is not retried.
    RetryStep retry;
    std::span<const StepRecord> records;
};

// The retried steps, as retry_operation takes them.
// The product's executable comes from the build's settings (base/product.h);
// internal linkage, so a test compiled for another product sees its own.
constexpr RetryStep KILL_PROCESSES_STEP{"attempting to kill any running " QV_PRODUCT_EXECUTABLE " processes", 11,
                                        "Checking for possible conflicting running processes..."};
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
// Not a step of the update: the retry simulation's (--retry-simulation).
inline constexpr RetryStep SIMULATED_FAILURE_STEP{"simulating a failed retry operation", 5, ""};
inline constexpr RetryStep NOT_RETRIED{"", 0, ""};

// The last record of every successful update. packaging/updater.isi decides
// from it whether the update succeeded (and tells Setup so), and the round
// trip test, bench-update.sh, fault-injection.sh and kill-repair.sh look for
// it: the text is part of the installer's contract.
inline constexpr std::string_view UPDATE_SUCCESS_RECORD = "Update was successful!";

// The records of the file-level update, written from these constants.
inline constexpr std::string_view DO_UPDATE_RECORD = "do_update: ";
inline constexpr std::string_view MOVE_UPDATE_RECORD = "move_update: ";
inline constexpr std::string_view COLLECTED_RECORD = "Collected all directories and file handles";
inline constexpr std::string_view ALL_MARKED_RECORD = "All file handles marked for deletion";
inline constexpr std::string_view ALL_DELETED_RECORD = "All files deleted";
inline constexpr std::string_view DELETE_UPDATE_FOLDER_RECORD = "Delete: ";
// A folder of the update that would not move in one rename: created in the
// application folder, its entries moved into it one by one.
inline constexpr std::string_view MOVE_ONE_BY_ONE_RECORD = "Move entries one by one: ";

// The record before the error of an update that stopped at a running copy
// (the user's Cancel at the save prompt, or no one to ask): followed by the
// process name and that it keeps running with its user's work.
inline constexpr std::string_view NOTHING_TOUCHED_RECORD = "Nothing was touched: ";

namespace update_step_records {

inline constexpr StepRecord WAITING[] = {
    {"starting", "Starting: "},
    {"interrupted_update", "Code path doesn't exist"},
    {"waiting_check", "Checking for running "},
    {"still_running", "is running, wait a bit", RecordMatch::Contains},
    {"not_running", "is not running", RecordMatch::Contains},
    {"gave_up_waiting", "Gave up waiting"},
    {"nothing_touched", NOTHING_TOUCHED_RECORD},
};
inline constexpr StepRecord ENDING[] = {
    {"kill_check", KILL_PROCESSES_STEP.attempt_record},
    {"kill_if_found", "Kill process if found"},
    {"found", "Found "},
    {"killed", "Successfully killed"},
    {"kill_error", "Kill error"},
    {"version", QV_PRODUCT_NAME " Updater v"},
    {"update_start", "Starting update, silent"},
};
inline constexpr StepRecord CHECKING_MOVES[] = {
    {"do_update", DO_UPDATE_RECORD},
    {"move_update", MOVE_UPDATE_RECORD},
    {"move_check_attempt", CHECK_MOVE_STEP.attempt_record},
};
inline constexpr StepRecord COLLECTING[] = {
    {"reading", "Reading directory: "},
    {"open_attempt", OPEN_OLD_FILE_STEP.attempt_record},
};
inline constexpr StepRecord MARKING[] = {{"collected", COLLECTED_RECORD}};
inline constexpr StepRecord CLOSING[] = {{"all_marked", ALL_MARKED_RECORD}};
inline constexpr StepRecord REMOVING[] = {
    {"all_deleted", ALL_DELETED_RECORD},
    {"remove_attempt", REMOVE_OLD_FOLDER_STEP.attempt_record},
};
inline constexpr StepRecord MOVING[] = {
    {"rename_attempt", MOVE_UPDATE_ENTRY_STEP.attempt_record},
    {"move_one_by_one", MOVE_ONE_BY_ONE_RECORD},
    {"delete_update_folder", DELETE_UPDATE_FOLDER_RECORD},
};
inline constexpr StepRecord PATCHING[] = {
    {"header", "header: "},
    {"num_recs", "num_recs: "},
    {"updating_uninstall_file", "Updating uninstall file"},
    {"patch_failed", "Failed to patch"},
};
inline constexpr StepRecord DONE[] = {{"success", UPDATE_SUCCESS_RECORD}};

} // namespace update_step_records

// The waiting's own count and pause (60 checks, 500 ms apart) are the
// process module's (conflicting_processes.h).
inline constexpr UpdateStep UPDATE_STEPS[] = {
    {"waiting", NOT_RETRIED, update_step_records::WAITING},
    {"ending", KILL_PROCESSES_STEP, update_step_records::ENDING},
    {"checking_moves", CHECK_MOVE_STEP, update_step_records::CHECKING_MOVES},
    {"collecting", OPEN_OLD_FILE_STEP, update_step_records::COLLECTING},
    {"marking", MARK_OLD_FILE_STEP, update_step_records::MARKING},
    {"closing", CLOSE_OLD_FILE_STEP, update_step_records::CLOSING},
    {"removing", REMOVE_OLD_FOLDER_STEP, update_step_records::REMOVING},
    {"moving", MOVE_UPDATE_ENTRY_STEP, update_step_records::MOVING},
    {"patching", NOT_RETRIED, update_step_records::PATCHING},
    {"done", NOT_RETRIED, update_step_records::DONE},
};
