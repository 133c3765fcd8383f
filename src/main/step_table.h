// The steps of an update in the order they run, each with its name, its
// retried step (prompt text, attempt limit, attempt record) and the records
// of the log that begin and continue it (the first one begins it). The
// records are written by the process and update layers and declared beside
// their code; this table, which sees both, only orders them. The build turns
// it into the scripts' copy (update_phases.txt in the build tree) with
// step_texts_tool.cpp.
#pragma once

#include <span>
#include <string_view>

#include "base/retry.h"
#include "base/step_record.h"
#include "process/process_steps.h"
#include "update/update_steps.h"

struct UpdateStep {
    std::string_view name;
    // A limit of 0 for a step that is not retried.
    RetryStep retry;
    std::span<const StepRecord> records;
};

inline constexpr RetryStep NOT_RETRIED{"", 0, ""};

namespace update_step_records {

// Copies of the constants, whose texts are the layers' own literals. The
// records that name the product are of internal linkage, and so is the table.
constexpr StepRecord WAITING[] = {
    STARTING_RECORD,      INTERRUPTED_UPDATE_RECORD, WAITING_CHECK_RECORD,   STILL_RUNNING_RECORD,
    NOT_RUNNING_RECORD,   GAVE_UP_WAITING_RECORD,    NOTHING_TOUCHED_RECORD,
};
constexpr StepRecord ENDING[] = {
    KILL_CHECK_RECORD, KILL_IF_FOUND_RECORD, FOUND_RECORD, KILLED_RECORD, KILL_ERROR_RECORD,
    VERSION_RECORD,    UPDATE_START_RECORD,
};
constexpr StepRecord CHECKING_MOVES[] = {DO_UPDATE_RECORD, MOVE_UPDATE_RECORD, CHECK_MOVE_ATTEMPT_RECORD};
constexpr StepRecord COLLECTING[] = {READING_RECORD, OPEN_ATTEMPT_RECORD};
constexpr StepRecord MARKING[] = {COLLECTED_RECORD};
constexpr StepRecord CLOSING[] = {ALL_MARKED_RECORD};
constexpr StepRecord REMOVING[] = {ALL_DELETED_RECORD, REMOVE_ATTEMPT_RECORD};
constexpr StepRecord MOVING[] = {RENAME_ATTEMPT_RECORD, MOVE_ONE_BY_ONE_RECORD, DELETE_UPDATE_FOLDER_RECORD};
constexpr StepRecord PATCHING[] = {HEADER_RECORD, NUM_RECS_RECORD, UPDATING_UNINSTALL_FILE_RECORD,
                                   PATCH_FAILED_RECORD};
constexpr StepRecord DONE[] = {UPDATE_SUCCESS_RECORD};

} // namespace update_step_records

// The waiting's own count and pause (60 checks, 500 ms apart) are the
// process module's (conflicting_processes.h).
constexpr UpdateStep UPDATE_STEPS[] = {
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
