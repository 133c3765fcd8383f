// A running 64-bit application ended by this 32-bit program, for real: run
// only in a 64-bit Wine prefix, by kill_64bit.sh, which hands over the path
// of a 64-bit program (QV_EXE64) to stand in for the application.
#include "process/conflicting_processes.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "process_test_support.h"  // windows.h first

#include <psapi.h>

#include "captured_log.h"

namespace {

class Kill64Bit : public ::testing::Test {
protected:
    void SetUp() override {
        const char* source = std::getenv("QV_EXE64");
        ASSERT_TRUE(source) << "QV_EXE64 names the 64-bit program to start";
        ASSERT_TRUE(make_dirs(dir_ / u"App"));
        ASSERT_TRUE(CopyFileW(as_wchar(utf8_to_utf16_lossy(source)),
                              as_wchar(app_), FALSE));
        auto child = ChildProcess::start(quote_argument(app_));
        ASSERT_TRUE(child);
        app_process_ = std::move(*child);
        WaitForInputIdle(app_process_.handle(), 10000);
        ASSERT_TRUE(app_process_.running());
    }

    ScopedTempDir dir_;
    std::u16string app_ = dir_ / (u"App\\" + app_exe_name());
    std::string name_ = utf16_to_utf8_lossy(app_exe_name());
    ChildProcess app_process_;
    CapturedLog rec_;
};

TEST_F(Kill64Bit, ItsPathIsReadFromItsImageName) {
    UniqueKernelHandle h(
        OpenProcess(PROCESS_TERMINATE | PROCESS_VM_READ | PROCESS_QUERY_INFORMATION, FALSE, app_process_.pid()));
    ASSERT_TRUE(h);
    // The module list of a 64-bit process is out of this program's reach;
    // its image name is not.
    wchar_t path[MAX_PATH];
    EXPECT_EQ(GetModuleFileNameExW(h.get(), nullptr, path, MAX_PATH), 0u);
    h.reset();
    EXPECT_EQ(executable_path_of(app_process_.pid()), app_);
}

TEST_F(Kill64Bit, CopyAtTheCodePathIsKilledAndOneElsewhereLeftAlone) {
    std::string pid = std::to_string(app_process_.pid());
    auto elsewhere =
        kill_process_if_found(rec_.log(), {name_, app_process_.pid()}, dir_ / (u"Other\\" + app_exe_name()));
    ASSERT_TRUE(elsewhere) << elsewhere.error().text();
    EXPECT_TRUE(app_process_.running());

    RetryHooks hooks{
        .pause = [](std::uint32_t) { ADD_FAILURE() << "no attempt may fail"; },
        .prompt = [](const std::string& text) {
            ADD_FAILURE() << text;
            return MessageBoxAnswer::Cancel;
        },
    };
    auto r = kill_conflicting_processes(rec_.log(), app_, hooks);
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(app_process_.wait(10000), 0u);
    EXPECT_EQ(rec_.records(),
              (std::vector<std::string>{
                  "INFO Kill process if found: " + pid + ", " + name_,
                  "INFO Checking for possible conflicting running processes... (attempt 1)",
                  "INFO Kill process if found: " + pid + ", " + name_,
                  "INFO Found " + name_ + " running, pid " + pid + ", attempting to kill...",
                  "INFO Successfully killed " + name_ + ", pid " + pid,
              }));
}

} // namespace
