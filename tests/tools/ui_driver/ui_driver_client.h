// Driving the windows of a program under test from a GoogleTest program,
// through tests/tools/ui_driver (ui_driver.exe, a separate process so that a
// box which blocks the program under test cannot block the test too).
//
// Answering message boxes: start the answerer BEFORE the program that shows
// the boxes, then run the program, then collect what was answered:
//
//     auto answerer = BoxAnswerer::start({"retry", "cancel"});   // caption "Quorvane"
//     ASSERT_TRUE(answerer);
//     auto code = run_process(updater_command_line);
//     BoxAnswers answers = answerer->finish();
//     EXPECT_TRUE(answers.all_answered());                        // driver exit code 0
//     ASSERT_EQ(answers.boxes.size(), 2u);
//     EXPECT_EQ(answers.boxes[0].text, format_retry_prompt(...));
//     EXPECT_EQ(answers.boxes[0].buttons, "cancel,retry");
//
// Each box is answered in turn with the next button of the list; a box that
// does not come within `timeout_ms` (counted per box) ends the driver with
// exit code 2 and `all_answered()` false. Buttons: "ok", "cancel", "retry",
// "abort", "ignore", "yes", "no", "tryagain", "continue". BoxAnswerer::start
// with no buttons is refused; DESKTOP tests never run concurrently, so the
// driver cannot take another test's box.
//
// Looking at a window: inspect_window("Veskaro") waits for a top-level window
// with that caption (class "#32770" by default) and returns its caption,
// style, visibility, rectangle, topmost flag and child controls.
// send_to_window posts a close request, Escape, Alt+F4 or SC_CLOSE to it;
// wait_window_gone waits until no such window exists.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "win_test_support.h"

struct UiDriverOptions {
    std::string caption = "Quorvane";
    std::string window_class = "#32770";
    // Only shown windows with (without) a child of this class; empty: any.
    std::string child_class;
    std::string no_child_class;
    DWORD pid = 0;               // only windows of this process; 0: any
    DWORD timeout_ms = 30000;    // per window waited for
};

struct AnsweredBox {
    std::string answer;   // the button pressed
    std::string buttons;  // the box's buttons in the order ok,cancel,abort,retry,...: "ok", "cancel,retry"
    bool topmost = false; // system-modal boxes are topmost
    std::string text;     // the message text, line breaks kept
};

struct BoxAnswers {
    std::optional<DWORD> driver_exit_code; // nullopt: the driver did not end in time and was stopped
    std::vector<AnsweredBox> boxes;        // in the order they were answered
    bool all_answered() const { return driver_exit_code == 0u; }
};

class BoxAnswerer {
public:
    static std::optional<BoxAnswerer> start(const std::vector<std::string>& buttons, UiDriverOptions options = {});
    // Waits for the driver to end (stops it after `timeout_ms`) and returns the records.
    BoxAnswers finish(DWORD timeout_ms = 60000);
    // The records written so far, without waiting.
    std::vector<AnsweredBox> answered_so_far() const;

private:
    BoxAnswerer() = default;
    std::unique_ptr<ScopedTempDir> dir_;
    ChildProcess driver_;
};

struct ChildControl {
    std::string window_class;
    int id = 0;
    std::uint32_t style = 0;
    std::string text;
};

struct WindowReport {
    std::string caption, window_class;
    std::uint32_t style = 0, exstyle = 0;
    bool visible = false, topmost = false;
    RECT rect{}, desktop{};
    DWORD pid = 0, thread = 0;
    std::vector<ChildControl> children;
    const ChildControl* child(const std::string& window_class) const;
};

// nullopt when no such window came within options.timeout_ms.
std::optional<WindowReport> inspect_window(const std::string& caption, UiDriverOptions options = {},
                                           DWORD settle_ms = 300);

// `what`: "close" (WM_CLOSE), "escape", "altf4" or "syscommand" (SC_CLOSE).
// True when the window was found and the messages were posted.
bool send_to_window(const std::string& caption, const std::string& what, UiDriverOptions options = {});

// True when no such window exists (any more) within options.timeout_ms.
bool wait_window_gone(const std::string& caption, UiDriverOptions options = {});

// How the window answers a log-off query from another process, as Windows
// asks it: "wait" (it answered FALSE), "end" (TRUE), or "none" (no such
// window, or no answer within 5 s).
std::string answer_to_end_session_query(const std::string& caption, UiDriverOptions options = {});

// The parsers, exposed for the driver's own tests.
std::vector<AnsweredBox> parse_box_records(const std::string& bytes);
std::optional<WindowReport> parse_window_report(const std::string& bytes);
