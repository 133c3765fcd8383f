// Deleting through a handle, against a second process that holds the file.
#include "update/file_handles.h"

#include <gtest/gtest.h>

#include "base/os_error.h"
#include "base/retry.h"
#include "update/update_steps.h"
#include "win_test_support.h"

namespace {

// holder.exe keeping `file` open with `share` until release().
class Holder {
public:
    Holder(const ScopedTempDir& dir, const std::u16string& file, DWORD share)
        : ready_(dir / u"holder.ready"), release_(dir / u"holder.release") {
        auto child = ChildProcess::start(quote_argument(wine_path(QV_HOLDER_EXE)) + u" " + quote_argument(file) + u" " +
                                         utf8_to_utf16_lossy(std::to_string(share)) + u" " + quote_argument(ready_) +
                                         u" " + quote_argument(release_));
        if (child) child_ = std::move(*child);
    }
    // True once the file is open in the holder.
    bool holding() {
        for (int i = 0; i < 1000 && child_.running(); ++i) {
            if (exists(ready_)) return true;
            Sleep(10);
        }
        return exists(ready_);
    }
    // The holder's exit code after it let go (3: it could not open the file).
    std::optional<DWORD> release() {
        write_file(release_, "");
        return child_.wait(10000);
    }

private:
    std::u16string ready_, release_;
    ChildProcess child_;
};

class FileHandles : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(write_file(file_, "content")); }
    ScopedTempDir dir_;
    std::u16string file_ = dir_ / u"held.txt";
};

TEST_F(FileHandles, FileHeldWithoutSharingCannotBeOpened) {
    // (Under Wine a holder that shares everything does not stop this open,
    // although Windows refuses it: only the no-sharing case is portable.)
    Holder holder(dir_, file_, 0);
    ASSERT_TRUE(holder.holding());
    auto h = create_file_handle(file_);
    ASSERT_FALSE(h);
    EXPECT_EQ(h.error(), Error::other("Failed to create file handle: " + raw_os_text(ERROR_SHARING_VIOLATION)));
    EXPECT_EQ(holder.release(), 0u);
}

TEST_F(FileHandles, OnceTheHolderLetsGoTheNextAttemptSucceeds) {
    Holder holder(dir_, file_, 0);
    ASSERT_TRUE(holder.holding());
    std::vector<std::uint32_t> pauses;
    std::optional<DWORD> released;
    RetryHooks hooks{
        .pause =
            [&](std::uint32_t ms) {
                pauses.push_back(ms);
                if (pauses.size() == 2) released = holder.release();
            },
        .prompt = [](const std::string&) { return MessageBoxAnswer::Cancel; },
    };
    auto h = retry_operation(hooks, OPEN_OLD_FILE_STEP, "x", [&](std::uint32_t) { return create_file_handle(file_); });
    ASSERT_TRUE(h) << h.error().text();
    EXPECT_EQ(released, 0u);
    EXPECT_EQ(pauses, (std::vector<std::uint32_t>{50, 200}));
    EXPECT_TRUE(close_file_handle(*h));
}

TEST_F(FileHandles, NobodyElseCanOpenTheFileWhileItsHandleIsHeld) {
    auto h = create_file_handle(file_);
    ASSERT_TRUE(h) << h.error().text();
    Holder holder(dir_, file_, 7);
    EXPECT_FALSE(holder.holding());
    EXPECT_EQ(holder.release(), 3u);
    EXPECT_TRUE(close_file_handle(*h));
}

TEST_F(FileHandles, MarkedFileStaysVisibleUntilItsHandleIsClosed) {
    auto h = create_file_handle(file_);
    ASSERT_TRUE(h) << h.error().text();
    ASSERT_TRUE(mark_file_for_deletion(*h));
    EXPECT_TRUE(exists(file_));
    ASSERT_TRUE(close_file_handle(*h));
    EXPECT_FALSE(exists(file_));
}

// What a failed delete phase relies on: a mark taken back before the handle
// is closed leaves the file where it was, with its content.
TEST_F(FileHandles, ClearedMarkKeepsTheFile) {
    auto h = create_file_handle(file_);
    ASSERT_TRUE(h) << h.error().text();
    ASSERT_TRUE(mark_file_for_deletion(*h));
    auto cleared = unmark_file_for_deletion(*h);
    ASSERT_TRUE(cleared) << cleared.error().text();
    ASSERT_TRUE(close_file_handle(*h));
    EXPECT_EQ(read_file(file_), "content");

    // Without delete access there is no mark to clear either.
    HANDLE read_only = CreateFileW(as_wchar(file_), GENERIC_READ, FILE_SHARE_READ,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(read_only, INVALID_HANDLE_VALUE);
    cleared = unmark_file_for_deletion(read_only);
    ASSERT_FALSE(cleared);
    EXPECT_EQ(cleared.error(), Error::other("Failed to clear the deletion mark: " + raw_os_text(ERROR_ACCESS_DENIED)));
    EXPECT_TRUE(close_file_handle(read_only));
}

TEST_F(FileHandles, ReadOnlyFileIsDeletedToo) {
    const wchar_t* file = as_wchar(file_);
    ASSERT_TRUE(SetFileAttributesW(file, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    // What the system does with a delete-only handle: it refuses the disposition.
    UniqueFile delete_only(CreateFileW(file, DELETE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(delete_only);
    DWORD disposition = TRUE;
    EXPECT_FALSE(
        SetFileInformationByHandle(delete_only.get(), FileDispositionInfo, &disposition, sizeof(disposition)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    delete_only.reset();

    auto h = create_file_handle(file_);
    ASSERT_TRUE(h) << h.error().text();
    auto marked = mark_file_for_deletion(*h);
    ASSERT_TRUE(marked) << marked.error().text();
    EXPECT_TRUE(exists(file_));
    ASSERT_TRUE(close_file_handle(*h));
    EXPECT_FALSE(exists(file_));
}

TEST_F(FileHandles, FailuresCarryTheSystemTextWithItsLineBreak) {
    auto missing = create_file_handle(dir_ / u"missing.txt");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), Error::other("Failed to create file handle: " + raw_os_text(ERROR_FILE_NOT_FOUND)));
    EXPECT_TRUE(missing.error().text().ends_with("\n"));

    // A handle without delete access cannot be marked.
    HANDLE read_only = CreateFileW(as_wchar(file_), GENERIC_READ, FILE_SHARE_READ,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(read_only, INVALID_HANDLE_VALUE);
    auto marked = mark_file_for_deletion(read_only);
    ASSERT_FALSE(marked);
    EXPECT_EQ(marked.error(), Error::other("Failed to mark file for deletion: " + raw_os_text(ERROR_ACCESS_DENIED)));
    EXPECT_TRUE(close_file_handle(read_only));
    EXPECT_TRUE(exists(file_));

    // Nor can a read-only one: the disposition's own refusal is reported,
    // and the file stays as it was, read-only.
    const wchar_t* file = as_wchar(file_);
    ASSERT_TRUE(SetFileAttributesW(file, FILE_ATTRIBUTE_READONLY));
    read_only =
        CreateFileW(file, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(read_only, INVALID_HANDLE_VALUE);
    marked = mark_file_for_deletion(read_only);
    ASSERT_FALSE(marked);
    EXPECT_EQ(marked.error(), Error::other("Failed to mark file for deletion: " + raw_os_text(ERROR_ACCESS_DENIED)));
    EXPECT_TRUE(close_file_handle(read_only));
    EXPECT_TRUE(GetFileAttributesW(file) & FILE_ATTRIBUTE_READONLY);
    ASSERT_TRUE(SetFileAttributesW(file, FILE_ATTRIBUTE_NORMAL));

    auto closed = close_file_handle(reinterpret_cast<RawFileHandle>(0x1234));
    ASSERT_FALSE(closed);
    EXPECT_EQ(closed.error(), Error::other("Failed to close file handle: " + raw_os_text(ERROR_INVALID_HANDLE)));
}

} // namespace
