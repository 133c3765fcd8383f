// Reading and rewriting logs on disk through the platform's file layer.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "base/text.h"
#include "model/uninstall_log.h"
#include "model_test_bytes.h"

#ifdef _WIN32
#include "win_test_support.h"
#else
#include <cstdlib>
#include <filesystem>
#endif

namespace {

#ifdef _WIN32
class TempDir {
public:
    std::u16string file(const std::u16string& name) const { return dir_ / name; }

private:
    ScopedTempDir dir_;
};

std::optional<Bytes> file_bytes(const std::u16string& path) {
    auto text = read_file(path);
    if (!text) return std::nullopt;
    return Bytes(text->begin(), text->end());
}

bool put_file(const std::u16string& path, const Bytes& b) { return write_file(path, std::string(b.begin(), b.end())); }
#else
class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "qv-model-XXXXXX").string();
        path_ = mkdtemp(tmpl.data());
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    std::u16string file(const std::u16string& name) const {
        return *utf8_to_utf16(path_ + "/" + *utf16_to_utf8(name));
    }

private:
    std::string path_;
};

std::optional<Bytes> file_bytes(const std::u16string& path) {
    std::ifstream in(*utf16_to_utf8(path), std::ios::binary);
    if (!in) return std::nullopt;
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool put_file(const std::u16string& path, const Bytes& b) {
    std::ofstream out(*utf16_to_utf8(path), std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    return static_cast<bool>(out);
}
#endif

Bytes fixture(const std::string& name) {
    std::ifstream in(std::string(QV_TEST_DATA_DIR) + "/unins/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class LogFile : public ::testing::Test {
protected:
    void SetUp() override {
        old_bytes = fixture("a-plain32.unins000.dat");
        auto fresh = parse_uninstall_log(fixture("c-update-fresh.unins000.dat"));
        ASSERT_TRUE(fresh);
        fresh_log = *fresh;
        ASSERT_TRUE(put_file(path, old_bytes));
    }
    void TearDown() override { set_log_write_hook(nullptr); }

    TempDir dir;
    std::u16string path = dir.file(u"unins000.dat");
    Bytes old_bytes;
    UninstallLog fresh_log;
};

TEST_F(LogFile, ReplacesTheOldLogWithTheNewOne) {
    ASSERT_TRUE(write_uninstall_log(path, fresh_log.header, fresh_log.recs));
    EXPECT_EQ(file_bytes(path), fixture("c-update-fresh.unins000.dat"));
    EXPECT_FALSE(file_bytes(uninstall_log_temp_path(path))) << "no temporary file is left";
    auto back = read_uninstall_log(path);
    ASSERT_TRUE(back) << back.error().text();
    EXPECT_EQ(back->header, fresh_log.header);
    EXPECT_EQ(back->recs, fresh_log.recs);
}

TEST_F(LogFile, WritesALogWhereThereWasNone) {
    std::u16string other = dir.file(u"new.dat");
    ASSERT_TRUE(write_uninstall_log(other, fresh_log.header, fresh_log.recs));
    EXPECT_EQ(file_bytes(other), fixture("c-update-fresh.unins000.dat"));
}

TEST_F(LogFile, AFailureBetweenStepsKeepsTheOldLogAndRemovesTheTemporaryFile) {
    for (auto step : {LogWriteStep::TempCreated, LogWriteStep::ContentWritten, LogWriteStep::Flushed,
                      LogWriteStep::Closed}) {
        static LogWriteStep failing;
        failing = step;
        set_log_write_hook([](LogWriteStep at) { return at == failing ? LogWriteFault::Fail : LogWriteFault::None; });
        auto r = write_uninstall_log(path, fresh_log.header, fresh_log.recs);
        ASSERT_FALSE(r) << int(step);
        EXPECT_EQ(r.error(), Error::other("Injected failure"));
        EXPECT_EQ(file_bytes(path), old_bytes) << int(step);
        EXPECT_FALSE(file_bytes(uninstall_log_temp_path(path))) << int(step);
    }
}

TEST_F(LogFile, AProcessKilledAtAnyStepLeavesAValidLog) {
    for (auto step : {LogWriteStep::TempCreated, LogWriteStep::ContentWritten, LogWriteStep::Flushed,
                      LogWriteStep::Closed}) {
        static LogWriteStep dying;
        dying = step;
        set_log_write_hook([](LogWriteStep at) { return at == dying ? LogWriteFault::Abandon : LogWriteFault::None; });
        EXPECT_FALSE(write_uninstall_log(path, fresh_log.header, fresh_log.recs));
        EXPECT_EQ(file_bytes(path), old_bytes) << int(step);
        ASSERT_TRUE(read_uninstall_log(path)) << int(step);
    }
    // The next run writes over the abandoned temporary file.
    set_log_write_hook(nullptr);
    ASSERT_TRUE(write_uninstall_log(path, fresh_log.header, fresh_log.recs));
    EXPECT_EQ(file_bytes(path), fixture("c-update-fresh.unins000.dat"));
    EXPECT_FALSE(file_bytes(uninstall_log_temp_path(path)));
}

TEST_F(LogFile, SystemErrorsComeThroughUnchanged) {
    auto missing = read_uninstall_log(dir.file(u"missing.dat"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind(), ErrorKind::Os);
    EXPECT_EQ(missing.error().os_code(), 2u);  // ERROR_FILE_NOT_FOUND and ENOENT alike
    auto no_folder = write_uninstall_log(dir.file(u"no\\such") + u"/unins000.dat", fresh_log.header, fresh_log.recs);
    ASSERT_FALSE(no_folder);
    EXPECT_EQ(no_folder.error().kind(), ErrorKind::Os);
}

TEST_F(LogFile, DamagedFilesOnDiskFailLikeDamagedBytes) {
    ASSERT_TRUE(put_file(path, Bytes(old_bytes.begin(), old_bytes.begin() + 1000)));
    EXPECT_EQ(read_uninstall_log(path).error(), Error::file_rec_parse("Failed to parse file rec typ"));
    ASSERT_TRUE(put_file(path, Bytes(old_bytes.begin(), old_bytes.begin() + 400)));
    EXPECT_EQ(read_uninstall_log(path).error(), Error::header_parse("Failed to read header to buffer"));
}

#ifdef _WIN32
TEST_F(LogFile, AReaderSharingDeleteAccessDoesNotStopTheReplace) {
    HANDLE reader = CreateFileW(wide(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    auto r = write_uninstall_log(path, fresh_log.header, fresh_log.recs);
    EXPECT_TRUE(r) << (r ? "" : r.error().text());
    EXPECT_EQ(file_bytes(path), fixture("c-update-fresh.unins000.dat"));
    // The reader goes on reading the log it opened.
    char head[448];
    DWORD got = 0;
    EXPECT_TRUE(ReadFile(reader, head, sizeof head, &got, nullptr));
    EXPECT_EQ(got, sizeof head);
    EXPECT_EQ(Bytes(head, head + got), Bytes(old_bytes.begin(), old_bytes.begin() + 448));
    CloseHandle(reader);
}

TEST_F(LogFile, AReaderThatRefusesDeleteAccessMakesTheWriteFailCleanly) {
    HANDLE reader = CreateFileW(wide(path), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    auto r = write_uninstall_log(path, fresh_log.header, fresh_log.recs);
    CloseHandle(reader);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), ErrorKind::Os);
    EXPECT_EQ(file_bytes(path), old_bytes);
    EXPECT_FALSE(file_bytes(uninstall_log_temp_path(path)));
}
#endif

} // namespace
