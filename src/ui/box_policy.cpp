#include "ui/box_policy.h"

#include <array>
#include <string>

namespace {

std::string_view answer_name(MessageBoxAnswer answer) {
    static constexpr std::array<std::string_view, 10> names = {
        "None", "Abort", "Cancel", "Continue", "Ignore", "No", "Ok", "Retry", "TryAgain", "Yes",
    };
    auto index = static_cast<std::size_t>(answer);
    return index < names.size() ? names[index] : "None";
}

std::string_view first_paragraph(std::string_view text) { return text.substr(0, text.find("\n\n")); }

} // namespace

MessageBoxAnswer answer_box(const BoxScreen& screen, std::string_view text, std::string_view caption, bool retry,
                            const Log* log) {
    if (retry && log) log->warn("Asked the user: " + std::string(first_paragraph(text)));
    if (screen.interactive()) {
        MessageBoxAnswer answer = screen.show(text, caption, retry);
        if (retry && log) log->info("The user answered " + std::string(answer_name(answer)));
        return answer;
    }
    if (retry) {
        if (log) log->info("No one can answer the prompt (no interactive desktop): answered Cancel");
        return MessageBoxAnswer::Cancel;
    }
    if (log) log->info("No one can see the report (no interactive desktop): answered OK");
    return MessageBoxAnswer::Ok;
}
