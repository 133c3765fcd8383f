// "--retry-simulation" of the shipped program, answered through the UI driver.
#include <gtest/gtest.h>

#include <regex>

#include "base/error.h"
#include "base/messages.h"
#include "ui_driver_client.h"

namespace {

TEST(RetrySimulation, PromptsTwiceThenReportsWithTheWindowBehindAndExitsZero) {
    auto prompts = BoxAnswerer::start({"retry", "cancel"});
    ASSERT_TRUE(prompts);
    auto updater = ChildProcess::start(quote_argument(wine_path(QV_UPDATER_EXE)) + u" --retry-simulation");
    ASSERT_TRUE(updater);
    BoxAnswers answered = prompts->finish();
    EXPECT_TRUE(answered.all_answered());
    ASSERT_EQ(answered.boxes.size(), 2u);
    const std::string prompt =
        "There was an error while simulating a failed retry operation:\n\n[[Simulated error message]]\n\n"
        "Please verify there are no Quorvane processes still executing.";
    for (const AnsweredBox& box : answered.boxes) {
        EXPECT_EQ(box.text, prompt);
        EXPECT_EQ(box.buttons, "cancel,retry");
        EXPECT_TRUE(box.topmost);
    }

    // The report is up now, and the progress window stays behind it until it is dismissed.
    UiDriverOptions of_updater;
    of_updater.pid = updater->pid();
    auto window = inspect_window("Veskaro", of_updater);
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->visible);
    // Behind the report it still holds off a log-off, until the report is answered.
    EXPECT_EQ(answer_to_end_session_query("Veskaro", of_updater), "wait");

    auto report = BoxAnswerer::start({"ok"}, of_updater);
    ASSERT_TRUE(report);
    BoxAnswers reported = report->finish();
    EXPECT_TRUE(reported.all_answered());
    ASSERT_EQ(reported.boxes.size(), 1u);
    EXPECT_EQ(reported.boxes[0].buttons, "ok");
    const std::string report_start = failure_report_text("");
    ASSERT_TRUE(reported.boxes[0].text.starts_with(report_start)) << reported.boxes[0].text;
    // The bare name of this run's log file, which the simulation never creates.
    EXPECT_TRUE(std::regex_match(reported.boxes[0].text.substr(report_start.size()),
                                 std::regex("quorvane-updater-[0-9]+\\.log")))
        << reported.boxes[0].text;
    EXPECT_EQ(updater->wait(20000), 0u);
}

} // namespace
