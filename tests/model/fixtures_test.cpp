// The real logs written by Inno Setup 6.4.1: outside truth for the whole model.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "model/filerec/rebase.h"
#include "model/filerec/rec_strings.h"
#include "model/uninstall_log.h"

namespace {

// A file that does not open is reported here, but the caller still goes on with an empty vector,
// so the later parse fails as well.
std::vector<std::uint8_t> fixture(const std::string& name) {
    std::ifstream in(std::string(QV_TEST_DATA_DIR) + "/unins/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const char* const FIXTURES[] = {"a-plain32.unins000.dat", "b-mode64.unins000.dat", "c-update-fresh.unins000.dat"};

TEST(Fixtures, ReadThenWriteIsByteIdentical) {
    for (const char* name : FIXTURES) {
        auto bytes = fixture(name);
        auto log = parse_uninstall_log(bytes);
        ASSERT_TRUE(log) << name << ": " << log.error().text();
        EXPECT_EQ(log->recs.size(), log->header.num_recs) << name;
        EXPECT_EQ(log->header.end_offset, bytes.size()) << name;
        auto written = serialize_uninstall_log(log->header, log->recs);
        ASSERT_TRUE(written) << name;
        // Compared inside EXPECT_TRUE so that a mismatch prints the name and not thousands of
        // bytes.
        EXPECT_TRUE(*written == bytes) << name;
    }
}

TEST(Fixtures, HeadersReadAsInstalled) {
    auto a = parse_uninstall_log(fixture("a-plain32.unins000.dat"));
    auto b = parse_uninstall_log(fixture("b-mode64.unins000.dat"));
    auto c = parse_uninstall_log(fixture("c-update-fresh.unins000.dat"));
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->header.id, LOG_ID);
    EXPECT_EQ(b->header.id, LOG_ID_64);
    EXPECT_EQ(c->header.id, LOG_ID);
    EXPECT_EQ(a->header.num_recs, 31u);
    EXPECT_EQ(b->header.num_recs, 31u);
    EXPECT_EQ(c->header.num_recs, 34u);
    for (auto* h : {&a->header, &b->header, &c->header}) EXPECT_EQ(h->version, 1048);
}

// Joins the strings of the path records in log order, empty ones included. Two lists can then be
// compared index by index, provided that they have the same length.
std::vector<std::u16string> path_strings(const std::vector<FileRec>& recs) {
    std::vector<std::u16string> all;
    for (const auto& rec : recs) {
        if (!is_path_record(rec.typ)) continue;
        auto strings = decode_rec_strings(rec.data);
        EXPECT_TRUE(strings);
        if (strings) all.insert(all.end(), strings->begin(), strings->end());
    }
    return all;
}

TEST(Fixtures, RebasingTheUpdateFolderMovesEveryPathAndNothingElse) {
    const std::u16string app = u"C:\\Users\\Public\\Programs\\Quorvane";
    auto log = parse_uninstall_log(fixture("c-update-fresh.unins000.dat"));
    ASSERT_TRUE(log);
    auto before = path_strings(log->recs);
    std::size_t under_update = 0;
    // The closing backslash leaves out the entry of the update folder itself, so this counts what
    // lies below it.
    for (const auto& s : before) under_update += s.starts_with(app + u"\\_\\");
    EXPECT_EQ(under_update, 13u);

    auto rebased = rebase_all(log->recs, app + u"\\_");
    ASSERT_TRUE(rebased) << rebased.error().text();
    ASSERT_EQ(rebased->size(), log->recs.size());
    auto after = path_strings(*rebased);
    // Must stop the test on a difference: the loop below uses one index for both lists, and a lost
    // entry would shift the pairs or run past the end.
    ASSERT_EQ(after.size(), before.size()) << "empty entries must survive the rewrite";
    // The update folder's own entry becomes the application folder.
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after[i].find(u"\\_\\"), std::u16string::npos);
        if (before[i].starts_with(app + u"\\_")) {
            // The two characters dropped after the application path are the backslash and the
            // underscore. An entry for app\_\resources becomes app\resources, and app\_ becomes
            // app.
            EXPECT_EQ(after[i], app + before[i].substr(app.size() + 2));
        } else {
            EXPECT_EQ(after[i], before[i]);
        }
    }
    for (std::size_t i = 0; i < log->recs.size(); ++i) {
        const FileRec& was = log->recs[i];
        const FileRec& now = (*rebased)[i];
        EXPECT_EQ(now.typ, was.typ);
        EXPECT_EQ(now.extra_data, was.extra_data);
        // Path records are checked through their strings above, since their bytes may change. The
        // other records must keep their data byte for byte.
        if (!is_path_record(was.typ)) {
            EXPECT_EQ(now.data, was.data) << "record " << i;
        }
    }

    auto written = serialize_uninstall_log(log->header, *rebased);
    ASSERT_TRUE(written);
    auto reread = parse_uninstall_log(*written);
    ASSERT_TRUE(reread) << reread.error().text();
    // Rebasing shortens paths, so the end offset and the crc are computed anew when the log is
    // written. Taking these two from the reread header lets one comparison cover all the other
    // header fields. The end offset is then checked against the real size, and the crc has already
    // been checked by the parser.
    Header expected = log->header;
    expected.end_offset = reread->header.end_offset;
    expected.crc = reread->header.crc;
    EXPECT_EQ(reread->header, expected);
    EXPECT_EQ(reread->header.end_offset, written->size());
    EXPECT_EQ(reread->recs, *rebased);
}

} // namespace
