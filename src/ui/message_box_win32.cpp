/*
 * Joins the box policy to the Windows calls. show_message_box hands answer_box a screen made of
 * the given attendance and MessageBoxW, and the two reports go through it as plain OK boxes.
 * has_interactive_desktop collects the session and the window station's flags, from which
 * run_attendance works out the attendance used by default.
 */
#include "ui/message_box.h"

#include <windows.h>

#include "base/messages.h"
#include "base/text.h"
#include "ui/box_policy.h"

namespace {

MessageBoxAnswer show_message_box_w(std::string_view text, std::string_view caption, bool retry) {
    // Invalid bytes become U+FFFD rather than costing the user the box.
    std::u16string wide_text = utf8_to_utf16_lossy(text);
    std::u16string wide_caption = utf8_to_utf16_lossy(caption);
    UINT style = MB_ICONERROR | MB_SYSTEMMODAL | (retry ? MB_RETRYCANCEL : MB_OK);
    // The converted strings are named locals because their buffers must last until the user has
    // answered.
    return message_box_answer_from_result(MessageBoxW(nullptr, as_wchar(wide_text), as_wchar(wide_caption), style));
}

} // namespace

bool has_interactive_desktop() {
    // Both facts start as nullopt and are filled only when their call succeeds, so a failed call
    // is not mistaken for session 0 or an invisible station.
    DesktopFacts facts;
    DWORD session = 0;
    if (ProcessIdToSessionId(GetCurrentProcessId(), &session)) facts.session = session;
    USEROBJECTFLAGS flags{};
    // This handle is the process's own and must not be closed here.
    HWINSTA station = GetProcessWindowStation();
    if (station && GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof(flags), nullptr))
        facts.station_flags = flags.dwFlags;
    return is_interactive_desktop(facts);
}

Attendance run_attendance(bool unattended) { return attendance_of(has_interactive_desktop(), unattended); }

MessageBoxAnswer show_message_box(std::string_view text, std::string_view caption, bool retry, const Log* log,
                                  Attendance attendance) {
    return answer_box({[attendance] { return attendance; }, show_message_box_w}, text, caption, retry, log);
}

void show_failure_report(std::string_view log_file, const Log* log, Attendance attendance) {
    show_message_box(failure_report_text(log_file), MESSAGE_BOX_CAPTION, false, log, attendance);
}

void show_in_use_report(std::string_view log_file, std::string_view reason, const Log* log, Attendance attendance) {
    show_message_box(in_use_report_text(reason, log_file), MESSAGE_BOX_CAPTION, false, log, attendance);
}
