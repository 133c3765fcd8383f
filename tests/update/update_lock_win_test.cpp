// The update lock and the folder's resolved path, against the real system:
// a lock is held by one owner at a time, and a run that did not get it holds
// nothing, so that it keeps no later run out while it shows its report.
#include <gtest/gtest.h>

#include <windows.h>

#include <optional>

#include "update/app_folder_system.h"
#include "win_test_support.h"

namespace {

std::u16string unique_lock_name() {
    return update_lock_name(u"C:\\lock-test\\" + widen(std::to_string(GetCurrentProcessId())) + u"-" +
                            widen(std::to_string(GetTickCount())));
}

TEST(UpdateLock, OneOwnerAtATimeAndARefusedTakeHoldsNothing) {
    const std::u16string name = unique_lock_name();
    std::optional<UpdateLock> first(std::in_place);
    ASSERT_EQ(first->take(name), Result<bool>(true));
    UpdateLock second;
    EXPECT_EQ(second.take(name), Result<bool>(false));
    EXPECT_EQ(UpdateLock().take(update_lock_name(u"C:\\lock-test\\another folder")), Result<bool>(true));

    first.reset();
    UpdateLock third;
    EXPECT_EQ(third.take(name), Result<bool>(true)) << "the refused take still holds the lock";
    EXPECT_EQ(second.take(name), Result<bool>(false));
}

// Another process (the one that held the name first) holds it in the
// global namespace only: that counts as held too.
TEST(UpdateLock, AGlobalHolderKeepsTheLock) {
    const std::u16string name = unique_lock_name();
    HANDLE global = CreateMutexW(nullptr, FALSE, reinterpret_cast<const wchar_t*>((u"Global\\" + name).c_str()));
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(UpdateLock().take(name), Result<bool>(false));
    CloseHandle(global);
    EXPECT_EQ(UpdateLock().take(name), Result<bool>(true));
}

TEST(ResolvedFolderPath, TheSystemsNameOfTheFolder) {
    ScopedTempDir dir;
    ASSERT_TRUE(make_dirs(dir / u"App"));
    auto resolved = resolved_folder_path(dir / u"sub\\..\\App.");
    ASSERT_TRUE(resolved);
    EXPECT_EQ(comparable_path(*resolved), comparable_path(dir / u"App"));
    EXPECT_FALSE(resolved_folder_path(dir / u"missing"));
}

} // namespace
