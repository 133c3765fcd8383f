// Rebasing a real unins000.dat on disk: what is rewritten, what is logged,
// and that a damaged log is left exactly as it was.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/text.h"
#include "base/win_path.h"
#include "model/crc32.h"
#include "model/filerec/rec_strings.h"
#include "model/header.h"
#include "model/uninstall_log.h"
#include "update/patch_uninstdat.h"
#include "update_test_support.h"

namespace {

using Lines = std::vector<std::string>;

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Extra data of 7 is a nonzero marker: the rebasing test checks that it survives when the strings
// of the record are encoded anew.
FileRec path_record(std::vector<std::u16string> texts) {
    return {FileRecType::Type82, 7, encode_rec_strings(texts)};
}

class PatchUninstdat : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so the template has to be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/qv-patch-XXXXXX";
        dir = mkdtemp(tmpl);
        app = *utf8_to_utf16(dir);
        path8 = dir + "/unins000.dat";
        path = *utf8_to_utf16(path8);
        // Only a string here: no test of this fixture creates the folder, since what matters are
        // the paths inside the records.
        update = join_path(app, u"_");
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::vector<FileRec> records() {
        // One record for each outcome: data without paths, a list with an empty string between two
        // paths to rebase, a path elsewhere, and the update folder itself with nothing after it.
        return {
            {FileRecType::Type10, 0, {1, 2, 3}},
            path_record({update + u"\\Quorvane.exe", u"", update + u"\\resources\\app.asar"}),
            path_record({u"C:\\Elsewhere\\x.dll"}),
            {FileRecType::Type81, 1, encode_rec_strings({update})},
        };
    }
    // The count is passed on its own and has to equal the number of records written with this
    // header; write() takes it from the list.
    Header header(std::uint32_t n, std::int32_t version = HIGHEST_LOG_VERSION) {
        Header h;
        h.id = std::string(LOG_ID);
        h.app_id = "{Quorvane}";
        h.app_name = "Quorvane";
        h.version = version;
        h.num_recs = n;
        return h;
    }
    void write(const std::vector<FileRec>& recs, std::int32_t version = HIGHEST_LOG_VERSION) {
        ASSERT_TRUE(write_uninstall_log(path, header(recs.size(), version), recs));
    }

    std::string dir, path8;
    std::u16string app, path, update;
    CapturedLog log;
};

TEST_F(PatchUninstdat, PathsUnderTheUpdateFolderMoveToTheApplicationFolder) {
    write(records());
    // Read before the patch, because the first log line has to show the header as it was found.
    auto before = read_uninstall_log(path);
    ASSERT_TRUE(before);
    patch_uninstdat(log.log(), path);
    auto read = read_uninstall_log(path);
    ASSERT_TRUE(read) << read.error().text();
    ASSERT_EQ(read->recs.size(), 4u);
    EXPECT_EQ(read->recs[0], records()[0]);
    EXPECT_EQ(*decode_rec_strings(read->recs[1].data),
              (RecStringList{app + u"\\Quorvane.exe", u"", app + u"\\resources\\app.asar"}));
    EXPECT_EQ(read->recs[1].extra_data, 7u);
    EXPECT_EQ(read->recs[2], records()[2]);
    // The path that is the update folder itself becomes the bare application folder, with no
    // separator left at its end.
    EXPECT_EQ(*decode_rec_strings(read->recs[3].data), (RecStringList{app}));
    Lines lines = log.lines();
    // Exactly three lines also means no warning, as at least one path was rebased.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "INFO header: " + header_text(before->header));
    EXPECT_EQ(read->header.num_recs, 4u);
    EXPECT_EQ(lines[1], "INFO num_recs: 4");
    EXPECT_EQ(lines[2], "INFO Updating uninstall file " + path8);
}

// Paths written otherwise than the code path (another case, "/" for "\\")
// are not rebased; the patch says so, names both folders and writes the log
// back with the same records. A log without path records has nothing to say.
TEST_F(PatchUninstdat, SaysSoWhenNoPathRecordLiesUnderTheUpdateFolder) {
    std::u16string upper = update;
    // Only ASCII letters are raised, which is enough to make the path differ: "/tmp/qv-patch-"
    // becomes "/TMP/QV-PATCH-".
    for (char16_t& c : upper) c = (c >= u'a' && c <= u'z') ? char16_t(c - u'a' + u'A') : c;
    const std::u16string slashed = app + u"/_";
    struct Case {
        const char* name;
        std::vector<FileRec> recs;
        bool warned;
    } cases[] = {
        {"another case", {{FileRecType::Type10, 0, {1}}, path_record({upper + u"\\Quorvane.exe", u""})}, true},
        {"forward slashes",
         {path_record({slashed + u"/Quorvane.exe"}), {FileRecType::Type81, 0, encode_rec_strings({slashed})}},
         true},
        {"no path records", {{FileRecType::Type10, 0, {1}}, {FileRecType::Type86, 3, {4, 5}}}, false},
    };
    const std::string warning = "WARN No path record of " + path8 + " lies under the update folder " +
                                utf16_to_utf8_lossy(update) + ": nothing was rebased onto " + dir;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A log of its own for each case, so that the line numbers below start from 0 every time.
        CapturedLog captured;
        write(c.recs);
        patch_uninstdat(captured.log(), path);
        Lines lines = captured.lines();
        // The warning comes after the three usual lines, so it is known only once the records have
        // been gone through.
        ASSERT_EQ(lines.size(), c.warned ? 4u : 3u);
        EXPECT_EQ(lines[2], "INFO Updating uninstall file " + path8);
        if (c.warned) {
            EXPECT_EQ(lines[3], warning);
        }
        auto read = read_uninstall_log(path);
        ASSERT_TRUE(read) << read.error().text();
        EXPECT_EQ(read->recs, c.recs);
    }
}

TEST_F(PatchUninstdat, BadHeaderCrcLeavesTheFileAsItWas) {
    write(records());
    std::string bytes = slurp(path8);
    // Byte 100 lies within the 444 header bytes that the checksum covers, and a single flipped bit
    // always changes a CRC-32.
    bytes[100] ^= 0x01;
    std::ofstream(path8, std::ios::binary | std::ios::trunc) << bytes;
    patch_uninstdat(log.log(), path);
    EXPECT_EQ(log.lines(),
              (Lines{"WARN Failed to patch uninst.dat file", "WARN Header parse error: CRC32 check failed"}));
    EXPECT_EQ(slurp(path8), bytes);
}

TEST_F(PatchUninstdat, UndecodablePathRecordStopsThePatchBeforeAnythingIsWritten) {
    auto recs = records();
    // Placed last, behind records that can be rebased: the unchanged bytes at the end show that no
    // earlier record is written before every one has been decoded.
    recs.push_back({FileRecType::Type81, 0, {0xFD, 0x00}});
    write(recs);
    std::string bytes = slurp(path8);
    patch_uninstdat(log.log(), path);
    Lines lines = log.lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1], "INFO num_recs: 5");
    // This line is logged before the records are decoded, so seeing it does not mean that the file
    // was written.
    EXPECT_EQ(lines[2], "INFO Updating uninstall file " + path8);
    EXPECT_EQ(lines[3], "WARN Failed to patch uninst.dat file");
    EXPECT_EQ(lines[4], "WARN String decode error: Invalid file rec string header");
    EXPECT_EQ(slurp(path8), bytes);
}

TEST_F(PatchUninstdat, MissingLogIsOnlyWarnedAboutAndNotCreated) {
    patch_uninstdat(log.log(), path);
    Lines lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "WARN Failed to patch uninst.dat file");
    // Only the end is compared, where error 2 is ENOENT; the wording before it is left open.
    EXPECT_TRUE(lines[1].starts_with("WARN ") && lines[1].ends_with("(os error 2)")) << lines[1];
    EXPECT_FALSE(std::filesystem::exists(path8));
}

// Inno Setup 6.4 writes 1048, 6.7 writes 1054, 7.x 1055: one layout, rebased
// alike, version, flags and reserved words kept. A newer one is left alone.
TEST_F(PatchUninstdat, LogsOfInnoSetup6Point7And7AreRebasedAndNewerOnesLeftAlone) {
    for (std::int32_t version : {1048, 1054, 1055, 1056}) {
        SCOPED_TRACE(version);
        CapturedLog captured;
        // The writer takes 1056 as well, which write() asserts, so the refusal below comes from
        // reading the log back.
        write(records(), version);
        std::string bytes = slurp(path8);
        patch_uninstdat(captured.log(), path);
        Lines lines = captured.lines();
        if (version > 1055) {
            EXPECT_EQ(lines, (Lines{"WARN Failed to patch uninst.dat file",
                                    "WARN Header parse error: Header version not supported"}));
            EXPECT_EQ(slurp(path8), bytes);
            continue;
        }
        ASSERT_EQ(lines.size(), 3u);
        auto read = read_uninstall_log(path);
        ASSERT_TRUE(read) << read.error().text();
        EXPECT_EQ(read->header.version, version);
        // The last record is enough to show the rebasing; the other ones are compared in the first
        // test.
        EXPECT_EQ(*decode_rec_strings(read->recs[3].data), (RecStringList{app}));
    }
}

// The pass reads the whole log before it reports anything: a log that
// cannot be read gives only the two warnings, however far the pass got.
TEST_F(PatchUninstdat, AHugeRecordCountIsOnlyWarnedAbout) {
    write(records());
    std::string bytes = slurp(path8);
    // The record count sits at byte 324. The checksum at byte 444 is then computed again over the
    // 444 bytes before it; without that the header would be refused, as in
    // BadHeaderCrcLeavesTheFileAsItWas, and no record would be reached.
    store_le32(reinterpret_cast<std::uint8_t*>(&bytes[324]), 0xFFFFFFFF);
    store_le32(reinterpret_cast<std::uint8_t*>(&bytes[444]),
               crc32(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), 444)));
    std::ofstream(path8, std::ios::binary | std::ios::trunc) << bytes;
    // Growing a file with truncate fills it with zeros, so the reader finds bytes after the four
    // real records and cannot stop at the end of the file.
    ASSERT_EQ(truncate(path8.c_str(), 256 << 20), 0) << "a 256 MiB file of zeros after the records";
    patch_uninstdat(log.log(), path);
    EXPECT_EQ(log.lines(), (Lines{"WARN Failed to patch uninst.dat file",
                                  "WARN FileRec parse error: Failed to parse file rec typ"}));
    EXPECT_EQ(std::filesystem::file_size(path8), 256u << 20);
    EXPECT_FALSE(std::filesystem::exists(path8 + ".tmp"));
}

// A full disk says only which field could not be written; the system's own
// reason follows in a third warning. (The process's file size limit stands
// in for the full disk: writes past it fail with EFBIG.)
TEST_F(PatchUninstdat, AWriteErrorGivesTheSystemsReasonInAThirdWarning) {
    auto recs = records();
    for (int i = 0; i < 3000; ++i)
        recs.push_back(path_record({update + u"\\bulk\\file" + *utf8_to_utf16(std::to_string(i)) + u".js", u""}));
    write(recs);
    std::string bytes = slurp(path8);
    // Twice the limit set below. Rebased paths are shorter by the update folder's name, and the
    // new log still has to run past 100000 bytes for the write to fail.
    ASSERT_GT(bytes.size(), 200000u);
    struct rlimit old_limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    struct rlimit limit = old_limit;
    // Only the soft limit is lowered; with the hard one untouched, the old value can be put back
    // without privileges.
    limit.rlim_cur = 100000;
    // By default SIGXFSZ ends the process. Ignoring it turns a write past the limit into an
    // ordinary EFBIG error, so this has to come before the limit is set.
    auto old_handler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    patch_uninstdat(log.log(), path);
    // Put back before the first check on the result: a failed ASSERT leaves the test at once, and
    // the tests after it would run under the limit.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    signal(SIGXFSZ, old_handler);
    Lines lines = log.lines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[1], "INFO num_recs: " + std::to_string(recs.size()));
    EXPECT_EQ(lines[2], "INFO Updating uninstall file " + path8);
    EXPECT_EQ(lines[3], "WARN Failed to patch uninst.dat file");
    // Which field fails depends on where the limit falls, so only the start of the message is
    // fixed.
    EXPECT_TRUE(lines[4].starts_with("WARN FileRec write error: Failed to write file rec ")) << lines[4];
    EXPECT_EQ(lines[5], "WARN " + Error::os(EFBIG, std::strerror(EFBIG)).text());
    // The failed write leaves the old log whole, and no partial ".tmp" file beside it.
    EXPECT_EQ(slurp(path8), bytes);
    EXPECT_FALSE(std::filesystem::exists(path8 + ".tmp"));
}

} // namespace
