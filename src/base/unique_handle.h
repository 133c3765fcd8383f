// Owners of system handles: each closes its handle exactly once, on every
// path, unless it was handed on with release(). One template, a closer per
// handle kind, as the system's functions differ in what they return on
// failure and in how a handle is let go. Windows only.
#pragma once

#include <windows.h>

#include <utility>

template <class Traits>
class UniqueHandle {
public:
    using pointer = typename Traits::pointer;

    UniqueHandle() noexcept = default;
    explicit UniqueHandle(pointer h) noexcept : h_(h) {}
    UniqueHandle(UniqueHandle&& o) noexcept : h_(o.release()) {}
    UniqueHandle& operator=(UniqueHandle&& o) noexcept {
        if (this != &o) reset(o.release());
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    ~UniqueHandle() { reset(); }

    pointer get() const noexcept { return h_; }
    bool valid() const noexcept { return h_ != Traits::invalid(); }
    explicit operator bool() const noexcept { return valid(); }

    // Hands the handle on: it is no longer closed here.
    pointer release() noexcept { return std::exchange(h_, Traits::invalid()); }
    void reset(pointer h = Traits::invalid()) noexcept {
        if (valid()) (void)Traits::close(h_);
        h_ = h;
    }
    // Closes now and says whether the system did (GetLastError tells why
    // not); an empty owner has nothing to close and says true. Afterwards
    // the owner is empty either way.
    bool close() noexcept { return !valid() || Traits::close(release()); }

private:
    pointer h_ = Traits::invalid();
};

namespace handle_traits {

// CreateFileW, CreateToolhelp32Snapshot: INVALID_HANDLE_VALUE on failure.
struct File {
    using pointer = HANDLE;
    static pointer invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static bool close(pointer h) noexcept { return ::CloseHandle(h) != FALSE; }
};

// OpenProcess, CreateMutexW, CreateThread and the like: NULL on failure.
struct Kernel {
    using pointer = HANDLE;
    static pointer invalid() noexcept { return nullptr; }
    static bool close(pointer h) noexcept { return ::CloseHandle(h) != FALSE; }
};

// FindFirstFileW.
struct Find {
    using pointer = HANDLE;
    static pointer invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static bool close(pointer h) noexcept { return ::FindClose(h) != FALSE; }
};

// Buffers the system allocated for the caller (FormatMessageW with
// FORMAT_MESSAGE_ALLOCATE_BUFFER).
struct Local {
    using pointer = HLOCAL;
    static pointer invalid() noexcept { return nullptr; }
    static bool close(pointer h) noexcept { return ::LocalFree(h) == nullptr; }
};

// RegOpenKeyExW: the key stays unset (null) on failure.
struct RegistryKey {
    using pointer = HKEY;
    static pointer invalid() noexcept { return nullptr; }
    static bool close(pointer h) noexcept { return ::RegCloseKey(h) == ERROR_SUCCESS; }
};

} // namespace handle_traits

using UniqueFile = UniqueHandle<handle_traits::File>;
using UniqueKernelHandle = UniqueHandle<handle_traits::Kernel>;
using UniqueFind = UniqueHandle<handle_traits::Find>;
using UniqueLocal = UniqueHandle<handle_traits::Local>;
using UniqueRegistryKey = UniqueHandle<handle_traits::RegistryKey>;
