/*
 * Builds an application folder on disk with an update waiting in its "_" subfolder, and works out
 * what the folder should hold once updated. Layouts list relative folders and files, and build()
 * creates them under a root, writing into each file a tag and its own path, so that the content
 * tells an old, new or kept file apart. make_sample_app() puts these together and adds the
 * uninstall log. expected_updated_tree() makes its map from the same layouts, in the form in which
 * read_tree() reads a folder, so a change to a layout reaches both sides.
 */
#include "sample_app.h"

#include <windows.h>

#include "base/long_path.h"
#include "base/os_error.h"
#include "base/text.h"
#include "base/win_path.h"
#include "model/filerec/rec_strings.h"
#include "model/header.h"
#include "model/uninstall_log.h"
#include "win_test_support.h"

namespace {

// The extended-length form is needed because the deep paths exceed MAX_PATH. Copying unit by unit
// is enough, as wchar_t has 16 bits on Windows.
std::wstring sys(const std::u16string& path) {
    std::u16string p = extended_length_path(path);
    return std::wstring(p.begin(), p.end());
}

// Relative paths of both versions' files.
struct Layout {
    std::vector<std::u16string> folders;  // created first, parents before children
    std::vector<std::u16string> files;
};

// Pads to three digits by adding 1000 and dropping the first digit: 7 becomes "1007", then "007".
// Names are distinct for 0 to 999; 1000 gives "2000" and so "000" again.
std::u16string numbered(const std::u16string& stem, int i, const std::u16string& ext) {
    std::u16string n = *utf8_to_utf16(std::to_string(1000 + i).substr(1));
    return stem + n + ext;
}

std::u16string deep_folder() {
    std::u16string p = u"resources\\app\\node_modules";
    // Each round adds 46 characters to the first 26, so the folder has 348 and its index.js 357,
    // well over the 260 of MAX_PATH even before the root is added.
    for (int i = 0; i < 7; ++i) p += u"\\@quorvane-scope-with-a-long-name\\node_modules";
    return p;
}

// Spells out the path of deep_folder() one name at a time, since CreateDirectoryW makes a single
// level per call. The two loops have to stay alike, or index.js has no folder to go into.
// "resources" itself must already be in the list.
void add_deep(Layout& l) {
    std::u16string p = u"resources\\app\\node_modules";
    l.folders.push_back(u"resources\\app");
    l.folders.push_back(p);
    for (int i = 0; i < 7; ++i) {
        p += u"\\@quorvane-scope-with-a-long-name";
        l.folders.push_back(p);
        p += u"\\node_modules";
        l.folders.push_back(p);
    }
    l.files.push_back(deep_relative_path());
}

// Shared by both versions: the application's own files.
void add_common(Layout& l, const SampleAppShape& shape, int extra) {
    l.folders.push_back(u"resources");
    l.folders.push_back(u"resources\\extbin");
    l.folders.push_back(u"locales");
    l.folders.push_back(u"\u65e5\u672c\u8a9e");  // 日本語
    l.files.push_back(u"Quorvane.exe");
    l.files.push_back(u"LICENSE.txt");
    l.files.push_back(u"\u00dcberpr\u00fcfung.txt");  // Überprüfung.txt
    l.files.push_back(u"resources\\app.asar");
    l.files.push_back(u"resources\\extbin\\adb.exe");
    l.files.push_back(u"\u65e5\u672c\u8a9e\\\u30d5\u30a1\u30a4\u30eb.txt");  // ファイル.txt
    for (int i = 0; i < shape.locale_files; ++i) l.files.push_back(numbered(u"locales\\l", i, u".pak"));
    add_deep(l);
    // Bulk for benchmarks: 50 files a folder, two levels.
    for (int i = 0; i < extra; ++i) {
        // For i = 2600 this gives bulk001 (2600 / 2500), d002 (52 % 50) and f000.js (2600 % 50).
        std::u16string a = numbered(u"resources\\app\\bulk", i / 2500, u"");
        std::u16string b = a + numbered(u"\\d", (i / 50) % 50, u"");
        // A folder is listed when its first file comes up, so it appears once and ahead of its
        // children.
        if (i % 2500 == 0) l.folders.push_back(a);
        if (i % 50 == 0) l.folders.push_back(b);
        l.files.push_back(numbered(b + u"\\f", i % 50, u".js"));
    }
}

Layout old_layout(const SampleAppShape& shape) {
    Layout l;
    add_common(l, shape, shape.extra_old_files);
    // Only in the old version: must be gone afterwards.
    l.files.push_back(u"old-only.dll");
    l.files.push_back(u"locales\\old-only.pak");
    l.folders.push_back(u"obsolete");
    l.folders.push_back(u"obsolete\\a");
    l.folders.push_back(u"obsolete\\a\\b");
    // Holds no file, so deleting files alone would leave it behind.
    l.folders.push_back(u"obsolete\\empty");
    l.files.push_back(u"obsolete\\a\\b\\c.txt");
    // Names that contain or differ in case from the kept ones: deleted.
    l.files.push_back(u"tools.txt");
    l.folders.push_back(u"mytools");
    l.files.push_back(u"mytools\\t.txt");
    l.files.push_back(u"Unins000.bak");
    l.files.push_back(u"xunins.dat");
    l.files.push_back(u"resources\\unins000.dat");  // not at the top: deleted
    l.folders.push_back(u"resources\\tools");
    l.files.push_back(u"resources\\tools\\t.txt");
    return l;
}

Layout new_layout(const SampleAppShape& shape) {
    Layout l;
    add_common(l, shape, shape.extra_new_files);
    l.files.push_back(u"new-only.dll");
    return l;
}

Layout kept_layout() {
    Layout l;
    l.folders.push_back(u"tools");
    l.files.push_back(u"tools\\helper.exe");
    l.files.push_back(u"unins000.exe");
    l.files.push_back(u"unins000.msg");
    return l;
}

Result<void> build(const std::u16string& root, const Layout& l, const std::string& tag) {
    // Folders go first and in list order, because neither a folder nor a file can be created
    // without its parent. The first failure ends the build with the system's error.
    for (const auto& d : l.folders)
        if (!put_folder(join_path(root, d))) return fail(last_os_code_error());
    for (const auto& f : l.files)
        if (!put_file(join_path(root, f), tag + utf16_to_utf8_lossy(f))) return fail(last_os_code_error());
    return {};
}

FileRec path_rec(FileRecType typ, std::vector<std::u16string> texts) { return {typ, 0, encode_rec_strings(texts)}; }

} // namespace

std::u16string deep_relative_path() { return deep_folder() + u"\\index.js"; }

bool put_folder(const std::u16string& path) {
    // A folder that is already there counts as success; a missing parent does not.
    return CreateDirectoryW(sys(path).c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

bool put_file(const std::u16string& path, const std::string& content) {
    return write_file(extended_length_path(path), content);
}

std::vector<FileRec> sample_uninstall_records(const std::u16string& folder, int extra) {
    std::u16string u = join_path(folder, u"_");
    std::vector<FileRec> recs{
        {FileRecType::Type10, 0, {0x01, 0x02}},
        path_rec(FileRecType::Type82, {u + u"\\Quorvane.exe", u"", u"{app}"}),
        path_rec(FileRecType::Type82, {u + u"\\resources\\app.asar"}),
        path_rec(FileRecType::Type82, {u + u"\\" + deep_relative_path()}),
        path_rec(FileRecType::Type81, {u + u"\\resources"}),
        path_rec(FileRecType::Type81, {u}),
        path_rec(FileRecType::Type82, {u"C:\\Elsewhere\\shared.dll"}),
        {FileRecType::Type20, 3, {0xAA}},
    };
    // File names repeat after 1000 records, and these paths match no file of the layouts: the
    // records are there for their number.
    for (int i = 0; i < extra; ++i)
        recs.push_back(
            path_rec(FileRecType::Type82,
                     {u + u"\\resources\\app\\bulk\\" + numbered(u"f", i % 1000, u".js"), u"", u"{app}\\bulk"}));
    return recs;
}

// The records of sample_uninstall_records() without extra ones, in the same order and with the
// update folder replaced by the application folder. A change to one list has to be made in the
// other.
std::vector<FileRec> sample_rebased_records(const std::u16string& folder) {
    const std::u16string& f = folder;
    return {
        {FileRecType::Type10, 0, {0x01, 0x02}},
        path_rec(FileRecType::Type82, {f + u"\\Quorvane.exe", u"", u"{app}"}),
        path_rec(FileRecType::Type82, {f + u"\\resources\\app.asar"}),
        path_rec(FileRecType::Type82, {f + u"\\" + deep_relative_path()}),
        path_rec(FileRecType::Type81, {f + u"\\resources"}),
        path_rec(FileRecType::Type81, {f}),  // the update folder itself
        path_rec(FileRecType::Type82, {u"C:\\Elsewhere\\shared.dll"}),
        {FileRecType::Type20, 3, {0xAA}},
    };
}

Result<void> make_sample_app(const std::u16string& folder, const SampleAppShape& shape) {
    std::u16string update = join_path(folder, u"_");
    if (!put_folder(folder) || !put_folder(update)) return fail(last_os_code_error());
    if (auto r = build(folder, old_layout(shape), "old:"); !r) return r;
    if (auto r = build(folder, kept_layout(), "kept:"); !r) return r;
    if (auto r = build(update, new_layout(shape), "new:"); !r) return r;
    auto recs = sample_uninstall_records(folder, shape.extra_uninstall_records);
    Header h;
    h.id = std::string(LOG_ID);
    h.app_id = "{8E7B5F0A-QUORVANE}";
    h.app_name = "Quorvane";
    h.version = HIGHEST_LOG_VERSION;
    // The header has to state the number of records that follow it, extra ones included.
    h.num_recs = static_cast<std::uint32_t>(recs.size());
    return write_uninstall_log(join_path(folder, u"unins000.dat"), h, recs);
}

// Walks with a list of pending folders instead of recursion. Keys are relative to the folder,
// which has no entry of its own.
std::map<std::u16string, std::string> read_tree(const std::u16string& folder) {
    std::map<std::u16string, std::string> out;
    std::vector<std::u16string> pending{u""};
    while (!pending.empty()) {
        std::u16string rel = pending.back();
        pending.pop_back();
        std::u16string abs = rel.empty() ? folder : join_path(folder, rel);
        for (const FolderEntry& entry : entries_in(abs)) {
            std::u16string child = rel.empty() ? entry.name : rel + u"\\" + entry.name;
            if (entry.has_directory_attribute()) {
                // The closing backslash tells a folder from a file of the same name and lets empty
                // folders count in a comparison.
                out[child + u"\\"] = "";
                pending.push_back(child);
            } else {
                // A file that cannot be read stays in the map with a text that no tagged file has,
                // so it shows up as a difference.
                out[child] = read_file(extended_length_path(join_path(folder, child))).value_or("<unreadable>");
            }
        }
    }
    return out;
}

// Files of both versions appear with the "new:" tag, and neither "_" nor the old version's own
// files appear. There is no entry for unins000.dat, which read_tree() does list, so the maps agree
// only once it is taken out of the other one.
std::map<std::u16string, std::string> expected_updated_tree(const SampleAppShape& shape) {
    std::map<std::u16string, std::string> out;
    auto add = [&](const Layout& l, const std::string& tag) {
        for (const auto& d : l.folders) out[d + u"\\"] = "";
        for (const auto& f : l.files) out[f] = tag + utf16_to_utf8_lossy(f);
    };
    add(kept_layout(), "kept:");
    add(new_layout(shape), "new:");
    out.erase(u"unins000.dat");
    return out;
}
