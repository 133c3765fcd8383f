// The update's steps under Wine against the real system: the records only
// the Windows layer writes, read by the step table as the scripts read them.
#include "update_e2e_support.h"

#include "process/conflicting_processes.h"
#include "process_test_support.h"
#include "recording_log.h"
#include "step_table.h"

namespace {

// The kill of a running copy, as the ending step logs it: every record is
// the table's, in the table's step.
TEST(UpdateStepsOnWindows, KillRecordsAreTheTables) {
    ScopedTempDir dir;
    const std::u16string copy = dir / (u"App\\" + app_exe_name());
    auto sleeper = start_sleeper(copy);
    ASSERT_TRUE(sleeper);
    RecordingLog rec;
    RetryHooks hooks{.pause = [](std::uint32_t) {}, .prompt = [](const std::string&) { return MessageBoxAnswer::Cancel; }};
    auto killed = kill_conflicting_processes(rec.log(), copy, hooks);
    ASSERT_TRUE(killed) << killed.error().text();
    EXPECT_EQ(sleeper->wait(10000), 0u) << "ended by the kill";
    std::vector<std::string> records = rec.records();
    EXPECT_EQ(matched_record_names(records), (std::vector<std::string>{"kill_check", "kill_if_found", "found", "killed"}))
        << ::testing::PrintToString(records);
    for (const std::string& line : records) {
        auto m = match_step_record(message_of(line));
        ASSERT_TRUE(m) << line;
        EXPECT_EQ(m->step->name, "ending") << line;
    }
}

} // namespace
