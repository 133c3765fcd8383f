// Generates a sample application folder for the sample update, the fault
// injection and the benchmark:
//   make_sample_app.exe FOLDER [OLD_FILES NEW_FILES [UNINSTALL_RECORDS]]
// OLD_FILES and NEW_FILES add that many files to each version,
// UNINSTALL_RECORDS that many path records to unins000.dat. Exit 0 on
// success, 1 with the reason on standard error.
#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "base/text.h"
#include "sample_app.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 2 && argc != 4 && argc != 5) {
        std::fputs("usage: make_sample_app.exe FOLDER [OLD_FILES NEW_FILES [UNINSTALL_RECORDS]]\n", stderr);
        return 2;
    }
    SampleAppShape shape;
    if (argc == 5) shape.extra_uninstall_records = static_cast<int>(std::wcstol(argv[4], nullptr, 10));
    if (argc >= 4) {
        shape.extra_old_files = static_cast<int>(std::wcstol(argv[2], nullptr, 10));
        shape.extra_new_files = static_cast<int>(std::wcstol(argv[3], nullptr, 10));
    }
    std::u16string folder(reinterpret_cast<const char16_t*>(argv[1]));
    if (auto made = make_sample_app(folder, shape); !made) {
        std::fprintf(stderr, "make_sample_app: %s\n", made.error().text().c_str());
        return 1;
    }
    return 0;
}
