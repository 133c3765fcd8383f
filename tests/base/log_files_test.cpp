// The names of the runs' log files: the name a run takes when its second's
// is in use, what counts as one of the updater's logs, and which go.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/log_files.h"
#include "base/text.h"

namespace {

std::vector<std::string> u8s(const std::vector<std::u16string>& v) {
    std::vector<std::string> out;
    for (const auto& s : v) out.push_back(utf16_to_utf8_lossy(s));
    return out;
}

TEST(LogFileNames, ChoicesAfterTheFirstCarryTheirNumber) {
    EXPECT_EQ(log_file_name_choice(1555406814, 1), "quorvane-updater-1555406814.log");
    EXPECT_EQ(log_file_name_choice(1555406814, 2), "quorvane-updater-1555406814-2.log");
    EXPECT_EQ(log_file_name_choice(1555406814, 100), "quorvane-updater-1555406814-100.log");
    EXPECT_EQ(log_file_name_choice(-1, 3), "quorvane-updater--1-3.log");
    // Setup takes the longest name of a second for its newest log.
    EXPECT_GT(log_file_name_choice(7, 2).size(), log_file_name_choice(7, 1).size());
}

TEST(LogFileNames, OnlyTheUpdatersOwnNamesAreRecognised) {
    for (std::int64_t seconds : {std::int64_t{0}, std::int64_t{999999999}, std::int64_t{1555406814}, std::int64_t{-5}})
        for (int choice : {1, 2, 17, LOG_NAME_CHOICES}) {
            auto parsed = parse_log_file_name(utf8_to_utf16_lossy(log_file_name_choice(seconds, choice)));
            ASSERT_TRUE(parsed) << seconds << " " << choice;
            EXPECT_EQ(*parsed, (LogFileName{seconds, choice}));
        }
    for (const char* other : {"quorvane-updater-.log", "quorvane-updater-x.log", "quorvane-updater-12.txt",
                              "quorvane-updater-012.log", "quorvane-updater-12-1.log", "quorvane-updater-12-0.log",
                              "quorvane-updater-12-.log", "quorvane-updater-12-2-3.log", "quorvane-updater--0.log",
                              "quorvane-updater-12-101.log", "quorvane-updater-1234567890123456789.log",
                              "Quorvane-updater-12.log", "quorvane-updater-12.log.bak", "my-quorvane-updater-12.log",
                              "quorvane-updater-+12.log"})
        EXPECT_FALSE(parse_log_file_name(utf8_to_utf16_lossy(other))) << other;
}

TEST(LogFileNames, TheNewestTenStayWithTheCurrentAmongThem) {
    std::vector<std::u16string> twelve;
    for (int s = 101; s <= 112; ++s)
        twelve.push_back(utf8_to_utf16_lossy("quorvane-updater-" + std::to_string(s) + ".log"));
    // Listed in any order; the current is the newest.
    std::vector<std::u16string> listed = twelve;
    std::reverse(listed.begin(), listed.end());
    std::rotate(listed.begin(), listed.begin() + 5, listed.end());
    listed.push_back(u"quorvane-updater-113.log");
    listed.push_back(u"quorvane-updater-1.txt");
    listed.push_back(u"quorvane-updater-notes.log");
    auto gone = old_logs_to_delete(listed, u"quorvane-updater-113.log");
    std::sort(gone.begin(), gone.end());
    EXPECT_EQ(u8s(gone), (std::vector<std::string>{"quorvane-updater-101.log", "quorvane-updater-102.log",
                                                    "quorvane-updater-103.log"}));

    // A clock set back: the current is older than every other, and stays.
    gone = old_logs_to_delete(twelve, u"quorvane-updater-5.log");
    std::sort(gone.begin(), gone.end());
    EXPECT_EQ(u8s(gone), (std::vector<std::string>{"quorvane-updater-101.log", "quorvane-updater-102.log",
                                                    "quorvane-updater-103.log"}));
    gone = old_logs_to_delete(twelve, u"quorvane-updater-101.log");
    EXPECT_EQ(u8s(gone), (std::vector<std::string>{"quorvane-updater-103.log", "quorvane-updater-102.log"}));

    // Within a second the higher choice is the newer; a nine-digit second is older than a ten-digit one.
    gone = old_logs_to_delete({u"quorvane-updater-999999999.log", u"quorvane-updater-1000000000.log",
                               u"quorvane-updater-1000000000-2.log", u"quorvane-updater-1000000000-3.log"},
                              u"quorvane-updater-1000000001.log", 3);
    EXPECT_EQ(u8s(gone),
              (std::vector<std::string>{"quorvane-updater-1000000000.log", "quorvane-updater-999999999.log"}));

    // Fewer than ten: nothing goes.
    EXPECT_TRUE(old_logs_to_delete(std::vector<std::u16string>(twelve.begin(), twelve.begin() + 9),
                                   u"quorvane-updater-200.log")
                    .empty());
}

} // namespace
