// An application folder as the installer leaves it before the updater runs,
// on the in-memory file system, and helpers to read its call record.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "update/update_context.h"
#include "update_test_support.h"

using Lines = std::vector<std::string>;

inline std::vector<std::string> only(const std::vector<std::string>& calls, const std::string& verb) {
    std::vector<std::string> out;
    for (const auto& c : calls)
        if (c.starts_with(verb + " ")) out.push_back(c.substr(verb.size() + 1));
    return out;
}

// The renames that moved something out of the update folder C:\App\_ (the
// check that its folders can move renames them there and back).
inline std::vector<std::string> moves_into_place(const std::vector<std::string>& calls) {
    std::vector<std::string> out;
    for (const auto& move : only(calls, "move"))
        if (move.find(" -> C:\\App\\_\\") == std::string::npos) out.push_back(move);
    return out;
}

inline bool has_call(const std::vector<std::string>& calls, const std::string& call) {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// C:\App as the installer leaves it before the updater runs: the old
// version with kept entries, links and names that only look kept, and the new
// version in "_".
inline void add_update_tree(FakeFileSystem& fs) {
    fs.add_folder(u"C:\\App");
    fs.add_file(u"C:\\App\\Quorvane.exe", "old exe");
    fs.add_file(u"C:\\App\\a.dll", "old dll");
    fs.add_file(u"C:\\App\\unins000.dat", "log");
    fs.add_file(u"C:\\App\\unins000.exe", "uninstaller");
    fs.add_file(u"C:\\App\\Unins001.dat", "not the uninstaller's: other case");
    fs.add_folder(u"C:\\App\\tools");
    fs.add_file(u"C:\\App\\tools\\keep.txt");
    fs.add_folder(u"C:\\App\\mytools");
    fs.add_file(u"C:\\App\\mytools\\m.txt");
    fs.add_folder(u"C:\\App\\_");
    fs.add_file(u"C:\\App\\_\\Quorvane.exe", "new exe");
    fs.add_folder(u"C:\\App\\_\\resources");
    fs.add_file(u"C:\\App\\_\\resources\\app.asar", "new asar");
    fs.add_folder(u"C:\\App\\res");
    fs.add_file(u"C:\\App\\res\\x.txt");
    fs.add_file(u"C:\\App\\res\\unins000.dat", "deleted: not at the top");
    fs.add_folder(u"C:\\App\\res\\sub");
    fs.add_file(u"C:\\App\\res\\sub\\deep.txt");
    fs.add_link(u"C:\\App\\res\\dlink", true);
    fs.add_folder(u"C:\\App\\lib");
    fs.add_file(u"C:\\App\\lib\\y.txt");
    fs.add_link(u"C:\\App\\flink", false);
}

class UpdateTree : public ::testing::Test {
protected:
    void SetUp() override { add_update_tree(fs); }

    UpdateContext context() { return {log.log(), hooks, fs}; }

    FakeFileSystem fs;
    CapturedLog log;
    ScriptedRetry retry;
    RetryHooks hooks = retry.hooks();
};
