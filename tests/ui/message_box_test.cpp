// Message boxes shown by this process and answered by ui_driver.
#include <gtest/gtest.h>

#include <thread>

#include "main/messages.h"
#include "ui/message_box.h"
#include "ui_driver_client.h"

namespace {

UiDriverOptions own_boxes() {
    UiDriverOptions options;
    options.pid = GetCurrentProcessId();
    options.timeout_ms = 15000;
    return options;
}

TEST(MessageBox, AnswersComeBackAsTheButtonPressed) {
    struct Case {
        bool retry;
        const char* button;
        MessageBoxAnswer answer;
        const char* buttons;
    };
    const Case cases[] = {
        {true, "retry", MessageBoxAnswer::Retry, "cancel,retry"},
        {true, "cancel", MessageBoxAnswer::Cancel, "cancel,retry"},
        {false, "ok", MessageBoxAnswer::Ok, "ok"},
    };
    for (const Case& c : cases) {
        const std::string text = std::string("line one\n\nline two for ") + c.button;
        auto answerer = BoxAnswerer::start({c.button}, own_boxes());
        ASSERT_TRUE(answerer);
        MessageBoxAnswer answer = show_message_box(text, MESSAGE_BOX_CAPTION, c.retry);
        BoxAnswers answers = answerer->finish();
        EXPECT_EQ(answer, c.answer) << c.button;
        EXPECT_TRUE(answers.all_answered()) << c.button;
        ASSERT_EQ(answers.boxes.size(), 1u) << c.button;
        EXPECT_EQ(answers.boxes[0].text, text);
        EXPECT_EQ(answers.boxes[0].buttons, c.buttons);
        EXPECT_TRUE(answers.boxes[0].topmost) << "system-modal boxes stay in front";
    }
}

TEST(MessageBox, ClosingARetryPromptGivesCancel) {
    // The same requests that the progress window must survive end a box.
    for (const char* what : {"escape", "close"}) {
        std::thread closer([what] { EXPECT_TRUE(send_to_window("Quorvane", what, own_boxes())) << what; });
        MessageBoxAnswer answer = show_message_box("close me", "Quorvane", true);
        closer.join();
        EXPECT_EQ(answer, MessageBoxAnswer::Cancel) << what;
    }
}

TEST(MessageBox, FailureReportShowsTheLogPathAsGiven) {
    const std::string path = "C:\\Users\\someone\\AppData\\Local\\Temp\\quorvane-updater-1555406814.log";
    auto answerer = BoxAnswerer::start({"ok"}, own_boxes());
    ASSERT_TRUE(answerer);
    show_failure_report(path);
    BoxAnswers answers = answerer->finish();
    EXPECT_TRUE(answers.all_answered());
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].text, failure_report_text(path));
    EXPECT_EQ(answers.boxes[0].buttons, "ok");
}

TEST(MessageBox, TextsOutsideAsciiArriveIntact) {
    const std::string text = "Fehler: \xC3\xBC\xE2\x82\xAC \xF0\x9F\x98\x80";
    auto answerer = BoxAnswerer::start({"ok"}, own_boxes());
    ASSERT_TRUE(answerer);
    show_message_box(text, MESSAGE_BOX_CAPTION, false);
    BoxAnswers answers = answerer->finish();
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].text, text);
}

} // namespace
