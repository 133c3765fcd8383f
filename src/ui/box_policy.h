// Who answers a message box of the program: the user where someone can see
// it; the program itself where no one can (a service, a remote shell without
// a desktop, a run with --unattended), since a box there would never be
// answered and the update would wait for good. Unattended, the retry prompt
// is answered Cancel and a report OK, at once.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "base/attendance.h"
#include "base/log.h"
#include "base/message_box_answer.h"

struct BoxScreen {
    // Whether a person can see and answer the program's boxes, and if not, why.
    std::function<Attendance()> attendance;
    // Shows the box and blocks until it is answered.
    std::function<MessageBoxAnswer(std::string_view text, std::string_view caption, bool retry)> show;
};

// A Retry/Cancel box (`retry`) or an OK box, answered as above. With a log,
// a Retry/Cancel box leaves two records, what was asked (the text's first
// paragraph, which names the failing step and mostly its path) and what came
// back:
//   WARN Asked the user: There was an error while Opening file handle: C:\...:
//   INFO The user answered Retry
//   INFO No one can answer the prompt (no interactive desktop): answered Cancel
//   INFO No one can answer the prompt (unattended run): answered Cancel
// An OK box tells nothing to decide, so it leaves a record only when no one
// could see it:
//   INFO No one can see the report (no interactive desktop): answered OK
MessageBoxAnswer answer_box(const BoxScreen& screen, std::string_view text, std::string_view caption, bool retry,
                            const Log* log);

// What the system says of the process's desktop; nullopt where it could not
// say (the call failed).
struct DesktopFacts {
    std::optional<std::uint32_t> session;        // the process's session
    std::optional<std::uint32_t> station_flags;  // its window station's flags
};
inline constexpr std::uint32_t STATION_VISIBLE = 0x1;  // WSF_VISIBLE

// No one sees the desktop of session 0 (the services' session) nor a window
// station without STATION_VISIBLE; where the system cannot say, the boxes are
// shown as they always were.
bool is_interactive_desktop(const DesktopFacts& facts);
