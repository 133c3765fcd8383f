/*
 * Builds command lines for ui_driver.exe, runs it as a child process and turns its exit code and
 * output file into values a test can check. The one-shot calls block until the driver ends, while
 * BoxAnswerer leaves it running beside the program under test and collects the records later.
 * Output goes through a file in a temporary directory, which the two parsers read back. They must
 * stay in step with the format that ui_driver.cpp writes.
 */
#include "ui_driver_client.h"

#include <cstdlib>
#include <sstream>

namespace {

// The caption is a parameter of its own, so options.caption counts only where a caller passes it
// in, as BoxAnswerer::start does. Filters left at 0 or empty are omitted, which the driver takes
// as no filter. The result starts with a space because it is appended directly to driver().
std::u16string common_arguments(const std::string& caption, const UiDriverOptions& options) {
    std::u16string line = u" --caption " + quote_argument(utf8_to_utf16_lossy(caption)) + u" --class " +
                          quote_argument(utf8_to_utf16_lossy(options.window_class)) + u" --timeout-ms " +
                          utf8_to_utf16_lossy(std::to_string(options.timeout_ms));
    if (options.pid) line += u" --pid " + utf8_to_utf16_lossy(std::to_string(options.pid));
    if (!options.child_class.empty())
        line += u" --child-class " + quote_argument(utf8_to_utf16_lossy(options.child_class));
    if (!options.no_child_class.empty())
        line += u" --no-child-class " + quote_argument(utf8_to_utf16_lossy(options.no_child_class));
    return line;
}

std::u16string driver(const char16_t* command) {
    return quote_argument(wine_path(QV_UI_DRIVER_EXE)) + u" " + command;
}

// Empty when the driver could not be started or did not end in time. An empty optional never
// equals a number, so callers can compare with 0u directly and get false in both cases.
std::optional<DWORD> run_driver(const std::u16string& line, DWORD timeout_ms) {
    auto child = ChildProcess::start(line);
    if (!child) return std::nullopt;
    return child->wait(timeout_ms);
}

// Reverses escaped() of the driver in a single pass from left to right, so an escaped backslash
// followed by n stays a backslash and an n instead of becoming a line feed. A lone backslash at
// the end is kept.
std::string unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            char c = text[++i];
            out += c == 'n' ? '\n' : c == 'r' ? '\r' : c;
        } else {
            out += text[i];
        }
    }
    return out;
}

// "key=value" from a space-separated header, or "" when absent.
std::string field(const std::string& line, const std::string& key) {
    // The leading space keeps "style" from matching inside "exstyle". It also means that the first
    // word of a line can never be found as a key.
    std::size_t at = line.find(" " + key + "=");
    if (at == std::string::npos) return {};
    at += key.size() + 2;
    // For the last field find() gives npos, and the resulting huge count is cut by substr to the
    // rest of the line.
    return line.substr(at, line.find(' ', at) - at);
}

// Changes rect only when all four numbers were read, so a malformed value leaves the report's zero
// rectangle.
bool parse_rect(const std::string& text, RECT& rect) {
    long v[4];
    if (std::sscanf(text.c_str(), "%ld,%ld,%ld,%ld", &v[0], &v[1], &v[2], &v[3]) != 4) return false;
    rect = RECT{v[0], v[1], v[2], v[3]};
    return true;
}

} // namespace

std::vector<AnsweredBox> parse_box_records(const std::string& bytes) {
    std::vector<AnsweredBox> boxes;
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t eol = bytes.find('\n', at);
        if (eol == std::string::npos) break;
        std::string header = bytes.substr(at, eol - at);
        if (header.rfind("box ", 0) != 0) break;
        std::size_t length = std::strtoul(field(header, "bytes").c_str(), nullptr, 10);
        // The text is taken by length, not by line, since it may itself contain line feeds or
        // lines that look like headers.
        if (eol + 1 + length > bytes.size()) break; // still being written
        AnsweredBox box;
        box.answer = field(header, "answer");
        box.buttons = field(header, "buttons");
        box.topmost = field(header, "topmost") == "1";
        box.text = bytes.substr(eol + 1, length);
        boxes.push_back(std::move(box));
        // Skips the text and the line feed after it: with eol at 50 and 5 bytes of text, the next
        // header starts at 57.
        at = eol + 1 + length + 1;
    }
    return boxes;
}

std::optional<WindowReport> parse_window_report(const std::string& bytes) {
    WindowReport report;
    std::istringstream lines(bytes);
    std::string line;
    bool any = false;
    while (std::getline(lines, line)) {
        // Tested before the key=value split, because a child line also contains '=' and would
        // otherwise be read as an unknown key.
        if (line.rfind("child ", 0) == 0) {
            ChildControl child;
            // The text comes last and may contain spaces or "id=", so it is cut off before the
            // other fields are searched.
            std::size_t text_at = line.find(" text=");
            std::string head = line.substr(0, text_at);
            child.window_class = unescape(field(head, "class"));
            child.id = std::atoi(field(head, "id").c_str());
            child.style = static_cast<std::uint32_t>(std::strtoul(field(head, "style").c_str(), nullptr, 16));
            if (text_at != std::string::npos) child.text = unescape(line.substr(text_at + 6));
            report.children.push_back(std::move(child));
            continue;
        }
        std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        any = true;
        if (key == "caption") report.caption = unescape(value);
        else if (key == "class") report.window_class = unescape(value);
        else if (key == "style") report.style = static_cast<std::uint32_t>(std::strtoul(value.c_str(), nullptr, 16));
        else if (key == "exstyle")
            report.exstyle = static_cast<std::uint32_t>(std::strtoul(value.c_str(), nullptr, 16));
        else if (key == "visible") report.visible = value == "1";
        else if (key == "topmost") report.topmost = value == "1";
        else if (key == "rect") parse_rect(value, report.rect);
        else if (key == "desktop") parse_rect(value, report.desktop);
        else if (key == "pid") report.pid = std::strtoul(value.c_str(), nullptr, 10);
        else if (key == "thread") report.thread = std::strtoul(value.c_str(), nullptr, 10);
    }
    // Child lines alone do not count: without one key=value line the report is empty.
    if (!any) return std::nullopt;
    return report;
}

// Ignores case, so "button" finds "Button", and returns the first match. The pointer goes into
// children and is valid only while that vector is unchanged.
const ChildControl* WindowReport::child(const std::string& cls) const {
    for (const ChildControl& c : children)
        if (_stricmp(c.window_class.c_str(), cls.c_str()) == 0) return &c;
    return nullptr;
}

std::optional<BoxAnswerer> BoxAnswerer::start(const std::vector<std::string>& buttons, UiDriverOptions options) {
    if (buttons.empty()) return std::nullopt;
    std::string list;
    for (const std::string& b : buttons) list += (list.empty() ? "" : ",") + b;
    BoxAnswerer answerer;
    // Kept in the answerer, since the driver writes there after start() has returned.
    answerer.dir_ = std::make_unique<ScopedTempDir>();
    std::u16string line = driver(u"answer") + common_arguments(options.caption, options) + u" --buttons " +
                          quote_argument(utf8_to_utf16_lossy(list)) + u" --out " +
                          quote_argument(*answerer.dir_ / u"boxes");
    auto child = ChildProcess::start(line);
    if (!child) return std::nullopt;
    answerer.driver_ = std::move(*child);
    return answerer;
}

std::vector<AnsweredBox> BoxAnswerer::answered_so_far() const {
    return parse_box_records(read_file(*dir_ / u"boxes").value_or(""));
}

// timeout_ms covers the whole list, whereas the driver's own limit starts anew for each box.
BoxAnswers BoxAnswerer::finish(DWORD timeout_ms) {
    BoxAnswers answers;
    answers.driver_exit_code = driver_.wait(timeout_ms);
    if (!answers.driver_exit_code) {
        // Not in time: stop it now so that it cannot answer a later test's box.
        TerminateProcess(driver_.handle(), 99);
        // The result is dropped on purpose: the exit code stays empty, so all_answered() is false,
        // yet the records written before the stop are still returned.
        driver_.wait(5000);
    }
    answers.boxes = answered_so_far();
    return answers;
}

std::optional<WindowReport> inspect_window(const std::string& caption, UiDriverOptions options, DWORD settle_ms) {
    ScopedTempDir dir;
    std::u16string line = driver(u"inspect") + common_arguments(caption, options) + u" --settle-ms " +
                          utf8_to_utf16_lossy(std::to_string(settle_ms)) + u" --out " + quote_argument(dir / u"report");
    // The extra 30 s let the driver reach its own time limit first; with the defaults that is
    // 60300 ms in all.
    if (run_driver(line, options.timeout_ms + settle_ms + 30000) != 0u) return std::nullopt;
    return parse_window_report(read_file(dir / u"report").value_or(""));
}

bool send_to_window(const std::string& caption, const std::string& what, UiDriverOptions options) {
    std::u16string line =
        driver(u"send") + common_arguments(caption, options) + u" --what " + utf8_to_utf16_lossy(what);
    return run_driver(line, options.timeout_ms + 30000) == 0u;
}

bool wait_window_gone(const std::string& caption, UiDriverOptions options) {
    std::u16string line = driver(u"gone") + common_arguments(caption, options);
    return run_driver(line, options.timeout_ms + 30000) == 0u;
}

std::string answer_to_end_session_query(const std::string& caption, UiDriverOptions options) {
    std::u16string line = driver(u"query-end-session") + common_arguments(caption, options);
    std::optional<DWORD> code = run_driver(line, options.timeout_ms + 30000);
    // 0 means the window answered FALSE and 4 that it answered TRUE; other codes, or no code, give
    // "none".
    if (code == 0u) return "wait";
    if (code == 4u) return "end";
    return "none";
}
