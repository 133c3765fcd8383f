// The shipped program's demonstrations, run for real and driven by ui_driver.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <ctime>
#include <regex>

#include "base/messages.h"
#include "ui_driver_client.h"

namespace {

std::u16string updater(const std::u16string& args) { return quote_argument(wine_path(QV_UPDATER_EXE)) + u" " + args; }

TEST(UpdaterUi, ErrorDemonstrationShowsTheReportWithTheBareLogName) {
    const long long before = static_cast<long long>(std::time(nullptr));
    auto program = ChildProcess::start(updater(u"--error x"));
    ASSERT_TRUE(program);
    // The report waits for its answer, so the answerer may come second and
    // keep to this program's boxes.
    UiDriverOptions options;
    options.pid = program->pid();
    auto answerer = BoxAnswerer::start({"ok"}, options);
    ASSERT_TRUE(answerer);
    BoxAnswers answers = answerer->finish();
    auto code = program->wait(30000);
    const long long after = static_cast<long long>(std::time(nullptr));
    EXPECT_EQ(code, 0u);
    EXPECT_TRUE(answers.all_answered());
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].buttons, "ok");
    EXPECT_TRUE(answers.boxes[0].topmost);

    const std::string& text = answers.boxes[0].text;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(text, m, std::regex("quorvane-updater-([0-9]+)\\.log$"))) << text;
    EXPECT_EQ(text, failure_report_text(m.str(0))) << "the bare name, no folder";
    const long long seconds = std::stoll(m.str(1));
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, after);
}

TEST(UpdaterUi, WindowDemonstrationShowsTheCentredTopmostProgressWindowForFiveSeconds) {
    const DWORD started = GetTickCount();
    auto program = ChildProcess::start(updater(u"--gui"));
    ASSERT_TRUE(program);
    UiDriverOptions options;
    options.pid = program->pid();
    options.timeout_ms = 15000;

    auto report = inspect_window("Veskaro", options);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->caption, "Veskaro");
    EXPECT_EQ(report->window_class, "#32770");
    EXPECT_TRUE(report->visible);
    EXPECT_TRUE(report->topmost);
    // The template's style; the system adds only WS_VISIBLE and WS_CLIPSIBLINGS.
    EXPECT_EQ(report->style & ~static_cast<std::uint32_t>(WS_VISIBLE | WS_CLIPSIBLINGS), 0x80C0025Cu);
    EXPECT_FALSE(report->style & WS_SYSMENU);
    const LONG w = report->rect.right - report->rect.left, h = report->rect.bottom - report->rect.top;
    EXPECT_EQ(report->rect.left, report->desktop.right / 2 - w / 2);
    EXPECT_EQ(report->rect.top, report->desktop.bottom / 2 - h / 2);

    const ChildControl* text = report->child("Static");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text, "Updating Quorvane...");
    EXPECT_EQ(text->id, -1);
    const ChildControl* bar = report->child("msctls_progress32");
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->id, 10001);
    EXPECT_TRUE(bar->style & PBS_MARQUEE);

    // A log-off now would interrupt the update that the window stands for.
    // Asked first: the window lives only five seconds, and every request
    // below starts a program of its own.
    EXPECT_EQ(answer_to_end_session_query("Veskaro", options), "wait");
    // Nothing but WM_QUIT ends it.
    for (const char* what : {"close", "escape", "altf4", "syscommand"}) {
        EXPECT_TRUE(send_to_window("Veskaro", what, options)) << what;
        auto still = inspect_window("Veskaro", options, 150);
        EXPECT_TRUE(still && still->visible) << "closed by " << what;
    }
    EXPECT_TRUE(program->running());

    EXPECT_EQ(program->wait(20000), 0u);
    EXPECT_GE(GetTickCount() - started, 5000u) << "the window stays for five seconds";
    options.timeout_ms = 2000;
    EXPECT_TRUE(wait_window_gone("Veskaro", options));
}

} // namespace
