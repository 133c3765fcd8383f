#include <windows.h>

#include <vector>

#include "base/log.h"
#include "base/log_queue_lock.h"
#include "base/os_error.h"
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

Result<OpenedLog> open_log(std::u16string* failed_path) {
    auto folder = temp_folder();
    if (!folder) return fail(folder.error());
    auto name = utf8_to_utf16(log_file_name(unix_seconds_now()));
    std::u16string path = *folder + *name;

    HANDLE file = CreateFileW(wide(path), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        Error e = last_os_error();
        if (failed_path) *failed_path = path;
        return fail(e);
    }
    auto log = Log::start(std::make_unique<FileSink>(file), local_time_now);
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
