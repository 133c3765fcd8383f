#include <windows.h>

#include <utility>
#include <vector>

#include "base/clock.h"
#include "base/entry_handle_win32.h"
#include "base/log.h"
#include "base/log_files.h"
#include "base/log_queue_lock.h"
#include "base/log_win32.h"
#include "base/os_error.h"
#include "base/product.h"
#include "base/text.h"
#include "base/unique_handle.h"
#include "base/write_all_win32.h"

namespace {

// The log file, owned from open_log on and closed when the writer ends.
class FileSink final : public LogSink {
public:
    explicit FileSink(HANDLE file) : file_(file) {}

    void write(std::string_view piece) override {
        // A failed write loses the piece (a full disk, say); later records
        // still get their chance.
        (void)write_all_bytes(file_.get(), piece);
    }

private:
    UniqueFile file_;
};

// GetTempPath2W where the system has it, GetTempPathW otherwise: both take
// and return the same, the size needed when the buffer is too small.
Result<std::u16string> temp_folder(const OpenLogCalls& calls) {
    TempPathCall lookup = calls.temp_path2 ? calls.temp_path2 : calls.temp_path;
    std::vector<wchar_t> buffer(512);
    for (;;) {
        DWORD n = lookup(static_cast<DWORD>(buffer.size()), buffer.data());
        if (n == 0) return fail(last_os_code_error());
        if (n < buffer.size()) return std::u16string(as_char16(buffer.data(), n));
        buffer.resize(n + 1);  // n is the size needed, terminating NUL included
    }
}

// GetTempPath2W from kernel32, or null where the system lacks it (Wine 8).
TempPathCall kernel32_temp_path2() {
    HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
    if (!kernel32) return nullptr;
    return reinterpret_cast<TempPathCall>(reinterpret_cast<void*>(GetProcAddress(kernel32, "GetTempPath2W")));
}

// A new file at the first free name of the run's second, never written
// through a link: CREATE_NEW opens nothing that is already at a name (another
// run's log, a file or link planted there; Wine counts a Unix link as there,
// dangling or not), and with FILE_FLAG_OPEN_REPARSE_POINT Windows does not
// create a dangling link's target either. A name taken (ERROR_FILE_EXISTS),
// held (ERROR_SHARING_VIOLATION) or refused (ERROR_ACCESS_DENIED: a file
// pending deletion, a name this user may not open) is passed over for the
// next one, so an earlier run's log of the same second keeps its records.
Result<std::pair<UniqueFile, std::u16string>> create_log_file(const OpenLogCalls& calls, const std::u16string& folder,
                                                               std::int64_t seconds, std::u16string* failed_path) {
    for (int choice = 1;; ++choice) {
        std::u16string path = folder + *utf8_to_utf16(log_file_name_choice(seconds, choice));
        UniqueFile file(calls.create_file(as_wchar(path), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (file) return std::pair{std::move(file), std::move(path)};
        DWORD code = GetLastError();
        bool taken = code == ERROR_FILE_EXISTS || code == ERROR_SHARING_VIOLATION || code == ERROR_ACCESS_DENIED;
        if (!taken || choice == LOG_NAME_CHOICES) {
            if (failed_path) *failed_path = path;
            return fail(os_code_error(code));
        }
    }
}

// Keeps the newest logs of earlier runs. Only a plain file of one name is
// deleted, through a handle that is checked to be that very entry: a link
// among the logs stays, and so does its target. A log that another run still
// writes refuses the deletion and stays; so does any other that cannot be
// deleted, until a later run tries again.
void delete_old_logs(const OpenLogCalls& calls, const std::u16string& folder, const std::u16string& current_name) {
    std::vector<std::u16string> names;
    WIN32_FIND_DATAW found;
    UniqueFind find(FindFirstFileExW(as_wchar(folder + u"" QV_UPDATER_BASE_NAME "-*.log"), FindExInfoBasic, &found,
                                     FindExSearchNameMatch, nullptr, 0));
    if (!find) return;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names.emplace_back(as_char16(found.cFileName, wcslen(found.cFileName)));
    } while (FindNextFileW(find.get(), &found));
    find.reset();
    for (const std::u16string& name : old_logs_to_delete(names, current_name))
        (void)delete_entry_as_itself(folder, name, DeletableEntry::PlainFile, calls.create_file);
}

} // namespace

OpenLogCalls& open_log_calls() {
    static OpenLogCalls calls = [] {
        OpenLogCalls real;
        real.temp_path2 = kernel32_temp_path2();
        return real;
    }();
    return calls;
}

Result<OpenedLog> open_log(std::u16string* failed_path) {
    const OpenLogCalls& calls = open_log_calls();
    ASSIGN_OR_RETURN(const std::u16string folder, temp_folder(calls));
    ASSIGN_OR_RETURN(auto created, create_log_file(calls, folder, unix_seconds_now(), failed_path));
    auto& [file, path] = created;
    delete_old_logs(calls, folder, path.substr(folder.size()));
    ASSIGN_OR_RETURN(Log log, Log::start(std::make_unique<FileSink>(file.release()), local_time_now));
    return OpenedLog{std::move(log), std::move(path)};
}

static_assert(sizeof(SRWLOCK) == sizeof(void*) && sizeof(CONDITION_VARIABLE) == sizeof(void*));

void QueueMutex::lock() { AcquireSRWLockExclusive(reinterpret_cast<SRWLOCK*>(&srw_)); }

void QueueMutex::unlock() { ReleaseSRWLockExclusive(reinterpret_cast<SRWLOCK*>(&srw_)); }

void QueueCondition::wait(std::unique_lock<QueueMutex>& lock) {
    SleepConditionVariableSRW(reinterpret_cast<CONDITION_VARIABLE*>(&cv_),
                              reinterpret_cast<SRWLOCK*>(&lock.mutex()->srw_), INFINITE, 0);
}

void QueueCondition::notify_one() { WakeConditionVariable(reinterpret_cast<CONDITION_VARIABLE*>(&cv_)); }
