#include <windows.h>

#include <utility>
#include <vector>

#include "base/log.h"
#include "base/log_files.h"
#include "base/log_queue_lock.h"
#include "base/os_error.h"
#include "base/product.h"
#include "base/system_time.h"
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

Result<std::u16string> temp_folder() {
    std::vector<wchar_t> buffer(512);
    for (;;) {
        DWORD n = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
        if (n == 0) return fail(last_os_error());
        if (n < buffer.size()) return std::u16string(u16(buffer.data(), n));
        buffer.resize(n + 1);  // n is the size needed, terminating NUL included
    }
}

} // namespace

namespace {

// Another run's log that is still being written refuses a second writer (it
// is shared for reading only), so it is never emptied: this run takes the
// next name of its second instead. A log whose run has ended is overwritten.
Result<std::pair<UniqueFile, std::u16string>> create_log_file(const std::u16string& folder, std::int64_t seconds,
                                                               std::u16string* failed_path) {
    for (int choice = 1;; ++choice) {
        std::u16string path = folder + *utf8_to_utf16(log_file_name_choice(seconds, choice));
        UniqueFile file(CreateFileW(wide(path), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file) return std::pair{std::move(file), std::move(path)};
        DWORD code = GetLastError();
        bool taken = code == ERROR_SHARING_VIOLATION || code == ERROR_ACCESS_DENIED;
        if (!taken || choice == LOG_NAME_CHOICES) {
            if (failed_path) *failed_path = path;
            return fail(os_error(code));
        }
    }
}

// Keeps the newest logs of earlier runs. A log that another run still writes
// refuses the deletion and stays; so does any other that cannot be deleted,
// until a later run tries again.
void delete_old_logs(const std::u16string& folder, const std::u16string& current_name) {
    std::vector<std::u16string> names;
    WIN32_FIND_DATAW found;
    UniqueFind find(FindFirstFileExW(wide(folder + u"" QV_UPDATER_BASE_NAME "-*.log"), FindExInfoBasic, &found,
                                     FindExSearchNameMatch, nullptr, 0));
    if (!find) return;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names.emplace_back(u16(found.cFileName, wcslen(found.cFileName)));
    } while (FindNextFileW(find.get(), &found));
    find.reset();
    for (const std::u16string& name : old_logs_to_delete(names, current_name)) DeleteFileW(wide(folder + name));
}

} // namespace

Result<OpenedLog> open_log(std::u16string* failed_path) {
    auto folder = temp_folder();
    if (!folder) return fail(folder.error());
    auto created = create_log_file(*folder, unix_seconds_now(), failed_path);
    if (!created) return fail(created.error());
    auto& [file, path] = *created;
    delete_old_logs(*folder, path.substr(folder->size()));
    auto log = Log::start(std::make_unique<FileSink>(file.release()), local_time_now);
    if (!log) return fail(log.error());
    return OpenedLog{std::move(*log), std::move(path)};
}

static_assert(sizeof(SRWLOCK) == sizeof(void*) && sizeof(CONDITION_VARIABLE) == sizeof(void*));

void QueueMutex::lock() { AcquireSRWLockExclusive(reinterpret_cast<SRWLOCK*>(&srw_)); }

void QueueMutex::unlock() { ReleaseSRWLockExclusive(reinterpret_cast<SRWLOCK*>(&srw_)); }

void QueueCondition::wait(std::unique_lock<QueueMutex>& lock) {
    SleepConditionVariableSRW(reinterpret_cast<CONDITION_VARIABLE*>(&cv_),
                              reinterpret_cast<SRWLOCK*>(&lock.mutex()->srw_), INFINITE, 0);
}

void QueueCondition::notify_one() { WakeConditionVariable(reinterpret_cast<CONDITION_VARIABLE*>(&cv_)); }
