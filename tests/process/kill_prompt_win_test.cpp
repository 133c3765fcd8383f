// The real retry prompts of the process phases under Wine, answered through
// the UI driver: a copy that cannot be ended (the real listing and kill fail
// on every attempt, the prompt comes after attempt 11; the pauses are
// recorded, not slept), and an application that asks its user to save when
// it is asked to close.
#include "process/conflicting_processes.h"

#include "base/os_error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "captured_log.h"
#include "process_test_support.h"
#include "ui/message_box_retry_hooks.h"
#include "ui_driver_client.h"

namespace {

TEST(KillPrompt, CopyThatCannotBeEndedIsAskedAboutRetriedAndCancelled) {
    ScopedTempDir dir;
    std::u16string app = dir / (u"App\\" + app_exe_name());
    std::string name = utf16_to_utf8_lossy(app_exe_name());
    auto stuck = HeldSleeper::guarded(app);
    ASSERT_TRUE(stuck);

    std::vector<std::uint32_t> pauses;
    RetryHooks hooks = message_box_retry_hooks();
    hooks.pause = [&](std::uint32_t ms) { pauses.push_back(ms); };
    CapturedLog rec;
    auto answerer = BoxAnswerer::start({"retry", "cancel"});
    ASSERT_TRUE(answerer);
    auto r = kill_conflicting_processes(rec.log(), app, hooks);
    BoxAnswers answers = answerer->finish();

    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), Error::other("Failed to open process: " + raw_os_text(ERROR_ACCESS_DENIED)));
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
            // Its path is read with limited access; only ending it is refused.
            expected.push_back("INFO Found " + name + " running, pid " + std::to_string(stuck->pid()) +
                               ", attempting to kill...");
            expected.push_back("WARN Kill error " + r.error().text());
            if (n < 11) expected_pauses.push_back(50 * n * n);
        }
    }
    EXPECT_EQ(rec.records(), expected);
    EXPECT_EQ(pauses, expected_pauses);
}

// The application's own "save the changes?" box is up when the checks run
// out: the updater asks the user instead of ending it, and leaves it running
// while its prompt is up. Answering the application's box ends it by itself;
// Retry then finds it gone, and nothing is killed.
TEST(SavePrompt, ApplicationAskingToSaveIsNotEndedWhileTheUserIsAsked) {
    ScopedTempDir dir;
    std::u16string app = dir / (u"App\\" + app_exe_name());
    std::string name = utf16_to_utf8_lossy(app_exe_name());
    auto asking = start_windowed(app, u"asks", 120000, 5);
    ASSERT_TRUE(asking);

    CapturedLog rec;
    RetryHooks hooks = message_box_retry_hooks(rec.log(), Attendance::Attended);
    // The real system, with the checks' pauses cut to 5 ms.
    ProcessControl control = win32_process_control();
    control.wait_for_exit = [](const std::vector<std::uint32_t>& pids, std::uint32_t) {
        wait_for_processes_to_exit(pids, 5);
    };
    Deadline deadline(std::chrono::seconds(45));
    Result<void> result = fail(Error::other("not run"));
    std::thread update([&] { result = wait_and_kill_processes(rec.log(), app, hooks, control); });

    UiDriverOptions own;
    own.pid = GetCurrentProcessId();
    own.timeout_ms = 60000;
    bool prompt_came = inspect_window("Quorvane", own).has_value();
    EXPECT_TRUE(prompt_came);
    EXPECT_TRUE(asking->running()) << "not ended while the user is asked";

    UiDriverOptions app_box;
    app_box.caption = "Stand-in";
    app_box.pid = asking->pid();
    auto save = BoxAnswerer::start({"yes"}, app_box);
    ASSERT_TRUE(save);
    EXPECT_TRUE(save->finish().all_answered());
    EXPECT_EQ(asking->wait(10000), 5u) << "ended by itself once its box was answered";

    auto retry = BoxAnswerer::start({"retry"}, own);
    ASSERT_TRUE(retry);
    BoxAnswers answers = retry->finish();
    update.join();
    ASSERT_TRUE(result) << result.error().text();
    ASSERT_TRUE(prompt_came);
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].text, format_retry_prompt(close_wait_action_text(name), close_wait_error(name)));
    EXPECT_EQ(answers.boxes[0].buttons, "cancel,retry");

    std::vector<std::string> records = rec.records();
    auto gave_up = std::find(records.begin(), records.end(), "INFO Gave up waiting for " + name + " to exit");
    ASSERT_NE(gave_up, records.end());
    EXPECT_EQ(std::vector<std::string>(gave_up + 1, records.end()),
              (std::vector<std::string>{
                  "WARN Asked the user: There was an error while waiting for " + name + " to close:",
                  "INFO The user answered Retry",
                  "INFO Checking for running " + name + " processes... (attempt 1)",
                  "INFO " + name + " is not running",
                  "INFO Checking for possible conflicting running processes... (attempt 1)",
              }));
}

} // namespace
