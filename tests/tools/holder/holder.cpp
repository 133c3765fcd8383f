// Keeps a file open from another process, the way a scanner or a runaway
// process does, until the test lets go.
//   holder.exe FILE SHARE_MODE READY_FILE RELEASE_FILE
// Opens FILE for reading with SHARE_MODE (a number: 0 = no sharing, 7 = all),
// creates READY_FILE once the handle is open, and closes the handle and exits 0
// as soon as RELEASE_FILE exists. Exits 3 when FILE cannot be opened, and 4
// after a minute without a release, so a failed test leaves nothing behind.
#include <windows.h>

#include <cwchar>

#include "base/unique_handle.h"

namespace {

bool exists(const wchar_t* path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 5) return 2;
    DWORD share = static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10));
    UniqueFile file(CreateFileW(argv[1], GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return 3;
    (void)UniqueFile(CreateFileW(argv[3], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    for (int waited = 0; !exists(argv[4]); waited += 10) {
        if (waited >= 60000) return 4;
        Sleep(10);
    }
    return 0;
}
