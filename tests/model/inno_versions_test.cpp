// The shipped updater under Wine, as the installer starts it, on a real log of
// Inno Setup 6.4.1 whose version field says 6.7 (1054) or 7.x (1055): the
// layout is the same, so it is rebased and keeps its version. A version
// beyond those (1056) may have another layout: it is left untouched, and the
// update still succeeds.
#include <gtest/gtest.h>

#include <string>

#include "base/text.h"
#include "model/crc32.h"
#include "model/filerec/rebase.h"
#include "model/uninstall_log.h"
#include "win_test_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Where the installer that wrote the fixture had installed it.
const std::u16string APP = u"C:\\Users\\Public\\Programs\\Quorvane";

Bytes with_version(std::string fixture, std::int32_t version) {
    Bytes b(fixture.begin(), fixture.end());
    store_le32(&b[320], static_cast<std::uint32_t>(version));
    store_le32(&b[444], crc32(std::span(b).first(444)));
    return b;
}

TEST(InnoSetupVersions, LogsOf6Point7And7AreRebasedInAWholeUpdateAndNewerOnesLeftAlone) {
    auto fixture = read_file(wine_path(std::string(QV_TEST_DATA_DIR) + "/unins/c-update-fresh.unins000.dat"));
    ASSERT_TRUE(fixture);
    for (std::int32_t version : {1054, 1055, 1056}) {
        SCOPED_TRACE(version);
        remove_tree(APP);
        ASSERT_TRUE(make_dirs(APP + u"\\_\\resources"));
        ASSERT_TRUE(write_file(APP + u"\\Quorvane.exe", "old"));
        ASSERT_TRUE(write_file(APP + u"\\_\\Quorvane.exe", "new"));
        ASSERT_TRUE(write_file(APP + u"\\_\\resources\\app.asar", "new"));
        const Bytes before = with_version(*fixture, version);
        ASSERT_TRUE(write_file(APP + u"\\unins000.dat", std::string(before.begin(), before.end())));

        ScopedTempDir out;
        auto child = ChildProcess::start(quote_argument(wine_path(QV_UPDATER_EXE)) + u" " +
                                             quote_argument(APP + u"\\Quorvane.exe") + u" true",
                                         out / u"out", out / u"err");
        ASSERT_TRUE(child);
        EXPECT_EQ(child->wait(60000), 0u);
        EXPECT_EQ(read_file(APP + u"\\Quorvane.exe"), "new");
        EXPECT_FALSE(exists(APP + u"\\_"));

        auto after = read_file(APP + u"\\unins000.dat");
        ASSERT_TRUE(after);
        const Bytes now(after->begin(), after->end());
        if (version > HIGHEST_LOG_VERSION) {
            EXPECT_TRUE(now == before) << "a newer layout is never rewritten";
            continue;
        }
        auto log = parse_uninstall_log(before);
        ASSERT_TRUE(log) << log.error().text();
        auto rebased = rebase_all(log->recs, APP + u"\\_");
        ASSERT_TRUE(rebased);
        auto expected = serialize_uninstall_log(log->header, *rebased);
        ASSERT_TRUE(expected);
        EXPECT_TRUE(now == *expected) << "rebased, header, flags and extra data carried through";
        EXPECT_EQ(load_le32(&now[320]), static_cast<std::uint32_t>(version));
        EXPECT_TRUE(now != before);
    }
    remove_tree(APP);
}

} // namespace
