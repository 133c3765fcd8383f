#include "ui/message_box.h"

#include <windows.h>

#include "base/messages.h"
#include "base/text.h"

namespace {

// NUL-terminated UTF-16 for the call; invalid bytes become U+FFFD rather
// than costing the user the box.
std::u16string to_wide(std::string_view text) {
    if (text.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::u16string out(static_cast<std::size_t>(n), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                        reinterpret_cast<wchar_t*>(out.data()), n);
    return out;
}

} // namespace

MessageBoxAnswer show_message_box(std::string_view text, std::string_view caption, bool retry) {
    std::u16string wide_text = to_wide(text);
    std::u16string wide_caption = to_wide(caption);
    UINT style = MB_ICONERROR | MB_SYSTEMMODAL | (retry ? MB_RETRYCANCEL : MB_OK);
    return message_box_answer_from_result(MessageBoxW(nullptr, wide(wide_text), wide(wide_caption), style));
}

void show_failure_report(std::string_view log_file) {
    show_message_box(failure_report_text(log_file), MESSAGE_BOX_CAPTION, false);
}
