// The extended-length form of paths, and a path as the system reads it.
#include <gtest/gtest.h>

#include "base/long_path.h"
#include "base/text.h"

namespace {

TEST(ExtendedLengthPath, IsWhatTheSystemWouldHaveMadeOfThePath) {
    struct Case {
        std::u16string in, out;
    };
    const Case cases[] = {
        {u"C:\\App\\Quorvane.exe", u"\\\\?\\C:\\App\\Quorvane.exe"},
        {u"c:/App/x", u"\\\\?\\c:\\App\\x"},
        {u"C:\\App\\", u"\\\\?\\C:\\App"},
        {u"C:\\", u"\\\\?\\C:\\"},
        {u"C:\\a\\.\\b\\..\\c", u"\\\\?\\C:\\a\\c"},
        {u"C:\\..\\a", u"\\\\?\\C:\\a"},
        {u"C:\\a\\\\b", u"\\\\?\\C:\\a\\b"},
        {u"\\\\server\\share\\dir\\f", u"\\\\?\\UNC\\server\\share\\dir\\f"},
        {u"//server/share/f", u"\\\\?\\UNC\\server\\share\\f"},
        {u"\\\\?\\C:\\x\\..\\y", u"\\\\?\\C:\\x\\..\\y"},  // verbatim: untouched
        {u"\\\\.\\pipe\\p", u"\\\\.\\pipe\\p"},
        {u"C:relative", u"C:relative"},
        {u"relative\\x", u"relative\\x"},
        {u"\\rooted", u"\\rooted"},
        {u"C:\\caf\u00e9\\\u65e5\u672c", u"\\\\?\\C:\\caf\u00e9\\\u65e5\u672c"},
        // Names reach the system as they are, trailing dots and spaces kept: a
        // name from a listing ("notes.", "name ") must open that very entry.
        {u"C:\\App\\notes.", u"\\\\?\\C:\\App\\notes."},
        {u"C:\\App\\name ", u"\\\\?\\C:\\App\\name "},
        {u"C:\\App.\\Quorvane.exe. . ", u"\\\\?\\C:\\App.\\Quorvane.exe. . "},
        {u"C:\\App..\\x", u"\\\\?\\C:\\App..\\x"},
        {u"C:\\App.\\", u"\\\\?\\C:\\App."},
        {u"C:\\App \\x", u"\\\\?\\C:\\App \\x"},
        {u"C:\\a\\...\\b", u"\\\\?\\C:\\a\\...\\b"},
        {u"C:\\a.\\..\\b.", u"\\\\?\\C:\\b."},
        {u"\\\\server\\share\\d.\\f ", u"\\\\?\\UNC\\server\\share\\d.\\f "},
        {u"\\\\?\\C:\\App.\\x.", u"\\\\?\\C:\\App.\\x."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(utf16_to_utf8_lossy(extended_length_path(c.in)), utf16_to_utf8_lossy(c.out))
            << utf16_to_utf8_lossy(c.in);
}

TEST(ExtendedLengthPath, LongPathsKeepEveryName) {
    std::u16string path = u"C:\\App";
    for (int i = 0; i < 40; ++i) path += u"\\node_modules";
    EXPECT_EQ(extended_length_path(path), u"\\\\?\\" + path);
}

} // namespace
