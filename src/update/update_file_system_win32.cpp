#include <windows.h>

#include "base/os_error.h"
#include "base/text.h"
#include "base/win_path.h"
#include "update/long_path.h"
#include "update/update_file_system.h"
#include "update/win32_file_calls.h"

namespace {

// Every call goes through here, so paths deeper than MAX_PATH work throughout.
std::u16string sys(const std::u16string& path) { return extended_length_path(path); }

FolderEntry entry_from(const WIN32_FIND_DATAW& data) {
    return {std::u16string(u16(data.cFileName, wcslen(data.cFileName))), data.dwFileAttributes,
            (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? data.dwReserved0 : 0};
}

bool is_dot_entry(const WIN32_FIND_DATAW& data) {
    return wcscmp(data.cFileName, L".") == 0 || wcscmp(data.cFileName, L"..") == 0;
}

class FindHandle {
public:
    explicit FindHandle(HANDLE h) : h_(h) {}
    ~FindHandle() {
        if (h_ != INVALID_HANDLE_VALUE) FindClose(h_);
    }
    FindHandle(const FindHandle&) = delete;
    FindHandle& operator=(const FindHandle&) = delete;
    HANDLE get() const { return h_; }

private:
    HANDLE h_;
};

HANDLE find_first(const Win32FileCalls& calls, const std::u16string& pattern, WIN32_FIND_DATAW& data) {
    return calls.find_first_file(wide(pattern), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                 FIND_FIRST_EX_LARGE_FETCH);
}

class Win32Listing final : public FolderListing {
public:
    // `first` holds the first entry when `handle` is valid.
    Win32Listing(HANDLE handle, const WIN32_FIND_DATAW& first) : find_(handle), data_(first), pending_(true) {}

    Result<std::optional<FolderEntry>> next() override {
        if (find_.get() == INVALID_HANDLE_VALUE) return std::nullopt;
        for (;;) {
            if (!pending_) {
                if (!FindNextFileW(find_.get(), &data_)) {
                    DWORD code = GetLastError();
                    if (code == ERROR_NO_MORE_FILES) return std::nullopt;
                    return fail(os_error(code));
                }
            }
            pending_ = false;
            if (!is_dot_entry(data_)) return entry_from(data_);
        }
    }

private:
    FindHandle find_;
    WIN32_FIND_DATAW data_;
    bool pending_;
};

class Win32FileSystem final : public UpdateFileSystem {
public:
    explicit Win32FileSystem(const Win32FileCalls& calls) : calls_(calls) {}

    Result<std::unique_ptr<FolderListing>> list_folder(const std::u16string& folder) override {
        WIN32_FIND_DATAW data{};
        HANDLE h = find_first(calls_, join_path(sys(folder), u"*"), data);
        if (h == INVALID_HANDLE_VALUE) {
            DWORD code = GetLastError();
            // A drive's root folder lists no "." or "..": empty, not an error.
            if (code != ERROR_FILE_NOT_FOUND) return fail(os_error(code));
        }
        return std::make_unique<Win32Listing>(h, data);
    }

    Result<std::uint32_t> attributes(const std::u16string& path) override {
        // Opening the path follows links; read-attributes access is never
        // refused for sharing, so a file held exclusively still answers.
        HANDLE h = calls_.create_file(wide(sys(path)), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE) return fail(last_os_error());
        BY_HANDLE_FILE_INFORMATION info{};
        bool ok = GetFileInformationByHandle(h, &info);
        DWORD code = ok ? 0 : GetLastError();
        CloseHandle(h);
        if (!ok) return fail(os_error(code));
        return info.dwFileAttributes;
    }

    Result<FolderEntry> entry_of(const std::u16string& path) override {
        WIN32_FIND_DATAW data{};
        FindHandle h(find_first(calls_, sys(path), data));
        if (h.get() == INVALID_HANDLE_VALUE) return fail(last_os_error());
        return entry_from(data);
    }

    Result<FileHandle> create_file_handle(const std::u16string& path) override {
        return ::create_file_handle(sys(path), calls_.create_file);
    }
    Result<void> mark_file_for_deletion(FileHandle h) override { return ::mark_file_for_deletion(h); }
    Result<void> unmark_file_for_deletion(FileHandle h) override { return ::unmark_file_for_deletion(h); }
    Result<void> close_file_handle(FileHandle h) override { return ::close_file_handle(h); }

    Result<void> delete_file(const std::u16string& path) override {
        if (!calls_.delete_file(wide(sys(path)))) return fail(last_os_error());
        return {};
    }

    Result<void> remove_directory(const std::u16string& path) override {
        if (!calls_.remove_directory(wide(sys(path)))) return fail(last_os_error());
        return {};
    }

    Result<void> move_replacing(const std::u16string& from, const std::u16string& to) override {
        if (!calls_.move_file(wide(sys(from)), wide(sys(to)), MOVEFILE_REPLACE_EXISTING)) return fail(last_os_error());
        return {};
    }

private:
    Win32FileCalls calls_;
};

} // namespace

std::unique_ptr<UpdateFileSystem> make_win32_file_system(const Win32FileCalls& calls) {
    return std::make_unique<Win32FileSystem>(calls);
}

UpdateFileSystem& system_file_system() {
    static Win32FileSystem fs{Win32FileCalls{}};
    return fs;
}
