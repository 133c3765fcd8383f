// A copy that cannot be ended, end to end under Wine: the real listing and
// kill fail on every attempt, the real retry prompt comes after attempt 11
// and is answered through the UI driver. The pauses are recorded, not slept.
#include "process/conflicting_processes.h"

#include <gtest/gtest.h>

#include "process_test_support.h"
#include "recording_log.h"
#include "ui/system_retry_hooks.h"
#include "ui_driver_client.h"

namespace {

TEST(KillPrompt, CopyThatCannotBeEndedIsAskedAboutRetriedAndCancelled) {
    ScopedTempDir dir;
    std::u16string app = dir / (u"App\\" + app_exe_name());
    std::string name = narrow(app_exe_name());
    auto stuck = HeldSleeper::guarded(app);
    ASSERT_TRUE(stuck);

    std::vector<std::uint32_t> pauses;
    RetryHooks hooks = system_retry_hooks();
    hooks.pause = [&](std::uint32_t ms) { pauses.push_back(ms); };
    RecordingLog rec;
    auto answerer = BoxAnswerer::start({"retry", "cancel"});
    ASSERT_TRUE(answerer);
    auto r = kill_conflicting_processes(rec.log(), app, hooks);
    BoxAnswers answers = answerer->finish();

    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), Error::other("Failed to open process: " + system_text(ERROR_ACCESS_DENIED)));
    EXPECT_TRUE(answers.all_answered());
    ASSERT_EQ(answers.boxes.size(), 2u);
    for (const AnsweredBox& box : answers.boxes) {
        EXPECT_EQ(box.text, format_retry_prompt(KILL_PROCESSES_STEP.action, r.error()));
        EXPECT_EQ(box.buttons, "cancel,retry");
        EXPECT_TRUE(box.topmost);
    }

    std::vector<std::string> expected;
    std::vector<std::uint32_t> expected_pauses;
    for (int series = 0; series < 2; ++series) {
        for (std::uint32_t n = 1; n <= 11; ++n) {
            expected.push_back("INFO Checking for possible conflicting running processes... (attempt " +
                               std::to_string(n) + ")");
            expected.push_back("INFO Kill process if found: " + std::to_string(stuck->pid()) + ", " + name);
            expected.push_back("WARN Kill error " + r.error().text());
            if (n < 11) expected_pauses.push_back(50 * n * n);
        }
    }
    EXPECT_EQ(rec.records(), expected);
    EXPECT_EQ(pauses, expected_pauses);
}

} // namespace
