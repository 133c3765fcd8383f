/*
 * Stands in for a Windows disk and for the retry prompts so that update code can be tested in
 * memory. The disk is a map from full path to node, and each folder's node also lists the names of
 * its children; the two must change together. Paths pass through resolve, which follows links,
 * before most lookups. Open handles remember a node's id rather than its path, so they follow a
 * file through a move. Tests steer the outcome through containers of planned failures and holds,
 * and read the calls log, which also records many attempts that are then refused.
 */
#include "update_test_support.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "base/text.h"
#include "base/win_path.h"

// Both lambdas capture this, so the ScriptedRetry must outlive the hooks it hands out. Nothing
// really waits: a pause is only recorded with its length.
RetryHooks ScriptedRetry::hooks() {
    return {
        .pause = [this](std::uint32_t ms) { pauses.push_back(ms); },
        .prompt =
            [this](const std::string& text) {
                prompts.push_back(text);
                // Runs after the prompt is recorded and before the answers are looked at, so a
                // test can change the disk, or queue an answer, while the question is open.
                if (before_answer) before_answer();
                // A script that has run out answers Cancel instead of reading from an empty queue.
                if (answers.empty()) return MessageBoxAnswer::Cancel;
                MessageBoxAnswer a = answers.front();
                answers.pop_front();
                return a;
            },
    };
}

namespace {

// Hands out a list fixed when it was built, so removing entries during the walk does not disturb
// it. At the end next() returns nullopt, and keeps doing so if called again.
class FakeListing final : public FolderListing {
public:
    explicit FakeListing(std::vector<FolderEntry> entries) : entries_(std::move(entries)) {}
    Result<std::optional<FolderEntry>> next() override {
        if (at_ == entries_.size()) return std::nullopt;
        return entries_[at_++];
    }

private:
    std::vector<FolderEntry> entries_;
    std::size_t at_ = 0;
};

// True only for paths strictly inside root; root itself is not below itself. The separator test
// keeps siblings with a common prefix apart: for root C:\app, C:\app\x passes, while C:\apple
// fails because the character at index 6 is l and not a backslash.
bool below(const std::u16string& path, const std::u16string& root) {
    return path.size() > root.size() && path.starts_with(root) &&
           (root.ends_with(u'\\') || path[root.size()] == u'\\');
}

} // namespace

// The root is stored directly because add() needs a parent that is already there.
FakeFileSystem::FakeFileSystem() { nodes_[u"C:\\"] = {ATTRIBUTE_DIRECTORY, 0, {}, {}}; }

// The parent must have been added before, as at() throws otherwise. The node gets a fresh id here
// whatever the caller passed, and that id is what handles and path_of go by.
void FakeFileSystem::add(const std::u16string& path, Node node) {
    auto parent = parent_path(path);
    auto name = file_name(path);
    nodes_.at(*parent).children.push_back(*name);
    node.id = next_id_++;
    nodes_[path] = std::move(node);
}

void FakeFileSystem::add_folder(const std::u16string& path) { add(path, {ATTRIBUTE_DIRECTORY, 0, {}, {}}); }
void FakeFileSystem::add_file(const std::u16string& path, const std::string& content) {
    add(path, {0x20, 0, content, {}});
}
// Has reparse attributes but no link_target, so resolve stops at it rather than following it. Use
// add_junction or add_unix_link for links that lead somewhere.
void FakeFileSystem::add_link(const std::u16string& path, bool to_folder) {
    add(path, {ATTRIBUTE_REPARSE_POINT | (to_folder ? ATTRIBUTE_DIRECTORY : 0u), 0xA000000C, {}, {}});
}
void FakeFileSystem::add_junction(const std::u16string& path, const std::u16string& target) {
    Node node{ATTRIBUTE_REPARSE_POINT | ATTRIBUTE_DIRECTORY, 0xA0000003, {}, {}, target};
    node.junction = true;
    add(path, std::move(node));
}
void FakeFileSystem::add_reparse_folder(const std::u16string& path) {
    add(path, {ATTRIBUTE_REPARSE_POINT | ATTRIBUTE_DIRECTORY, 0x80000013, {}, {}});
}
// The node's own attributes and tag stay 0; what a listing shows is worked out from the target in
// listed(). The target need not exist, which gives a dangling link.
void FakeFileSystem::add_unix_link(const std::u16string& path, const std::u16string& target,
                                   bool listed_as_plain_folder) {
    Node node{0, 0, {}, {}, target};
    node.listed_as_plain_folder = listed_as_plain_folder;
    add(path, std::move(node));
}

// Removes the link itself, not its target, as the path is not resolved here. Plain nodes and
// junctions are left alone, but the path must exist, since at() throws on a missing one.
void FakeFileSystem::remove_unix_link(const std::u16string& path) {
    if (nodes_.at(path).link_target && !nodes_.at(path).junction) unlink(path);
}

// Builds the path up one component at a time and swaps in the target whenever the part so far is a
// link. With C:\a\b linking to C:\t, C:\a\b\f goes C:\a, then C:\a\b which becomes C:\t, then
// C:\t\f. A missing part is kept as written, so the result may name nothing and callers must look
// it up in nodes_.
std::u16string FakeFileSystem::resolve(const std::u16string& path, bool follow_last, bool follow_junction) const {
    ParsedPath parsed = parse_path(path);
    std::u16string at(parsed.prefix);
    at += u'\\';
    for (std::size_t i = 0; i < parsed.components.size(); ++i) {
        at = join_path(at, parsed.components[i].text);
        auto it = nodes_.find(at);
        bool last = i + 1 == parsed.components.size();
        if (it == nodes_.end() || !it->second.link_target) continue;
        // Links in the middle of a path are followed in every case; the two flags matter only for
        // the last component, one for junctions and one for Unix links. The target is resolved in
        // its turn, so a link to a link works.
        if (!last || (it->second.junction ? follow_junction : follow_last)) at = resolve(*it->second.link_target);
    }
    return at;
}

// Plain nodes and junctions are reported as they are, while a Unix link takes its looks from its
// target under its own name. A link to a folder carries the reparse bit with tag 0, unless the
// test asked for a plain folder. A dangling link gives nullopt, which list_folder skips and
// entry_of turns into NOT_FOUND.
std::optional<FolderEntry> FakeFileSystem::listed(const std::u16string& path) const {
    const Node& node = nodes_.at(path);
    std::u16string name = *file_name(path);
    if (!node.link_target || node.junction) return FolderEntry{name, node.attributes, node.reparse_tag};
    auto target = nodes_.find(resolve(path));
    if (target == nodes_.end()) return std::nullopt;
    if (target->second.attributes & ATTRIBUTE_DIRECTORY)
        return FolderEntry{name, ATTRIBUTE_DIRECTORY | (node.listed_as_plain_folder ? 0 : ATTRIBUTE_REPARSE_POINT), 0};
    return FolderEntry{name, target->second.attributes, 0};
}

// Looks up the exact path without following links. A folder gives an empty string, so only nullopt
// means that nothing is there.
std::optional<std::string> FakeFileSystem::content(const std::u16string& path) const {
    auto it = nodes_.find(path);
    if (it == nodes_.end()) return std::nullopt;
    return it->second.content;
}

// Names are relative to root, and folders end in a backslash: for root C:\app, the folder C:\app\x
// comes out as x\. The extra 1 in the cut skips the separator, so root is given without a trailing
// one.
std::vector<std::u16string> FakeFileSystem::tree(const std::u16string& root) const {
    std::vector<std::u16string> out;
    for (const auto& [path, node] : nodes_)
        if (below(path, root))
            out.push_back(path.substr(root.size() + 1) +
                          ((node.attributes & ATTRIBUTE_DIRECTORY) ? u"\\" : u""));
    return out;
}

// Erases one node and its name in the parent's list, and nothing beneath it, so a folder should be
// empty by then. Both parts are needed: list_folder looks up each listed name with at(), which
// would throw on a name left behind.
void FakeFileSystem::unlink(const std::u16string& path) {
    auto& siblings = nodes_.at(*parent_path(path)).children;
    siblings.erase(std::find(siblings.begin(), siblings.end(), *file_name(path)));
    nodes_.erase(path);
}

Result<std::unique_ptr<FolderListing>> FakeFileSystem::list_folder(const std::u16string& folder) {
    calls.push_back("list " + utf16_to_utf8_lossy(folder));
    // Follows even a junction in last place, so listing one shows its target's children. The log
    // above keeps the path as the caller wrote it.
    auto it = nodes_.find(resolve(folder, true, true));
    if (it == nodes_.end()) return fail(NOT_FOUND);
    std::vector<FolderEntry> entries;
    for (const auto& name : it->second.children)
        if (auto entry = listed(join_path(it->first, name))) entries.push_back(std::move(*entry));
    return std::make_unique<FakeListing>(std::move(entries));
}

Result<std::uint32_t> FakeFileSystem::attributes(const std::u16string& path) {
    auto it = nodes_.find(resolve(path, true, true));
    if (it == nodes_.end()) return fail(NOT_FOUND);
    // The path has been followed to what it leads to, so the reparse bit is dropped from the
    // answer.
    return it->second.attributes & ~ATTRIBUTE_REPARSE_POINT;
}

void FakeFileSystem::set_short_name(const std::u16string& path, const std::u16string& short_name) {
    nodes_.at(path).short_name = short_name;
}

namespace {

// Letter case as the system ignores it (ASCII is enough for the tests).
bool same_letters(std::u16string_view a, std::u16string_view b) {
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char16_t x, char16_t y) {
               return lower(x) == lower(y);
           });
}

} // namespace

// As the system finds a name: in any letter case, or by its short name; the
// entry comes back under its real name.
Result<FolderEntry> FakeFileSystem::entry_of(const std::u16string& path) {
    // Through any link on the way, not the last.
    if (std::u16string at = resolve(path, false); nodes_.count(at)) {
        // The exact spelling was found, so no search is needed. Only a dangling Unix link can
        // still fail here.
        auto entry = listed(at);
        if (!entry) return fail(NOT_FOUND);
        return *entry;
    }
    auto parent = parent_path(path);
    auto name = file_name(path);
    if (!parent || !name) return fail(NOT_FOUND);
    // Only the last name is matched loosely. The folders before it are looked up by their stored
    // spelling, so a parent in other letter case is not found.
    std::u16string folder = resolve(*parent);
    auto it = nodes_.find(folder);
    if (it == nodes_.end()) return fail(NOT_FOUND);
    for (const auto& child : it->second.children) {
        std::u16string at = join_path(folder, child);
        const Node& n = nodes_.at(at);
        // A child is skipped when neither its real name nor its short name matches; an empty short
        // name means it has none. The first match in the folder's order wins.
        if (!same_letters(child, *name) && (n.short_name.empty() || !same_letters(n.short_name, *name))) continue;
        auto entry = listed(at);
        if (!entry) return fail(NOT_FOUND);
        return *entry;
    }
    return fail(NOT_FOUND);
}

Result<void> FakeFileSystem::set_attributes(const std::u16string& path, std::uint32_t attributes) {
    calls.push_back("attrib " + utf16_to_utf8_lossy(path) + ((attributes & ATTRIBUTE_READONLY) ? " +r" : " -r"));
    auto it = nodes_.find(resolve(path));
    if (it == nodes_.end()) return fail(NOT_FOUND);
    constexpr std::uint32_t fixed = ATTRIBUTE_DIRECTORY | ATTRIBUTE_REPARSE_POINT;
    // Whether a node is a folder or a reparse point cannot be changed this way: those bits come
    // from the node and the rest from the request. Passing 0 for a read-only folder thus clears
    // read-only and leaves it a folder.
    it->second.attributes = (it->second.attributes & fixed) | (attributes & ~fixed);
    return {};
}

Result<std::u16string> FakeFileSystem::resolved_name(const std::u16string& path) {
    std::u16string at = resolve(path);
    if (!nodes_.count(at)) return fail(NOT_FOUND);
    return resolved_form(at);
}

Result<std::u16string> FakeFileSystem::resolved_name(RawFileHandle handle) {
    // Counted before the handle is checked, so failed queries count as well.
    ++handle_name_queries;
    OpenFile* open = open_file(handle, "resolved name");
    if (!open) return fail(NOT_FOUND);
    auto at = path_of(open->id);
    if (!at) return fail(NOT_FOUND);
    return resolved_form(*at);
}

// Gives the node's present path, or nullopt once it has been unlinked. A move keeps the id, so the
// answer is then the new name.
std::optional<std::u16string> FakeFileSystem::path_of(std::uint64_t id) const {
    for (const auto& [path, node] : nodes_)
        if (node.id == id) return path;
    return std::nullopt;
}

OpenedFacts FakeFileSystem::facts_at(const std::u16string& at) const {
    const Node& node = nodes_.at(at);
    return {node.attributes, node.reparse_tag, {1, node.id, 0}, resolved_form(at)};
}

Result<OpenedFacts> FakeFileSystem::open_folder_for_removal(const std::u16string& folder) {
    calls.push_back("check " + utf16_to_utf8_lossy(folder));
    std::u16string at = resolve(folder);
    if (!nodes_.count(at)) return fail(NOT_FOUND);
    // Looked up by the path as given, not the resolved one. The function is asked on each attempt,
    // so a test can let the folder become free between retries.
    auto h = held_folders.find(folder);
    if (h != held_folders.end() && h->second())
        return fail(Error::other("Failed to create directory handle: in use\r\n"));
    return facts_at(at);
}

// An entry opened as itself; it follows its node through renames, as a
// handle does, and its removal is recorded as the removal of the path opened.
class FakeFileSystem::Held final : public HeldEntry {
public:
    Held(FakeFileSystem& fs, std::u16string opened, OpenedFacts facts)
        : fs_(fs), opened_(std::move(opened)), facts_(std::move(facts)) {}
    const OpenedFacts& facts() const override { return facts_; }

    Result<void> remove() override {
        auto at = fs_.path_of(facts_.identity.id_low);
        if (!at) return fail(NOT_FOUND);
        // Read afresh from the node rather than from facts_, which were fixed at opening, so a
        // read-only bit set or cleared since then counts.
        const Node& node = fs_.nodes_.at(*at);
        const bool folder = (node.attributes & ATTRIBUTE_DIRECTORY) != 0;
        fs_.calls.push_back((folder ? "rmdir " : "delete ") + utf16_to_utf8_lossy(opened_));
        if (auto f = fs_.failing_removals.find(opened_); f != fs_.failing_removals.end()) return fail(f->second);
        if (folder && !node.children.empty()) return fail(NOT_EMPTY);
        // As Windows does: the read-only attribute keeps a folder from being removed.
        if (folder && (node.attributes & ATTRIBUTE_READONLY)) return fail(ACCESS_DENIED);
        fs_.unlink(*at);
        return {};
    }

private:
    FakeFileSystem& fs_;
    std::u16string opened_;
    OpenedFacts facts_;
};

Result<std::unique_ptr<HeldEntry>> FakeFileSystem::open_as_itself(const std::u16string& path) {
    std::u16string at = resolve(path);
    if (!nodes_.count(at)) return fail(NOT_FOUND);
    return std::make_unique<Held>(*this, path, facts_at(at));
}

Result<RawFileHandle> FakeFileSystem::create_file_handle(const std::u16string& path) {
    calls.push_back("open " + utf16_to_utf8_lossy(path));
    // As Wine does, a Unix link is opened through: the handle is its target's.
    std::u16string at = resolve(path);
    auto it = nodes_.find(at);
    if (it == nodes_.end()) return fail(Error::other("Failed to create file handle: not found\r\n"));
    const std::uint64_t node = it->second.id;
    // The check is by node, so a file already open is refused under another path too, for instance
    // through a Unix link.
    bool open_here = std::any_of(handles_.begin(), handles_.end(), [&](auto& h) { return h.second.id == node; });
    auto h = held.find(path);
    if (open_here || (h != held.end() && h->second()))
        return fail(Error::other("Failed to create file handle: in use\r\n"));
    // With a limit of 2, two handles can be open and the third request fails; closing one makes
    // room again.
    if (open_file_limit && handles_.size() >= *open_file_limit) return fail(TOO_MANY_OPEN_FILES);
    // Numbers only go up, so a closed handle's value is not given out again and open_file can tell
    // that it is stale.
    std::uintptr_t id = next_handle_++;
    handles_[id] = {node};
    return reinterpret_cast<RawFileHandle>(id);
}

bool FakeFileSystem::held_open_below(const std::u16string& folder) const {
    return std::any_of(open_elsewhere.begin(), open_elsewhere.end(),
                       [&](const auto& held_file) { return below(held_file.first, folder) && held_file.second(); });
}

FakeFileSystem::OpenFile* FakeFileSystem::open_file(RawFileHandle handle, const char* verb) {
    // On Windows a stale handle value may name another object by now: any use
    // of a handle that is not open fails the test, whoever catches the error.
    auto it = handles_.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it != handles_.end()) return &it->second;
    ADD_FAILURE() << verb << " of a handle that is not open";
    return nullptr;
}

Result<void> FakeFileSystem::mark_file_for_deletion(RawFileHandle handle) {
    OpenFile* open = open_file(handle, "mark");
    if (!open) return fail(Error::other("Failed to mark file for deletion: invalid handle\r\n"));
    auto& f = *open;
    // The refusal sets below are matched against the file's present path, not the one it was
    // opened by. The question mark stands for a file that has since been removed.
    const std::u16string path = path_of(f.id).value_or(u"?");
    calls.push_back("mark " + utf16_to_utf8_lossy(path));
    if (refusing_mark.count(path)) return fail(Error::other("Failed to mark file for deletion: refused\r\n"));
    // Only sets a flag: the file stays visible until close_file_handle removes it, and unmarking
    // before then saves it.
    f.marked = true;
    return {};
}

Result<void> FakeFileSystem::unmark_file_for_deletion(RawFileHandle handle) {
    OpenFile* open = open_file(handle, "unmark");
    if (!open) return fail(Error::other("Failed to clear the deletion mark: invalid handle\r\n"));
    auto& f = *open;
    const std::u16string path = path_of(f.id).value_or(u"?");
    calls.push_back("unmark " + utf16_to_utf8_lossy(path));
    if (refusing_unmark.count(path)) return fail(Error::other("Failed to clear the deletion mark: refused\r\n"));
    f.marked = false;
    return {};
}

std::vector<std::u16string> FakeFileSystem::marked() const {
    std::vector<std::u16string> out;
    for (const auto& [id, f] : handles_)
        if (f.marked) out.push_back(path_of(f.id).value_or(u"?"));
    return out;
}

Result<void> FakeFileSystem::close_file_handle(RawFileHandle handle) {
    if (!open_file(handle, "close")) return fail(Error::other("Failed to close file handle: invalid handle\r\n"));
    auto it = handles_.find(reinterpret_cast<std::uintptr_t>(handle));
    const auto path = path_of(it->second.id);
    calls.push_back("close " + utf16_to_utf8_lossy(path.value_or(u"?")));
    // A planned failure leaves everything as it was: the handle stays open, keeps any mark, and
    // the file is not removed.
    if (failing_close) return fail(*failing_close);
    // Uses the path found just now, so a file moved after being marked is deleted under its new
    // name. One that is already gone is simply closed.
    if (it->second.marked && path) unlink(*path);
    handles_.erase(it);
    return {};
}

Result<void> FakeFileSystem::delete_file(const std::u16string& path) {
    calls.push_back("delete " + utf16_to_utf8_lossy(path));
    std::u16string at = resolve(path);
    auto it = nodes_.find(at);
    if (it == nodes_.end()) return fail(NOT_FOUND);
    // Planned failures go by the path the caller used, and come after the existence check, so a
    // missing file reports NOT_FOUND even if a failure was planned for it.
    if (auto f = failing_removals.find(path); f != failing_removals.end()) return fail(f->second);
    if (it->second.attributes & ATTRIBUTE_DIRECTORY) return fail(ACCESS_DENIED);
    unlink(at);
    return {};
}

Result<void> FakeFileSystem::remove_directory(const std::u16string& path) {
    calls.push_back("rmdir " + utf16_to_utf8_lossy(path));
    std::u16string at = resolve(path);
    auto it = nodes_.find(at);
    if (it == nodes_.end()) return fail(NOT_FOUND);
    if (auto f = failing_removals.find(path); f != failing_removals.end()) return fail(f->second);
    if (!(it->second.attributes & ATTRIBUTE_DIRECTORY))
        return fail(Error::os(os_code::not_a_directory, "The directory name is invalid."));
    // Children are checked before the read-only bit, so a read-only folder that still has content
    // reports NOT_EMPTY.
    if (!it->second.children.empty()) return fail(NOT_EMPTY);
    // As Windows does: the read-only attribute keeps a folder from being removed.
    if (it->second.attributes & ATTRIBUTE_READONLY) return fail(ACCESS_DENIED);
    unlink(at);
    return {};
}

Result<void> FakeFileSystem::move_replacing(const std::u16string& from_path, const std::u16string& to_path) {
    calls.push_back("move " + utf16_to_utf8_lossy(from_path) + " -> " + utf16_to_utf8_lossy(to_path));
    // The value is how many more moves to refuse: 2 fails the first two attempts from this path
    // and lets the third go on.
    if (auto f = failing_renames.find(from_path); f != failing_renames.end() && f->second != 0) {
        --f->second;
        return fail(ACCESS_DENIED);
    }
    // Only files strictly inside from_path block the move. A file that is itself held open
    // elsewhere can still be renamed.
    if (held_open_below(from_path)) return fail(ACCESS_DENIED);
    // As Wine does, a Unix link is renamed through: its target moves.
    const std::u16string from = resolve(from_path);
    // The last component is not followed, so a Unix link at the destination is itself replaced and
    // its target is left alone.
    const std::u16string to = resolve(to_path, false);
    auto src = nodes_.find(from);
    if (src == nodes_.end()) return fail(NOT_FOUND);
    if (auto dst = nodes_.find(to); dst != nodes_.end()) {
        // As the system does: a folder never replaces and is never replaced.
        if ((dst->second.attributes | src->second.attributes) & ATTRIBUTE_DIRECTORY) return fail(ACCESS_DENIED);
        unlink(to);
    }
    std::vector<std::pair<std::u16string, Node>> moved;
    for (auto it = nodes_.begin(); it != nodes_.end();)
        if (it->first == from || below(it->first, from)) {
            // Swaps the leading part of the path: moving C:\a to C:\b turns C:\a\x into C:\b\x.
            // The node moves whole and keeps its id, so open handles still find it. Nodes go back
            // into the map after the loop, so it never meets the new keys.
            moved.emplace_back(to + it->first.substr(from.size()), std::move(it->second));
            it = nodes_.erase(it);
        } else {
            ++it;
        }
    // Child lists hold bare names, so only the two parents need updating; the lists inside the
    // moved folder stay valid.
    auto& old_siblings = nodes_.at(*parent_path(from)).children;
    old_siblings.erase(std::find(old_siblings.begin(), old_siblings.end(), *file_name(from)));
    nodes_.at(*parent_path(to)).children.push_back(*file_name(to));
    for (auto& [path, node] : moved) nodes_[path] = std::move(node);
    // Another program's open files stay open under their new names.
    std::map<std::u16string, std::function<bool()>> still_open;
    // Keys are rewritten by the same prefix swap as the nodes, in a new map because a map's keys
    // cannot be changed in place.
    for (auto& [path, holding] : open_elsewhere)
        still_open[path == from || below(path, from) ? to + path.substr(from.size()) : path] = std::move(holding);
    open_elsewhere = std::move(still_open);
    return {};
}

Result<void> FakeFileSystem::create_folder(const std::u16string& path) {
    calls.push_back("mkdir " + utf16_to_utf8_lossy(path));
    auto parent = parent_path(path);
    // The parent is checked before the folder itself, so a missing parent reports path_not_found.
    if (!parent || !nodes_.count(resolve(*parent)))
        return fail(Error::os(os_code::path_not_found, "The system cannot find the path specified."));
    if (nodes_.count(resolve(path)))
        return fail(Error::os(os_code::already_exists, "Cannot create a file when that file already exists."));
    add(resolve(path), {ATTRIBUTE_DIRECTORY, 0, {}, {}});
    return {};
}

Result<std::uint32_t> FakeFileSystem::reparse_tag(RawFileHandle handle) {
    OpenFile* open = open_file(handle, "reparse tag");
    if (!open) return fail(NOT_FOUND);
    auto at = path_of(open->id);
    if (!at) return fail(NOT_FOUND);
    // Lets a test make an open file look like a link put in its place, with the same tag add_link
    // uses, while the node stays unchanged.
    if (swapped_for_links.count(*at)) return 0xA000000Cu;
    const Node& node = nodes_.at(*at);
    return (node.attributes & ATTRIBUTE_REPARSE_POINT) ? node.reparse_tag : 0u;
}
