#include "ui/message_box.h"

#include <windows.h>

#include "base/messages.h"
#include "base/text.h"
#include "ui/box_policy.h"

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

MessageBoxAnswer system_message_box(std::string_view text, std::string_view caption, bool retry) {
    std::u16string wide_text = to_wide(text);
    std::u16string wide_caption = to_wide(caption);
    UINT style = MB_ICONERROR | MB_SYSTEMMODAL | (retry ? MB_RETRYCANCEL : MB_OK);
    return message_box_answer_from_result(MessageBoxW(nullptr, wide(wide_text), wide(wide_caption), style));
}

} // namespace

bool has_interactive_desktop() {
    DWORD session = 0;
    if (ProcessIdToSessionId(GetCurrentProcessId(), &session) && session == 0) return false;
    USEROBJECTFLAGS flags{};
    // Should the question itself fail, the box is shown as it always was.
    HWINSTA station = GetProcessWindowStation();
    if (!station || !GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof(flags), nullptr)) return true;
    return (flags.dwFlags & WSF_VISIBLE) != 0;
}

MessageBoxAnswer show_message_box(std::string_view text, std::string_view caption, bool retry, const Log* log) {
    return answer_box({has_interactive_desktop, system_message_box}, text, caption, retry, log);
}

void show_failure_report(std::string_view log_file, const Log* log) {
    show_message_box(failure_report_text(log_file), MESSAGE_BOX_CAPTION, false, log);
}
