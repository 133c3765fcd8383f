/*
 * Decides whether a message box goes to the screen or is answered by the program, and logs the
 * exchange where a log is given. answer_box reads the attendance once, then either blocks in the
 * screen's show or returns a fixed answer. is_interactive_desktop judges facts gathered beforehand
 * by its caller.
 */
#include "ui/box_policy.h"

#include <array>
#include <string>

namespace {

std::string_view answer_name(MessageBoxAnswer answer) {
    static constexpr std::array<std::string_view, 10> names = {
        "None", "Abort", "Cancel", "Continue", "Ignore", "No", "Ok", "Retry", "TryAgain", "Yes",
    };
    auto index = static_cast<std::size_t>(answer);
    // The table is indexed by the enumerator's value, so its order must follow MessageBoxAnswer; a
    // value past its end reads as "None".
    return index < names.size() ? names[index] : "None";
}

// Without a blank line find gives npos, and substr then yields the whole text.
std::string_view first_paragraph(std::string_view text) { return text.substr(0, text.find("\n\n")); }

std::string_view why_no_one(Attendance attendance) {
    return attendance == Attendance::Unattended ? "(unattended run)" : "(no interactive desktop)";
}

} // namespace

MessageBoxAnswer answer_box(const BoxScreen& screen, std::string_view text, std::string_view caption, bool retry,
                            const Log* log) {
    // Written before the box, which blocks, so the question is logged while the answer is still
    // open.
    if (retry && log) log->warn("Asked the user: " + std::string(first_paragraph(text)));
    const Attendance attendance = screen.attendance();
    if (attendance == Attendance::Attended) {
        MessageBoxAnswer answer = screen.show(text, caption, retry);
        if (retry && log) log->info("The user answered " + std::string(answer_name(answer)));
        return answer;
    }
    if (retry) {
        if (log) log->info("No one can answer the prompt " + std::string(why_no_one(attendance)) + ": answered Cancel");
        return MessageBoxAnswer::Cancel;
    }
    if (log) log->info("No one can see the report " + std::string(why_no_one(attendance)) + ": answered OK");
    return MessageBoxAnswer::Ok;
}

bool is_interactive_desktop(const DesktopFacts& facts) {
    if (facts.session == 0u) return false;
    return !facts.station_flags || (*facts.station_flags & STATION_VISIBLE) != 0;
}
