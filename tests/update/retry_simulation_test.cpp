// "--retry-simulation" of the shipped program, answered through the UI driver.
#include <gtest/gtest.h>

#include <regex>

#include "main/error.h"
#include "main/messages.h"
#include "ui_driver_client.h"

namespace {

TEST(RetrySimulation, PromptsTwiceThenReportsAndExitsZero) {
    // Started before the program, because run_process returns only when the program has ended or
    // its time is up. The answers are given in order: "retry" brings the same prompt again,
    // "cancel" gives up, and "ok" closes the report.
    auto answerer = BoxAnswerer::start({"retry", "cancel", "ok"});
    ASSERT_TRUE(answerer);
    auto code = run_process(quote_argument(wine_path(QV_UPDATER_EXE)) + u" --retry-simulation", 60000);
    BoxAnswers answers = answerer->finish();
    EXPECT_EQ(code, 0u);
    EXPECT_TRUE(answers.all_answered());
    ASSERT_EQ(answers.boxes.size(), 3u);

    const std::string prompt =
        "There was an error while simulating a failed retry operation:\n\n[[Simulated error message]]\n\n"
        "Please verify there are no Quorvane processes still executing.";
    for (int i : {0, 1}) {
        EXPECT_EQ(answers.boxes[i].text, prompt) << i;
        EXPECT_EQ(answers.boxes[i].buttons, "cancel,retry") << i;
        EXPECT_TRUE(answers.boxes[i].topmost) << i;
    }
    EXPECT_EQ(answers.boxes[2].buttons, "ok");
    // An empty log name leaves just the fixed text before it, so whatever follows that text in the
    // box is the file name.
    const std::string report_start = failure_report_text("");
    ASSERT_TRUE(answers.boxes[2].text.starts_with(report_start)) << answers.boxes[2].text;
    // The bare name of this run's log file, which the simulation never creates.
    EXPECT_TRUE(std::regex_match(answers.boxes[2].text.substr(report_start.size()),
                                 std::regex("quorvane-updater-[0-9]+\\.log")))
        << answers.boxes[2].text;
}

} // namespace
