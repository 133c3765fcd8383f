// Stands in for the shipped application (and, copied, for its adb tool) in
// the installer round trip: it runs until something ends it, so a test can
// tell whether the updater really ended it.
//   Quorvane.exe [READY_FILE]
// READY_FILE, when given, is created once the process is up, so the test
// starts the update only when there is a running copy to end.
#include <windows.h>

#include "base/unique_handle.h"

int wmain(int argc, wchar_t** argv) {
    if (argc >= 2) {
        UniqueFile ready(
            CreateFileW(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!ready) return 3;
    }
    Sleep(INFINITE);
    return 0;
}
