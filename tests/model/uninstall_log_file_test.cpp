// Reading and rewriting logs on disk through the platform's file layer.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <iterator>

#include "base/text.h"
#include "model/file_io.h"
#include "model/filerec/rebase.h"
#include "model/log_summary.h"
#include "model/uninstall_log.h"
#include "model_test_bytes.h"

#ifdef _WIN32
#include "base/os_error.h"
#include "model/file_io_win32.h"
#include "win_test_support.h"
#else
#include <unistd.h>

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

// Zeros up to `size`, without writing them (a sparse file where it can be).
bool extend_file(const std::u16string& path, std::uint64_t size) {
    UniqueFile h(CreateFileW(as_wchar(path), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h) return false;
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(size);
    return SetFilePointerEx(h.get(), to, nullptr, FILE_BEGIN) && SetEndOfFile(h.get());
}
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

bool extend_file(const std::u16string& path, std::uint64_t size) {
    return truncate(utf16_to_utf8(path)->c_str(), static_cast<off_t>(size)) == 0;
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

const std::u16string UPDATE_ROOT = u"C:\\Users\\Public\\Programs\\Quorvane\\_";

Bytes with_fixed_crc(Bytes b) {
    store_le32(&b[444], crc32(std::span(b).first(444)));
    return b;
}

TEST_F(LogFile, TheStreamedRewritePutsInPlaceWhatRebasingTheWholeLogWould) {
    for (const char* name : {"a-plain32.unins000.dat", "b-mode64.unins000.dat", "c-update-fresh.unins000.dat"}) {
        SCOPED_TRACE(name);
        Bytes bytes = fixture(name);
        ASSERT_TRUE(put_file(path, bytes));
        auto log = parse_uninstall_log(bytes);
        ASSERT_TRUE(log);
        auto rebased = rebase_all(log->recs, UPDATE_ROOT);
        ASSERT_TRUE(rebased);
        auto expected = serialize_uninstall_log(log->header, *rebased);
        ASSERT_TRUE(expected);

        auto rewrite = rewrite_uninstall_log(path, UPDATE_ROOT);
        ASSERT_TRUE(rewrite) << rewrite.error().text();
        EXPECT_EQ(rewrite->header, log->header);
        ASSERT_TRUE(rewrite->new_log) << rewrite->new_log.error().text();
        EXPECT_EQ(file_bytes(path), bytes) << "nothing replaced before the commit";
        ASSERT_TRUE(rewrite->new_log->commit());
        EXPECT_EQ(file_bytes(path), *expected);
        EXPECT_FALSE(file_bytes(uninstall_log_temp_path(path)));
        // Only the update's log has paths under the root; the others come out
        // byte for byte as they went in.
        EXPECT_EQ(*expected == bytes, std::string(name) != "c-update-fresh.unins000.dat");
    }
}

TEST_F(LogFile, TheFirstErrorIsTheOneOfReadingThenRebasingThenWriting) {
    // An undecodable path record first, so that the rebase fails long before
    // the reading reaches a damaged block near the end.
    std::vector<FileRec> recs = fresh_log.recs;
    recs.insert(recs.begin(), FileRec{FileRecType::Type81, 0, {0xFD, 0x00}});
    Header header = fresh_log.header;
    header.num_recs = static_cast<std::uint32_t>(recs.size());
    auto undecodable = serialize_uninstall_log(header, recs);
    ASSERT_TRUE(undecodable);
    Bytes damaged_end = *undecodable;
    damaged_end.back() ^= 0x40;
    Bytes bad_header = *undecodable;
    bad_header[70] ^= 1;
    Bytes newer = with_fixed_crc(*undecodable);
    store_le32(&newer[320], 1056);
    newer = with_fixed_crc(newer);
    struct Case {
        const char* name;
        Bytes bytes;
        std::optional<Error> read_error;  // else the rebase's
    } cases[] = {
        {"undecodable path record", *undecodable, std::nullopt},
        {"and a damaged block after it", damaged_end, parse_uninstall_log(damaged_end).error()},
        {"a damaged header", bad_header, Error::header_parse("CRC32 check failed")},
        {"a newer layout", newer, Error::header_parse("Header version not supported")},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(put_file(path, c.bytes));
        {
            auto rewrite = rewrite_uninstall_log(path, UPDATE_ROOT);
            if (c.read_error) {
                ASSERT_FALSE(rewrite);
                EXPECT_EQ(rewrite.error(), *c.read_error);
            } else {
                ASSERT_TRUE(rewrite);
                ASSERT_FALSE(rewrite->new_log);
                EXPECT_EQ(rewrite->new_log.error(), Error::string_decode("Invalid file rec string header"));
            }
        }
        EXPECT_EQ(file_bytes(path), c.bytes);
        EXPECT_FALSE(file_bytes(uninstall_log_temp_path(path))) << "the temporary file goes with the failure";
    }
    EXPECT_EQ(cases[1].read_error->kind(), ErrorKind::FileRecParse);
}

TEST_F(LogFile, AHugeRecordCountInA256MiBFileIsAReadErrorOnly) {
    // The header claims four billion records; the file is 256 MiB, zeros after
    // the real records, as a damaged or hostile file may be.
    Bytes bytes = fixture("c-update-fresh.unins000.dat");
    store_le32(&bytes[324], 0xFFFFFFFF);
    bytes = with_fixed_crc(bytes);
    ASSERT_TRUE(put_file(path, bytes));
    ASSERT_TRUE(extend_file(path, 256ull << 20));
    const Error expected = Error::file_rec_parse("Failed to parse file rec typ");
    auto rewrite = rewrite_uninstall_log(path, UPDATE_ROOT);
    ASSERT_FALSE(rewrite);
    EXPECT_EQ(rewrite.error(), expected);
    EXPECT_EQ(summarize_uninstall_log(path).error(), expected);
    EXPECT_EQ(read_uninstall_log(path).error(), expected);
    EXPECT_FALSE(file_bytes(uninstall_log_temp_path(path)));
    // Untouched: the same bytes at the start, and still 256 MiB long.
    auto file = NativeFile::open_for_reading(path);
    ASSERT_TRUE(file);
    Bytes head(bytes.size());
    BufferedReader reader(*file);
    ASSERT_TRUE(reader.read_exact(head));
    EXPECT_EQ(head, bytes);
    ASSERT_TRUE(file->seek((256ull << 20) - 1));
    std::uint8_t tail[2];
    EXPECT_EQ(file->read_some(tail).value_or(0), 1u);
}

// Links made for a test in a scratch folder of its own, removed as links when
// dropped: real Unix links under Wine, the native system's otherwise.
class PlantedLinks {
public:
    void add(const std::u16string& link, const std::u16string& target, bool hard = false) {
#ifdef _WIN32
        links_.add(link, target, hard ? UnixLinks::Hard : UnixLinks::Symbolic);
#else
        const std::filesystem::path at = *utf16_to_utf8(link), to = *utf16_to_utf8(target);
        if (hard) std::filesystem::create_hard_link(to, at);
        else std::filesystem::create_symlink(to, at);
        planted_.push_back(at);
#endif
    }
    bool plant() {
#ifdef _WIN32
        return links_.plant();
#else
        return true;
#endif
    }
#ifndef _WIN32
    ~PlantedLinks() {
        for (const auto& at : planted_) std::filesystem::remove(at);
    }
#endif

private:
#ifdef _WIN32
    UnixLinks links_;
#else
    std::vector<std::filesystem::path> planted_;
#endif
};

bool make_folder(const std::u16string& path) {
#ifdef _WIN32
    return make_dirs(path);
#else
    return std::filesystem::create_directory(*utf16_to_utf8(path));
#endif
}

// Whether anything is at `path`, a link itself rather than its target where
// the system can tell (under Wine a Unix link to a file shows as its target).
bool entry_there(const std::u16string& path) {
#ifdef _WIN32
    return exists(path);
#else
    std::error_code error;
    return std::filesystem::symlink_status(*utf16_to_utf8(path), error).type() != std::filesystem::file_type::not_found;
#endif
}

// Whatever a killed run left at the temporary file's name, or what it was
// replaced with, is never written through: a file or a link goes first, as
// the file or link it is, its target untouched; what cannot go so (a folder;
// under Wine a Unix link, which Windows calls follow) stays, and the next
// temporary name is taken. The new log is in place either way.
TEST_F(LogFile, WhatIsAtTheTemporaryNameIsNeverWrittenThrough) {
#ifdef _WIN32
    constexpr bool links_stay = true;  // Unix links under Wine
#else
    constexpr bool links_stay = false;
#endif
    enum What { LeftoverFile, LinkToFile, DanglingLink, HardLink, Folder, FolderAtEveryName };
    struct Case {
        const char* name;
        What what;
        bool written;
        // Whether what was at the first temporary name is there afterwards
        // (a dangling Unix link cannot be seen from Windows at all).
        std::optional<bool> stays;
    } cases[] = {
        {"a leftover file", LeftoverFile, true, false},
        {"a link to a file", LinkToFile, true, links_stay},
        {"a dangling link", DanglingLink, true, links_stay ? std::nullopt : std::optional<bool>(false)},
        {"a hard link", HardLink, true, false},
        {"a folder", Folder, true, true},
        {"a folder at every name", FolderAtEveryName, false, true},
    };
    const Bytes new_bytes = fixture("c-update-fresh.unins000.dat");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir outside;
        const std::u16string mine = outside.file(u"mine.txt"), hard = outside.file(u"hard.txt"),
                             missing = outside.file(u"missing.txt");
        ASSERT_TRUE(put_file(mine, Bytes{'m', 'i', 'n', 'e'}));
        ASSERT_TRUE(put_file(hard, Bytes{'h', 'a', 'r', 'd'}));
        TempDir app;
        const std::u16string log = app.file(u"unins000.dat"), temp = uninstall_log_temp_path(log);
        ASSERT_TRUE(put_file(log, old_bytes));
        PlantedLinks links;
        switch (c.what) {
        case LeftoverFile: ASSERT_TRUE(put_file(temp, Bytes(5000, 'x'))); break;
        case LinkToFile: links.add(temp, mine); break;
        case DanglingLink: links.add(temp, missing); break;
        case HardLink: links.add(temp, hard, true); break;
        case Folder: ASSERT_TRUE(make_folder(temp)); break;
        case FolderAtEveryName:
            for (int choice = 1; choice <= UNINSTALL_LOG_TEMP_CHOICES; ++choice)
                ASSERT_TRUE(make_folder(uninstall_log_temp_path(log, choice)));
            break;
        }
        ASSERT_TRUE(links.plant());

        auto r = write_uninstall_log(log, fresh_log.header, fresh_log.recs);
        EXPECT_EQ(r.has_value(), c.written) << (r ? "" : r.error().text());
        EXPECT_EQ(file_bytes(log), c.written ? new_bytes : old_bytes);
        EXPECT_EQ(file_bytes(mine), (Bytes{'m', 'i', 'n', 'e'}));
        EXPECT_EQ(file_bytes(hard), (Bytes{'h', 'a', 'r', 'd'}));
        EXPECT_FALSE(file_bytes(missing));
        if (c.stays) {
            EXPECT_EQ(entry_there(temp), *c.stays);
        }
        // No temporary file is left behind.
        for (int choice = 2; c.what != FolderAtEveryName && choice <= UNINSTALL_LOG_TEMP_CHOICES; ++choice)
            EXPECT_FALSE(entry_there(uninstall_log_temp_path(log, choice))) << choice;
    }
}

#ifdef _WIN32
TEST_F(LogFile, AReaderSharingDeleteAccessDoesNotStopTheReplace) {
    UniqueFile reader(CreateFileW(as_wchar(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(reader);
    auto r = write_uninstall_log(path, fresh_log.header, fresh_log.recs);
    EXPECT_TRUE(r) << (r ? "" : r.error().text());
    EXPECT_EQ(file_bytes(path), fixture("c-update-fresh.unins000.dat"));
    // The reader goes on reading the log it opened.
    char head[448];
    DWORD got = 0;
    EXPECT_TRUE(ReadFile(reader.get(), head, sizeof head, &got, nullptr));
    EXPECT_EQ(got, sizeof head);
    EXPECT_EQ(Bytes(head, head + got), Bytes(old_bytes.begin(), old_bytes.begin() + 448));
}

TEST_F(LogFile, AReaderThatRefusesDeleteAccessMakesTheWriteFailCleanly) {
    UniqueFile reader(CreateFileW(as_wchar(path), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(reader);
    auto r = write_uninstall_log(path, fresh_log.header, fresh_log.recs);
    reader.reset();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), ErrorKind::Os);
    EXPECT_EQ(file_bytes(path), old_bytes);
    EXPECT_FALSE(file_bytes(uninstall_log_temp_path(path)));
}

// Stand-ins for the calls under replace_file. The first rename is refused as
// for a log that another program holds open, so ReplaceFileW is tried; it
// then fails as Windows can after it has already moved the old log away.
struct ReplaceStandIns {
    static inline DWORD replace_code = 0;
    static inline bool renames_refused = false;
    static inline int renames = 0;

    static BOOL WINAPI move_file_ex(LPCWSTR from, LPCWSTR to, DWORD flags) {
        if (renames++ == 0 || renames_refused) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        return MoveFileExW(from, to, flags);
    }
    static BOOL WINAPI replace_file(LPCWSTR replaced, LPCWSTR, LPCWSTR, DWORD, LPVOID, LPVOID) {
        if (replace_code == ERROR_UNABLE_TO_MOVE_REPLACEMENT) DeleteFileW(replaced);
        if (replace_code == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2)
            MoveFileW(replaced, (std::wstring(replaced) + L".~old").c_str());
        SetLastError(replace_code);
        return FALSE;
    }
};

TEST_F(LogFile, AReplaceThatFailsAfterTheOldLogIsGoneStillLeavesALog) {
    const LogFileCalls real = log_file_calls();
    const Bytes new_bytes = fixture("c-update-fresh.unins000.dat");
    const std::u16string temp = uninstall_log_temp_path(path);
    struct Case {
        const char* name;
        DWORD code;
        bool renames_refused;
        bool written;
        std::optional<Bytes> log, temp;  // afterwards
    } cases[] = {
        {"old log deleted, new one moved in", ERROR_UNABLE_TO_MOVE_REPLACEMENT, false, true, new_bytes, std::nullopt},
        {"old log renamed, new one moved in", ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, false, true, new_bytes, std::nullopt},
        {"old log deleted, no rename possible", ERROR_UNABLE_TO_MOVE_REPLACEMENT, true, false, std::nullopt, new_bytes},
        {"old log renamed, no rename possible", ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, true, false, std::nullopt,
         new_bytes},
        {"old log kept", ERROR_UNABLE_TO_REMOVE_REPLACED, false, false, old_bytes, std::nullopt},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(put_file(path, old_bytes));
        DeleteFileW(as_wchar(path + u".~old"));
        ReplaceStandIns::replace_code = c.code;
        ReplaceStandIns::renames_refused = c.renames_refused;
        ReplaceStandIns::renames = 0;
        log_file_calls().move_file = ReplaceStandIns::move_file_ex;
        log_file_calls().replace_file = ReplaceStandIns::replace_file;
        auto r = write_uninstall_log(path, fresh_log.header, fresh_log.recs);
        log_file_calls() = real;
        EXPECT_EQ(r.has_value(), c.written) << (r ? "" : r.error().text());
        if (!r) {
            EXPECT_EQ(r.error(), os_code_error(c.code));
        }
        EXPECT_EQ(file_bytes(path), c.log);
        EXPECT_EQ(file_bytes(temp), c.temp);
        if (c.temp) {
            EXPECT_TRUE(parse_uninstall_log(*c.temp)) << "the new log is whole under the temporary name";
        }
        DeleteFileW(as_wchar(temp));
    }
    DeleteFileW(as_wchar(path + u".~old"));
}
// Stand-ins for the renames of replace_file: the first is refused with
// `code`, as for a log that another program holds open; ReplaceFileW, the
// system's own, is counted.
struct RefusedRename {
    static inline DWORD code = 0;
    static inline int renames = 0, replaces = 0;

    static BOOL WINAPI move_file(LPCWSTR from, LPCWSTR to, DWORD flags) {
        if (renames++ == 0) {
            SetLastError(code);
            return FALSE;
        }
        return MoveFileExW(from, to, flags);
    }
    static BOOL WINAPI replace_file(LPCWSTR replaced, LPCWSTR replacement, LPCWSTR backup, DWORD flags,
                                    LPVOID exclude, LPVOID reserved) {
        ++replaces;
        return ReplaceFileW(replaced, replacement, backup, flags, exclude, reserved);
    }
};

// Access denied and a sharing violation are what a rename meets when another
// program holds the log open; ReplaceFileW then puts the new log in place.
// Any other refusal is the end of it, with the old log kept.
TEST_F(LogFile, ARenameRefusedForAnOpenLogFallsBackToReplaceFileW) {
    const LogFileCalls real = log_file_calls();
    const Bytes new_bytes = fixture("c-update-fresh.unins000.dat");
    struct Case {
        DWORD code;
        bool replaced;
    } cases[] = {{ERROR_ACCESS_DENIED, true}, {ERROR_SHARING_VIOLATION, true}, {ERROR_WRITE_PROTECT, false}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.code);
        ASSERT_TRUE(put_file(path, old_bytes));
        RefusedRename::code = c.code;
        RefusedRename::renames = RefusedRename::replaces = 0;
        log_file_calls().move_file = RefusedRename::move_file;
        log_file_calls().replace_file = RefusedRename::replace_file;
        auto r = write_uninstall_log(path, fresh_log.header, fresh_log.recs);
        log_file_calls() = real;
        EXPECT_EQ(r.has_value(), c.replaced) << (r ? "" : r.error().text());
        EXPECT_EQ(RefusedRename::replaces, c.replaced ? 1 : 0);
        EXPECT_EQ(file_bytes(path), c.replaced ? new_bytes : old_bytes);
        if (!c.replaced) {
            EXPECT_EQ(r.error(), os_code_error(c.code));
        }
        EXPECT_FALSE(file_bytes(uninstall_log_temp_path(path)));
    }
}

// Wine takes paths past MAX_PATH in any form, so only the calls themselves
// show what Windows would refuse in a deep application folder: every path of
// the log and of its temporary file reaches the system in the extended-length
// form, on success and when the new log is dropped.
struct RecordingCalls {
    static inline std::vector<std::u16string> paths;
    static void record(LPCWSTR path) { paths.emplace_back(reinterpret_cast<const char16_t*>(path)); }

    static HANDLE WINAPI create_file(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                     DWORD disposition, DWORD flags, HANDLE templ) {
        record(path);
        return CreateFileW(path, access, share, security, disposition, flags, templ);
    }
    static BOOL WINAPI move_file(LPCWSTR from, LPCWSTR to, DWORD flags) {
        record(from);
        record(to);
        return MoveFileExW(from, to, flags);
    }
    static BOOL WINAPI replace_file(LPCWSTR replaced, LPCWSTR replacement, LPCWSTR backup, DWORD flags,
                                    LPVOID exclude, LPVOID reserved) {
        record(replaced);
        record(replacement);
        return ReplaceFileW(replaced, replacement, backup, flags, exclude, reserved);
    }
    static BOOL WINAPI delete_file(LPCWSTR path) {
        record(path);
        return DeleteFileW(path);
    }
};

TEST_F(LogFile, TheLogAndItsTemporaryFileReachTheSystemInTheExtendedLengthForm) {
    const LogFileCalls real = log_file_calls();
    log_file_calls() = {RecordingCalls::create_file, RecordingCalls::move_file, RecordingCalls::replace_file,
                        RecordingCalls::delete_file};
    RecordingCalls::paths.clear();
    auto rewrite = rewrite_uninstall_log(path, UPDATE_ROOT);
    bool committed = rewrite && rewrite->new_log && rewrite->new_log->commit();
    set_log_write_hook(
        [](LogWriteStep at) { return at == LogWriteStep::Flushed ? LogWriteFault::Fail : LogWriteFault::None; });
    auto dropped = write_uninstall_log(path, fresh_log.header, fresh_log.recs);
    set_log_write_hook(nullptr);
    auto summary = summarize_uninstall_log(path);
    log_file_calls() = real;
    ASSERT_TRUE(committed);
    ASSERT_FALSE(dropped);
    ASSERT_TRUE(summary) << summary.error().text();

    const std::u16string log = u"\\\\?\\" + path, temp = log + u".tmp";
    std::vector<std::u16string> expected = {
        log, temp, temp, log,  // the rewrite: read, create the new log, put it in place
        temp, temp,            // the dropped write: created, removed
        log,                   // the summary
    };
    EXPECT_EQ(RecordingCalls::paths, expected);
    EXPECT_FALSE(file_bytes(uninstall_log_temp_path(path)));
}
// The calls under the new log in the order they reach the system, each with
// the path it is about (a flush with the path of the file created with its
// handle).
struct OrderedCalls {
    static inline std::vector<std::string> calls;
    static inline std::map<HANDLE, std::u16string> opened;
    static std::string text_of(LPCWSTR path) { return utf16_to_utf8_lossy(reinterpret_cast<const char16_t*>(path)); }

    static HANDLE WINAPI create_file(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                     DWORD disposition, DWORD flags, HANDLE templ) {
        HANDLE h = CreateFileW(path, access, share, security, disposition, flags, templ);
        calls.push_back("open " + text_of(path));
        if (h != INVALID_HANDLE_VALUE) opened[h] = reinterpret_cast<const char16_t*>(path);
        return h;
    }
    static BOOL WINAPI flush_file(HANDLE h) {
        calls.push_back("flush " + utf16_to_utf8_lossy(opened[h]));
        return FlushFileBuffers(h);
    }
    static BOOL WINAPI move_file(LPCWSTR from, LPCWSTR to, DWORD flags) {
        calls.push_back("rename " + text_of(from) + " to " + text_of(to));
        return MoveFileExW(from, to, flags);
    }
};

// After a power cut the log must be the old one or the whole new one: the new
// log reaches the disk under its temporary name before it takes the log's.
TEST_F(LogFile, TheNewLogIsFlushedToTheDiskBeforeItIsRenamedOverTheOldOne) {
    const LogFileCalls real = log_file_calls();
    log_file_calls().create_file = OrderedCalls::create_file;
    log_file_calls().flush_file = OrderedCalls::flush_file;
    log_file_calls().move_file = OrderedCalls::move_file;
    OrderedCalls::calls.clear();
    OrderedCalls::opened.clear();
    auto r = write_uninstall_log(path, fresh_log.header, fresh_log.recs);
    log_file_calls() = real;
    ASSERT_TRUE(r) << r.error().text();
    const std::string log = "\\\\?\\" + utf16_to_utf8_lossy(path), temp = log + ".tmp";
    EXPECT_EQ(OrderedCalls::calls,
              (std::vector<std::string>{"open " + temp, "flush " + temp, "rename " + temp + " to " + log}));
    EXPECT_EQ(file_bytes(path), fixture("c-update-fresh.unins000.dat"));
}
#endif

} // namespace
