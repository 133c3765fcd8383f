// Test doubles for the file-level update: an in-memory folder tree with the
// system's rules that matter here (exclusive opens, delete on close, folder
// renames that refuse to replace) and a retry prompt that answers from a
// script.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/os_error.h"
#include "base/retry.h"
#include "base/text.h"
#include "captured_log.h"
#include "update/update_file_system.h"

// Records pauses and prompts; answers prompts from `answers` (Cancel when empty).
struct ScriptedRetry {
    std::vector<std::uint32_t> pauses;
    std::vector<std::string> prompts;
    std::deque<MessageBoxAnswer> answers;
    // Runs just before a prompt is answered, as a user who frees a file would.
    std::function<void()> before_answer;
    RetryHooks hooks();
};

class FakeFileSystem final : public UpdateFileSystem {
public:
    FakeFileSystem();

    // Parents must exist. Names keep the order in which they were added (the
    // "system order" of listings).
    void add_folder(const std::u16string& path);
    void add_file(const std::u16string& path, const std::string& content = "x");
    // A link entry; `to_folder` sets the directory attribute as for a folder link.
    void add_link(const std::u16string& path, bool to_folder);
    // A junction to the folder `target`, as Windows has them: a path through
    // it leads into the target, and so does a listing of it; opened as
    // itself, removed or renamed, it is the link.
    void add_junction(const std::u16string& path, const std::u16string& target);
    // A non-link reparse point over a folder (tag without the name-surrogate bit).
    void add_reparse_folder(const std::u16string& path);
    // The entry's short (8.3) name, by which entry_of finds it too.
    void set_short_name(const std::u16string& path, const std::u16string& short_name);
    // A Unix symbolic link as Wine shows it: listed as a folder with the
    // reparse-point attribute and tag 0 when it leads to a folder, as a plain
    // file when it leads to a file, not at all when it leads nowhere. Every
    // call on it acts on its target, as Wine's do: deleting, marking, removing
    // and renaming it reach the target, and its resolved name is the target's.
    // `listed_as_plain_folder`: a link to a folder listed without the
    // reparse-point attribute, so only its resolved name tells it apart.
    void add_unix_link(const std::u16string& path, const std::u16string& target, bool listed_as_plain_folder = false);
    // Removes the link itself, as `rm` on the Unix side does.
    void remove_unix_link(const std::u16string& path);

    bool exists(const std::u16string& path) const { return nodes_.count(path) != 0; }
    std::optional<std::string> content(const std::u16string& path) const;
    // Every path below `root` (not itself), in sorted order, folders with a trailing "\".
    std::vector<std::u16string> tree(const std::u16string& root) const;
    std::size_t open_handles() const { return handles_.size(); }

    // What the update did, one line per call that changes or opens anything.
    std::vector<std::string> calls;

    // Faults: `create_file_handle` on the path fails while `held` says so; a
    // rename of the source path fails `n` times; any call on the path fails.
    std::map<std::u16string, std::function<bool()>> held;
    // open_folder_for_removal on the folder fails while this says so (the
    // current folder of another process).
    std::map<std::u16string, std::function<bool()>> held_folders;
    std::map<std::u16string, int> failing_renames;
    std::map<std::u16string, Error> failing_removals;
    std::optional<Error> failing_close;
    // The mark is refused on these files (a running program's image), and
    // clearing it on those.
    std::set<std::u16string> refusing_mark, refusing_unmark;
    // The files whose handle is marked now.
    std::vector<std::u16string> marked() const;

    // What real Windows does and Wine does not show, each off unless set:
    // - the process may hold this many handles of create_file_handle at
    //   most; the next one fails with too many open files, as past the
    //   wineserver's open-file limit;
    std::optional<std::size_t> open_file_limit;
    // - files that another program (a scanner, the indexer) holds open with
    //   every kind of sharing while the function says so: the file itself can
    //   be renamed, but no folder above it, at any depth (access denied);
    std::map<std::u16string, std::function<bool()>> open_elsewhere;
    // - Windows, where links cannot pass for files (links_can_pass_as_files
    //   false; Wine's true is the default), and where files swapped for a
    //   link since they were listed still list as they were but open as the
    //   link itself: only the handle's reparse tag tells;
    bool links_pass_as_files = true;
    std::set<std::u16string> swapped_for_links;
    // How often the name of an open file was asked for (resolved_name of a handle).
    std::size_t handle_name_queries = 0;

    Result<std::unique_ptr<FolderListing>> list_folder(const std::u16string& folder) override;
    Result<std::uint32_t> attributes(const std::u16string& path) override;
    Result<FolderEntry> entry_of(const std::u16string& path) override;
    Result<void> set_attributes(const std::u16string& path, std::uint32_t attributes) override;
    Result<std::u16string> resolved_name(const std::u16string& path) override;
    Result<std::u16string> resolved_name(RawFileHandle handle) override;
    Result<OpenedFacts> open_folder_for_removal(const std::u16string& folder) override;
    Result<std::unique_ptr<HeldEntry>> open_as_itself(const std::u16string& path) override;
    Result<RawFileHandle> create_file_handle(const std::u16string& path) override;
    Result<void> mark_file_for_deletion(RawFileHandle handle) override;
    Result<void> unmark_file_for_deletion(RawFileHandle handle) override;
    Result<void> close_file_handle(RawFileHandle handle) override;
    // As DeleteFileW and RemoveDirectoryW: for a test's own changes to the
    // tree (the removal goes through open_as_itself).
    Result<void> delete_file(const std::u16string& path);
    Result<void> remove_directory(const std::u16string& path);
    Result<void> move_replacing(const std::u16string& from, const std::u16string& to) override;
    Result<void> create_folder(const std::u16string& path) override;
    bool links_can_pass_as_files() const override { return links_pass_as_files; }
    Result<std::uint32_t> reparse_tag(RawFileHandle handle) override;

private:
    struct Node {
        std::uint32_t attributes;
        std::uint32_t reparse_tag;
        std::string content;
        std::vector<std::u16string> children;  // names, in order
        std::optional<std::u16string> link_target = std::nullopt;  // a Unix link, or a junction's target
        std::u16string short_name = {};
        bool junction = false;
        bool listed_as_plain_folder = false;
        std::uint64_t id = 0;  // the file ID: it stays through renames
    };
    // An open file follows its node through renames, as a handle does.
    struct OpenFile {
        std::uint64_t id;
        bool marked = false;
    };
    class Held;
    // Where the node with this ID is now, if anywhere.
    std::optional<std::u16string> path_of(std::uint64_t id) const;
    OpenedFacts facts_at(const std::u16string& at) const;
    void add(const std::u16string& path, Node node);
    void unlink(const std::u16string& path);
    // The path with every link on the way replaced by its target. The last
    // name: a Unix link is followed unless `follow_last` is false, as Wine
    // follows them; a junction only with `follow_junction`, as a listing or
    // an open without the reparse-point flag does.
    std::u16string resolve(const std::u16string& path, bool follow_last = true, bool follow_junction = false) const;
    // Whether another program holds a file below the folder open (open_elsewhere).
    bool held_open_below(const std::u16string& folder) const;
    // What a listing shows for the node at `path` (nothing for a dangling Unix link).
    std::optional<FolderEntry> listed(const std::u16string& path) const;

    std::map<std::u16string, Node> nodes_;
    std::map<std::uintptr_t, OpenFile> handles_;
    // The open file of `handle`, or a failure of the running test.
    OpenFile* open_file(RawFileHandle handle, const char* verb);
    std::uintptr_t next_handle_ = 1;
    std::uint64_t next_id_ = 1;
};

inline const Error NOT_FOUND = Error::os(os_code::file_not_found, "The system cannot find the file specified.");
inline const Error ACCESS_DENIED = Error::os(os_code::access_denied, "Access is denied.");
inline const Error SHARING_VIOLATION = Error::os(
    os_code::sharing_violation, "The process cannot access the file because it is being used by another process.");
inline const Error TOO_MANY_OPEN_FILES = Error::os(os_code::too_many_open_files, "The system cannot open the file.");
inline const Error NOT_EMPTY = Error::os(os_code::dir_not_empty, "The directory is not empty.");

// What the fake's resolved names look like: the target's path in another form.
inline std::u16string resolved_form(const std::u16string& path) { return u"\\\\?\\" + path; }
