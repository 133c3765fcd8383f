// The shipped program's command line, run for real under Wine.
#include <gtest/gtest.h>

#include "win_test_support.h"

namespace {

CapturedRun run_updater(const std::u16string& args) {
    return run_captured(quote_argument(wine_path(QV_UPDATER_EXE)) + u" " + args);
}

TEST(UpdaterCli, VersionRequestWritesTheVersionLineToStandardError) {
    for (const char16_t* flag : {u"-v", u"--version"}) {
        CapturedRun r = run_updater(flag);
        EXPECT_EQ(r.exit_code, 0u);
        EXPECT_EQ(r.err, "Quorvane Update v0.7.1\n");
        EXPECT_EQ(r.out, "");
    }
}

TEST(UpdaterCli, TooFewArgumentsAfterFilteringIsBadUsage) {
    for (const char16_t* args : {u"", u"--version x", u"--error", u"--gui --gui", u"C:\\a.exe", u"C:\\a.exe --true"}) {
        CapturedRun r = run_updater(args);
        EXPECT_EQ(r.exit_code, 1u) << utf16_to_utf8_lossy(args);
        EXPECT_EQ(r.err, "Quorvane Update v0.7.1\nError: Bad usage\n") << utf16_to_utf8_lossy(args);
        EXPECT_EQ(r.out, "");
    }
}

// The folder check takes one folder, nothing else: with none or two after the
// flag it is bad usage, never an update of what follows it.
TEST(UpdaterCli, TheFolderCheckTakesExactlyOneFolder) {
    for (const char16_t* args :
         {u"--check-folder", u"--check-folder C:\\a.exe true", u"--check-folder C:\\A C:\\B x"}) {
        CapturedRun r = run_updater(args);
        EXPECT_EQ(r.exit_code, 1u) << utf16_to_utf8_lossy(args);
        EXPECT_EQ(r.err, "Quorvane Update v0.7.1\nError: Bad usage\n") << utf16_to_utf8_lossy(args);
        EXPECT_EQ(r.out, "");
    }
}

} // namespace
