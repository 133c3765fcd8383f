#include <windows.h>

#include "base/os_error.h"
#include "base/text.h"
#include "update/update_lock.h"

// The lock is a named mutex that nobody waits on: while any process holds a
// handle to it, the name exists. Every update creates it in its session's
// namespace, which it always may; a second installer in the same session
// finds it there. Another user's installer into the same folder (Program
// Files, from a second session) looks in the global namespace, where an
// update creates it too when it has the right to (an administrator's does).
// One that this process may not open (another user's, or an elevated
// updater's seen from one that is not) exists all the same.
Result<bool> UpdateLock::take(const std::u16string& name) {
    UniqueKernelHandle local(calls_.create_mutex(nullptr, FALSE, as_wchar(u"Local\\" + name)));
    if (!local) {
        if (GetLastError() == ERROR_ACCESS_DENIED) return false;
        return fail(last_os_code_error());
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) return false;

    const std::u16string global_name = u"Global\\" + name;
    UniqueKernelHandle other(calls_.open_mutex(SYNCHRONIZE, FALSE, as_wchar(global_name)));
    if (other || GetLastError() == ERROR_ACCESS_DENIED) return false;
    UniqueKernelHandle global(calls_.create_mutex(nullptr, FALSE, as_wchar(global_name)));
    if (global && GetLastError() == ERROR_ALREADY_EXISTS) return false;
    // Without the right to create global objects the session's lock is all
    // this update can hold.
    if (!global && GetLastError() != ERROR_ACCESS_DENIED) return fail(last_os_code_error());

    local_ = std::move(local);
    global_ = std::move(global);
    return true;
}
