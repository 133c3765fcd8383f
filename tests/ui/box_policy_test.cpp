// Who answers the program's boxes, and what the log says about it: the user
// where the boxes can be seen, the program itself (Cancel, OK) where they
// cannot.
#include "ui/box_policy.h"

#include <gtest/gtest.h>

#include <optional>

#include "captured_log.h"

namespace {

using Lines = std::vector<std::string>;

// The first blank line comes right after the file name, so only the text before it belongs in the
// record held by ASKED. The later run of "\r\n\n\n" must reach the box unchanged but plays no part
// in the record.
const std::string PROMPT = "There was an error while Opening file handle: C:\\App\\a.dll:\n\n"
                           "Failed to create file handle: denied\r\n\n\n"
                           "Please verify there are no Quorvane processes still executing.";
const std::string ASKED = "WARN Asked the user: There was an error while Opening file handle: C:\\App\\a.dll:";

// Plays the part of the real screen: a fixed attendance, a fixed answer, and a list of what was
// shown. The functions returned by screen() hold a pointer to this object, so it must stay alive
// and in place while the BoxScreen is in use.
struct Screen {
    Attendance attendance;
    MessageBoxAnswer user_answer;
    Lines shown;  // "caption|retry|text" per box shown
    BoxScreen screen() {
        return {
            .attendance = [this] { return attendance; },
            .show =
                [this](std::string_view text, std::string_view caption, bool retry) {
                    // Caption, kind of box and text are folded into one string, so comparing the
                    // list checks all three together with the number of boxes and their order.
                    shown.push_back(std::string(caption) + (retry ? "|retry|" : "|ok|") + std::string(text));
                    return user_answer;
                },
        };
    }
};

TEST(BoxPolicy, ShownWhereSomeoneCanSeeItAnsweredAtOnceWhereNoOneCan) {
    struct Case {
        const char* what;
        Attendance attendance;
        bool retry;
        MessageBoxAnswer user_answer;  // what the user presses, when shown
        MessageBoxAnswer answer;
        bool shown;
        Lines records;
    };
    // In the prompt rows where no one is there, user_answer is Retry while Cancel is expected, so
    // an answer taken from show by mistake would be noticed. A prompt leaves two records in each
    // row; a report leaves none when it was shown and one when it was not.
    const Case cases[] = {
        {"prompt, Retry", Attendance::Attended, true, MessageBoxAnswer::Retry, MessageBoxAnswer::Retry, true,
         {ASKED, "INFO The user answered Retry"}},
        {"prompt, Cancel", Attendance::Attended, true, MessageBoxAnswer::Cancel, MessageBoxAnswer::Cancel, true,
         {ASKED, "INFO The user answered Cancel"}},
        {"prompt, the box failed", Attendance::Attended, true, MessageBoxAnswer::None, MessageBoxAnswer::None, true,
         {ASKED, "INFO The user answered None"}},
        {"report", Attendance::Attended, false, MessageBoxAnswer::Ok, MessageBoxAnswer::Ok, true, {}},
        {"prompt, no one there", Attendance::NoDesktop, true, MessageBoxAnswer::Retry, MessageBoxAnswer::Cancel,
         false, {ASKED, "INFO No one can answer the prompt (no interactive desktop): answered Cancel"}},
        {"report, no one there", Attendance::NoDesktop, false, MessageBoxAnswer::None, MessageBoxAnswer::Ok, false,
         {"INFO No one can see the report (no interactive desktop): answered OK"}},
        {"prompt, unattended run", Attendance::Unattended, true, MessageBoxAnswer::Retry, MessageBoxAnswer::Cancel,
         false, {ASKED, "INFO No one can answer the prompt (unattended run): answered Cancel"}},
        {"report, unattended run", Attendance::Unattended, false, MessageBoxAnswer::None, MessageBoxAnswer::Ok, false,
         {"INFO No one can see the report (unattended run): answered OK"}},
    };
    for (const Case& c : cases) {
        Screen screen{c.attendance, c.user_answer, {}};
        CapturedLog rec;
        const Log& log = rec.log();
        EXPECT_EQ(answer_box(screen.screen(), PROMPT, "Quorvane", c.retry, &log), c.answer) << c.what;
        // The whole list is compared, so an additional record or a swapped order fails as well.
        EXPECT_EQ(rec.records(), c.records) << c.what;
        Lines shown;
        // For rows with shown set to false the expected list stays empty, which makes a box opened
        // with no one there a failure even if the answer is right.
        if (c.shown) shown.push_back(std::string("Quorvane") + (c.retry ? "|retry|" : "|ok|") + PROMPT);
        EXPECT_EQ(screen.shown, shown) << c.what;

        // Without a log (the demonstrations) the answers are the same.
        Screen again{c.attendance, c.user_answer, {}};
        // A null log is a valid argument and may change neither the answer nor the boxes. A new
        // Screen is needed because the first one already holds its box.
        EXPECT_EQ(answer_box(again.screen(), PROMPT, "Quorvane", c.retry, nullptr), c.answer) << c.what;
        EXPECT_EQ(again.shown, shown) << c.what;
    }
}

TEST(BoxPolicy, TheQuestionRecordIsThePromptsFirstParagraphOrAllOfIt) {
    // The element type of the list is deduced from the first entry, which therefore spells out its
    // pair type; the second is a bare braced list and could not supply it. Its single newline
    // stays in the expected text, since only an empty line ends the paragraph.
    for (const auto& [text, asked] : {std::pair<std::string, std::string>{"single line", "single line"},
                                      {"first\nline\n\nsecond\n\nthird", "first\nline"}}) {
        // With no desktop the prompt is answered without a box, yet the question is still
        // recorded.
        Screen screen{Attendance::NoDesktop, MessageBoxAnswer::None, {}};
        CapturedLog rec;
        const Log& log = rec.log();
        answer_box(screen.screen(), text, "Quorvane", true, &log);
        Lines records = rec.records();
        // Calling front() on an empty list is undefined, so the test stops here if nothing was
        // logged.
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records.front(), "WARN Asked the user: " + asked);
    }
}

// The desktop as the system describes it: session 0 (the services') and a
// window station that is not visible have no one to see a box, whatever else
// holds; a question the system could not answer leaves the boxes shown.
TEST(BoxPolicy, NoOneSeesTheDesktopOfSessionZeroOrOfAHiddenWindowStation) {
    struct Case {
        const char* what;
        // Session number first, then the flags of the window station; either may be empty when the
        // system gave no answer.
        DesktopFacts facts;
        bool interactive;
    };
    // The hidden value is not zero, so a check for any flag at all, instead of the visible one,
    // would fail the hidden rows.
    const std::uint32_t visible = STATION_VISIBLE, hidden = 0x2;  // another flag alone
    const Case cases[] = {
        {"a user's session, visible station", {1, visible}, true},
        {"session 0, visible station", {0, visible}, false},
        {"session 0, station unknown", {0, std::nullopt}, false},
        {"a user's session, hidden station", {2, hidden}, false},
        {"session unknown, hidden station", {std::nullopt, hidden}, false},
        {"session unknown, visible station", {std::nullopt, visible}, true},
        {"nothing known", {std::nullopt, std::nullopt}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(is_interactive_desktop(c.facts), c.interactive) << c.what;
}

TEST(BoxPolicy, TheRunsAttendanceIsTheDesktopsThenTheFlags) {
    EXPECT_EQ(attendance_of(true, false), Attendance::Attended);
    EXPECT_EQ(attendance_of(true, true), Attendance::Unattended);
    EXPECT_EQ(attendance_of(false, false), Attendance::NoDesktop);
    // The flag is set here as in the second line, but the missing desktop is decided first and
    // wins.
    EXPECT_EQ(attendance_of(false, true), Attendance::NoDesktop) << "no desktop: not even windows are seen";
}

} // namespace
