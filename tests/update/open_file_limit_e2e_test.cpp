// The shipped updater where a process may hold fewer files open than the old
// installation has: the update fails at the first refusal, before anything is
// deleted, without a retry or a prompt, and says what to raise. Run by
// open_file_limit_e2e.sh only, whose wineserver has an open-file limit of 1024.
#include "update_e2e_support.h"

#include <cstdlib>

namespace {

constexpr char LIMIT_ERROR_START[] = "Too many open files: the system refused to open ";

TEST(OpenFileLimitEndToEnd, MoreOldFilesThanMayBeOpenFailAtOnceWithNothingDeleted) {
    const char* limit = std::getenv("QV_OPEN_FILE_LIMIT");
    ASSERT_TRUE(limit && std::string(limit) == "1024") << "run by open_file_limit_e2e.sh only";
    AppFolder app(u"Quorvane.exe", SampleAppShape{.extra_old_files = 1000});
    Outcome o = run_updater(app.code_path, u"true", {"ok"});
    EXPECT_EQ(o.exit_code, 1u);
    EXPECT_EQ(app.tree(), app.before) << "nothing deleted, nothing moved";
    // The failure report (which names the log) and nothing before it: no retry prompt.
    ASSERT_EQ(o.boxes.size(), 1u);
    EXPECT_EQ(o.boxes[0].buttons, "ok");
    EXPECT_TRUE(o.boxes[0].text.starts_with("Failed to install Quorvane update.")) << o.boxes[0].text;
    std::size_t attempts = 0, limit_errors = 0, later_attempts = 0;
    for (const std::string& line : o.log) {
        if (line.find("Get file handle: ") != std::string::npos) ++attempts;
        if (line.find(" (attempt 2)") != std::string::npos) ++later_attempts;
        if (line.find(LIMIT_ERROR_START) != std::string::npos) ++limit_errors;
    }
    EXPECT_EQ(later_attempts, 0u) << "no open is retried";
    EXPECT_GT(attempts, 700u) << "the limit was reached, not an early failure";
    EXPECT_LT(attempts, 1000u);
    EXPECT_GE(limit_errors, 1u);
    EXPECT_TRUE(o.err.empty()) << o.err;
}

} // namespace
