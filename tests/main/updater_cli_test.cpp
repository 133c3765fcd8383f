// The shipped program's command line, run for real under Wine.
#include <gtest/gtest.h>

#include "win_test_support.h"

namespace {

struct UpdaterRun {
    DWORD exit_code;
    std::string out, err;
};

UpdaterRun run_updater(const std::u16string& args) {
    ScopedTempDir dir;
    std::u16string out = dir / u"out", err = dir / u"err";
    auto child = ChildProcess::start(quote_argument(wine_path(QV_UPDATER_EXE)) + u" " + args, out, err);
    EXPECT_TRUE(child);
    if (!child) return {};
    auto code = child->wait(30000);
    EXPECT_TRUE(code);
    return {code.value_or(999), read_file(out).value_or("?"), read_file(err).value_or("?")};
}

TEST(UpdaterCli, VersionRequestWritesTheVersionLineToStandardError) {
    for (const char16_t* flag : {u"-v", u"--version"}) {
        UpdaterRun r = run_updater(flag);
        EXPECT_EQ(r.exit_code, 0u);
        EXPECT_EQ(r.err, "Quorvane Update v0.7.1\n");
        EXPECT_EQ(r.out, "");
    }
}

TEST(UpdaterCli, TooFewArgumentsAfterFilteringIsBadUsage) {
    for (const char16_t* args : {u"", u"--version x", u"--error", u"--gui --gui", u"C:\\a.exe", u"C:\\a.exe --true"}) {
        UpdaterRun r = run_updater(args);
        EXPECT_EQ(r.exit_code, 1u) << narrow(args);
        EXPECT_EQ(r.err, "Quorvane Update v0.7.1\nError: Bad usage\n") << narrow(args);
        EXPECT_EQ(r.out, "");
    }
}

} // namespace
