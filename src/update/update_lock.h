// The lock that keeps a second update of the same application folder out
// (Windows).
#pragma once

#include <windows.h>

#include <string>

#include "base/error.h"
#include "base/unique_handle.h"

// The system calls beneath the lock, as a table: the program uses the
// system's own; a test puts its answers in between.
struct LockCalls {
    decltype(&::CreateMutexW) create_mutex = &::CreateMutexW;
    decltype(&::OpenMutexW) open_mutex = &::OpenMutexW;
};

// A named lock per application folder, held until the owner is dropped or
// the process ends.
class UpdateLock {
public:
    explicit UpdateLock(LockCalls calls = {}) : calls_(calls) {}

    // Takes the lock called `name` (update_lock_name): false, holding nothing,
    // when another process holds it, in this session or, where the system
    // lets this process see it, in another user's.
    Result<bool> take(const std::u16string& name);

private:
    LockCalls calls_;
    UniqueKernelHandle local_, global_;
};
