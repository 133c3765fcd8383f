// Who answers the program's boxes, and what the log says about it: the user
// where the boxes can be seen, the program itself (Cancel, OK) where they
// cannot.
#include "ui/box_policy.h"

#include <gtest/gtest.h>

#include <optional>

#include "recording_log.h"

namespace {

using Lines = std::vector<std::string>;

const std::string PROMPT = "There was an error while Opening file handle: C:\\App\\a.dll:\n\n"
                           "Failed to create file handle: denied\r\n\n\n"
                           "Please verify there are no Quorvane processes still executing.";
const std::string ASKED = "WARN Asked the user: There was an error while Opening file handle: C:\\App\\a.dll:";

struct Screen {
    bool interactive;
    MessageBoxAnswer user_answer;
    Lines shown;  // "caption|retry|text" per box shown
    BoxScreen screen() {
        return {
            .interactive = [this] { return interactive; },
            .show =
                [this](std::string_view text, std::string_view caption, bool retry) {
                    shown.push_back(std::string(caption) + (retry ? "|retry|" : "|ok|") + std::string(text));
                    return user_answer;
                },
        };
    }
};

TEST(BoxPolicy, ShownWhereSomeoneCanSeeItAnsweredAtOnceWhereNoOneCan) {
    struct Case {
        const char* what;
        bool interactive;
        bool retry;
        MessageBoxAnswer user_answer;  // what the user presses, when shown
        MessageBoxAnswer answer;
        bool shown;
        Lines records;
    };
    const Case cases[] = {
        {"prompt, Retry", true, true, MessageBoxAnswer::Retry, MessageBoxAnswer::Retry, true,
         {ASKED, "INFO The user answered Retry"}},
        {"prompt, Cancel", true, true, MessageBoxAnswer::Cancel, MessageBoxAnswer::Cancel, true,
         {ASKED, "INFO The user answered Cancel"}},
        {"prompt, the box failed", true, true, MessageBoxAnswer::None, MessageBoxAnswer::None, true,
         {ASKED, "INFO The user answered None"}},
        {"report", true, false, MessageBoxAnswer::Ok, MessageBoxAnswer::Ok, true, {}},
        {"prompt, no one there", false, true, MessageBoxAnswer::Retry, MessageBoxAnswer::Cancel, false,
         {ASKED, "INFO No one can answer the prompt (no interactive desktop): answered Cancel"}},
        {"report, no one there", false, false, MessageBoxAnswer::None, MessageBoxAnswer::Ok, false,
         {"INFO No one can see the report (no interactive desktop): answered OK"}},
    };
    for (const Case& c : cases) {
        Screen screen{c.interactive, c.user_answer, {}};
        RecordingLog rec;
        const Log& log = rec.log();
        EXPECT_EQ(answer_box(screen.screen(), PROMPT, "Quorvane", c.retry, &log), c.answer) << c.what;
        EXPECT_EQ(rec.records(), c.records) << c.what;
        Lines shown;
        if (c.shown) shown.push_back(std::string("Quorvane") + (c.retry ? "|retry|" : "|ok|") + PROMPT);
        EXPECT_EQ(screen.shown, shown) << c.what;

        // Without a log (the demonstrations) the answers are the same.
        Screen again{c.interactive, c.user_answer, {}};
        EXPECT_EQ(answer_box(again.screen(), PROMPT, "Quorvane", c.retry, nullptr), c.answer) << c.what;
        EXPECT_EQ(again.shown, shown) << c.what;
    }
}

TEST(BoxPolicy, TheQuestionRecordIsThePromptsFirstParagraphOrAllOfIt) {
    for (const auto& [text, asked] : {std::pair<std::string, std::string>{"single line", "single line"},
                                      {"first\nline\n\nsecond\n\nthird", "first\nline"}}) {
        Screen screen{false, MessageBoxAnswer::None, {}};
        RecordingLog rec;
        const Log& log = rec.log();
        answer_box(screen.screen(), text, "Quorvane", true, &log);
        Lines records = rec.records();
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records.front(), "WARN Asked the user: " + asked);
    }
}

} // namespace
