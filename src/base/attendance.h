// Whether a person can answer the program's boxes during a run, and if not,
// why: the boxes' policy (ui) and the closing of running copies (process)
// both decide by it.
#pragma once

enum class Attendance {
    // Someone sees the desktop and answers the boxes.
    Attended,
    // No interactive desktop (a window station that is not visible, session
    // 0): no box is seen, and neither are the other programs' windows.
    NoDesktop,
    // The desktop is there, but the run was started with --unattended
    // (Setup's /SUPPRESSMSGBOXES): no box is to wait for anyone.
    Unattended,
};

// A run's attendance from what the system says of the desktop and the flag.
inline Attendance attendance_of(bool interactive_desktop, bool unattended) {
    if (!interactive_desktop) return Attendance::NoDesktop;
    return unattended ? Attendance::Unattended : Attendance::Attended;
}
