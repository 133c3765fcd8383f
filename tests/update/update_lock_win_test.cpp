// The update lock against the real system: a lock is held by one owner at a
// time, and a run that did not get it holds nothing, so that it keeps no
// later run out while it shows its report.
// Through replaceable calls: what the system may answer for each namespace.
#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <optional>

#include "update/update_lock.h"
#include "update/update_lock_name.h"
#include "win_test_support.h"

namespace {

std::u16string unique_lock_name() {
    return update_lock_name(u"C:\\lock-test\\" + utf8_to_utf16_lossy(std::to_string(GetCurrentProcessId())) + u"-" +
                            utf8_to_utf16_lossy(std::to_string(GetTickCount())));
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
    UniqueKernelHandle global(CreateMutexW(nullptr, FALSE, as_wchar(u"Global\\" + name)));
    ASSERT_TRUE(global);
    EXPECT_EQ(UpdateLock().take(name), Result<bool>(false));
    global.reset();
    EXPECT_EQ(UpdateLock().take(name), Result<bool>(true));
}

// What the fake system answers for a call in one namespace.
enum class Answer { Made, Exists, Denied, Fails };

// The answers of the fake calls, per namespace ("Local", "Global") and call.
struct Script {
    Answer local_create = Answer::Made, global_open = Answer::Fails, global_create = Answer::Made;
};
Script script;

HANDLE answer(Answer a) {
    switch (a) {
    case Answer::Made: SetLastError(ERROR_SUCCESS); return CreateEventW(nullptr, TRUE, FALSE, nullptr);
    case Answer::Exists: {
        HANDLE h = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        SetLastError(ERROR_ALREADY_EXISTS);
        return h;
    }
    case Answer::Denied: SetLastError(ERROR_ACCESS_DENIED); return nullptr;
    case Answer::Fails: break;
    }
    // For OpenMutexW: no such name. For CreateMutexW: a name the system refuses.
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
}

bool is_global(LPCWSTR name) { return std::wstring_view(name).starts_with(L"Global\\"); }

HANDLE WINAPI scripted_create(LPSECURITY_ATTRIBUTES, BOOL, LPCWSTR name) {
    return answer(is_global(name) ? script.global_create : script.local_create);
}
HANDLE WINAPI scripted_open(DWORD, BOOL, LPCWSTR name) {
    EXPECT_TRUE(is_global(name)) << "only the global name is looked for";
    return answer(script.global_open);
}

// Each answer of the system, as a second updater or another user's makes it
// happen: the lock is taken only when no namespace shows another holder.
TEST(UpdateLock, WhatTheSystemAnswersDecidesWhetherTheLockIsHeld) {
    struct Case {
        std::string name;
        Script script;
        std::optional<bool> taken;  // nullopt: the take fails with the system's error
    };
    const Case cases[] = {
        {"no holder anywhere", {Answer::Made, Answer::Fails, Answer::Made}, true},
        {"held in this session", {Answer::Exists, Answer::Fails, Answer::Made}, false},
        {"a session name this process may not open", {Answer::Denied, Answer::Fails, Answer::Made}, false},
        {"the session's lock refused", {Answer::Fails, Answer::Fails, Answer::Made}, std::nullopt},
        {"held in the global namespace", {Answer::Made, Answer::Made, Answer::Made}, false},
        {"a global name this process may not open", {Answer::Made, Answer::Denied, Answer::Made}, false},
        {"made globally meanwhile", {Answer::Made, Answer::Fails, Answer::Exists}, false},
        {"no right to global objects: the session's lock only", {Answer::Made, Answer::Fails, Answer::Denied}, true},
        {"the global lock refused otherwise", {Answer::Made, Answer::Fails, Answer::Fails}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script = c.script;
        UpdateLock lock(LockCalls{scripted_create, scripted_open});
        Result<bool> taken = lock.take(u"quorvane-updater-test");
        if (c.taken) {
            EXPECT_EQ(taken, Result<bool>(*c.taken));
        } else {
            ASSERT_FALSE(taken);
            EXPECT_EQ(taken.error().os_code(), ERROR_INVALID_NAME);
        }
    }
}

// Where the global namespace is closed to this process, the session's lock
// alone keeps a second updater of the folder out, for as long as it is held.
HANDLE WINAPI session_only_create(LPSECURITY_ATTRIBUTES attributes, BOOL owned, LPCWSTR name) {
    if (is_global(name)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return CreateMutexW(attributes, owned, name);
}
HANDLE WINAPI no_global_name(DWORD, BOOL, LPCWSTR) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
}

TEST(UpdateLock, ASessionOnlyLockIsKeptAndKeepsTheSecondOut) {
    const std::u16string name = unique_lock_name();
    const LockCalls session_only{session_only_create, no_global_name};
    std::optional<UpdateLock> first(std::in_place, session_only);
    ASSERT_EQ(first->take(name), Result<bool>(true));
    EXPECT_EQ(UpdateLock(session_only).take(name), Result<bool>(false)) << "the first lock was not kept";
    first.reset();
    EXPECT_EQ(UpdateLock(session_only).take(name), Result<bool>(true));
}

} // namespace
