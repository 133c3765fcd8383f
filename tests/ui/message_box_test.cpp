// Message boxes shown by this process and answered by ui_driver.
#include <gtest/gtest.h>

#include <thread>

#include "base/messages.h"
#include "ui/message_box.h"
#include "ui_driver_client.h"

namespace {

// The boxes are opened by the test process itself, so the driver is given this process's own id.
// Tests that need a shorter wait change timeout_ms in their copy.
UiDriverOptions own_boxes() {
    UiDriverOptions options;
    options.pid = GetCurrentProcessId();
    options.timeout_ms = 15000;
    return options;
}

// Each round starts the answerer, opens the box, and collects the driver's account afterwards.
// That order matters: show_message_box returns only once the box is gone, so nothing placed after
// it could press the button.
TEST(MessageBoxes, AnswersComeBackAsTheButtonPressed) {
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
        // The button's name makes the text differ from round to round, so a box left from an
        // earlier round could not pass for this one. The blank line checks that line breaks
        // survive the trip.
        const std::string text = std::string("line one\n\nline two for ") + c.button;
        auto answerer = BoxAnswerer::start({c.button}, own_boxes());
        // Without a running driver the box would wait for a person, so the test must stop before
        // opening it.
        ASSERT_TRUE(answerer);
        MessageBoxAnswer answer = show_message_box(text, MESSAGE_BOX_CAPTION, c.retry);
        BoxAnswers answers = answerer->finish();
        EXPECT_EQ(answer, c.answer) << c.button;
        EXPECT_TRUE(answers.all_answered()) << c.button;
        // The checks below index the first box, which must exist.
        ASSERT_EQ(answers.boxes.size(), 1u) << c.button;
        EXPECT_EQ(answers.boxes[0].text, text);
        EXPECT_EQ(answers.boxes[0].buttons, c.buttons);
        EXPECT_TRUE(answers.boxes[0].topmost) << "system-modal boxes stay in front";
    }
}

TEST(MessageBoxes, ClosingARetryPromptGivesCancel) {
    // The same requests that the progress window must survive end a box.
    for (const char* what : {"escape", "close"}) {
        // The box blocks the test's own thread, so the request has to come from another one. The
        // lambda copies the pointer, and the caption must equal the one passed to
        // show_message_box.
        std::thread closer([what] { EXPECT_TRUE(send_to_window("Quorvane", what, own_boxes())) << what; });
        MessageBoxAnswer answer = show_message_box("close me", "Quorvane", true);
        // A std::thread that is still joinable when destroyed ends the process, so the join comes
        // before the check.
        closer.join();
        EXPECT_EQ(answer, MessageBoxAnswer::Cancel) << what;
    }
}

TEST(MessageBoxes, FailureReportShowsTheLogPathAsGiven) {
    const std::string path = "C:\\Users\\someone\\AppData\\Local\\Temp\\quorvane-updater-1555406814.log";
    auto answerer = BoxAnswerer::start({"ok"}, own_boxes());
    ASSERT_TRUE(answerer);
    show_failure_report(path);
    BoxAnswers answers = answerer->finish();
    EXPECT_TRUE(answers.all_answered());
    ASSERT_EQ(answers.boxes.size(), 1u);
    // The expected text comes from the same function the program offers for it, so this checks
    // that the box shows that text unaltered and does not pin its wording.
    EXPECT_EQ(answers.boxes[0].text, failure_report_text(path));
    EXPECT_EQ(answers.boxes[0].buttons, "ok");
}

TEST(MessageBoxes, TextsOutsideAsciiArriveIntact) {
    // UTF-8 sequences of two, three and four bytes; the last takes a surrogate pair once converted
    // to UTF-16.
    const std::string text = "Fehler: \xC3\xBC\xE2\x82\xAC \xF0\x9F\x98\x80";
    auto answerer = BoxAnswerer::start({"ok"}, own_boxes());
    ASSERT_TRUE(answerer);
    show_message_box(text, MESSAGE_BOX_CAPTION, false);
    BoxAnswers answers = answerer->finish();
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].text, text);
}

TEST(UiDriver, AnswersALongSequenceOfBoxesInOrder) {
    std::vector<std::string> buttons;
    // Cancel falls on 2, 5, 8, 11, 14 and 17, the other fourteen are Retry, so an answer shifted
    // by one box shows up.
    for (int i = 0; i < 20; ++i) buttons.push_back(i % 3 == 2 ? "cancel" : "retry");
    auto answerer = BoxAnswerer::start(buttons, own_boxes());
    ASSERT_TRUE(answerer);
    std::vector<MessageBoxAnswer> got;
    // Each call returns before the next box opens, which ties got[i] to box i.
    for (int i = 0; i < 20; ++i) got.push_back(show_message_box("box " + std::to_string(i), "Quorvane", true));
    BoxAnswers answers = answerer->finish();
    EXPECT_TRUE(answers.all_answered());
    ASSERT_EQ(answers.boxes.size(), 20u);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(got[i], buttons[i] == "retry" ? MessageBoxAnswer::Retry : MessageBoxAnswer::Cancel) << i;
        EXPECT_EQ(answers.boxes[i].answer, buttons[i]) << i;
        EXPECT_EQ(answers.boxes[i].text, "box " + std::to_string(i));
    }
}

TEST(UiDriver, ABoxThatNeverComesEndsTheDriverWithATimeout) {
    UiDriverOptions options = own_boxes();
    // Far below the 20000 given to finish, so the driver gives up by itself and its own exit code
    // is what gets read.
    options.timeout_ms = 300;
    auto answerer = BoxAnswerer::start({"ok"}, options);
    ASSERT_TRUE(answerer);
    BoxAnswers answers = answerer->finish(20000);
    EXPECT_EQ(answers.driver_exit_code, 2u);
    EXPECT_FALSE(answers.all_answered());
    EXPECT_TRUE(answers.boxes.empty());
}

TEST(UiDriver, AButtonTheBoxLacksIsReportedAfterItsTextIsRecorded) {
    auto answerer = BoxAnswerer::start({"retry"}, own_boxes());
    ASSERT_TRUE(answerer);
    // The driver leaves the box open; close it from here once it has given up.
    std::thread closer([&] {
        BoxAnswers answers = answerer->finish(20000);
        // Code 3 tells a missing button from the timeout's code 2 in the test above.
        EXPECT_EQ(answers.driver_exit_code, 3u);
        ASSERT_EQ(answers.boxes.size(), 1u);
        EXPECT_EQ(answers.boxes[0].text, "only OK here");
        EXPECT_EQ(answers.boxes[0].buttons, "ok");
        // Sent only after finish has returned, so the driver's account is complete before the box
        // goes away and lets the main thread continue.
        EXPECT_TRUE(send_to_window("Quorvane", "close", own_boxes()));
    });
    show_message_box("only OK here", "Quorvane", false);
    closer.join();
}

} // namespace
