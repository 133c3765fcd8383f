// Helpers for Windows tests that run real programs in real folders under Wine.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/quote_argument.h"
#include "base/text.h"
#include "base/unique_handle.h"
#include "update/folder_tree.h"
#include "update/update_file_system.h"

// A path of the Linux build tree as a Wine program sees it (Z:\...).
std::u16string wine_path(const std::string& unix_path);

// A running child process; ended (TerminateProcess) if still running when dropped.
class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(ChildProcess&& o) noexcept = default;
    ChildProcess& operator=(ChildProcess&& o) noexcept;
    ~ChildProcess();

    // `command_line` is passed to CreateProcessW as it is; `stdout_file` and
    // `stderr_file`, when given, receive the child's standard streams.
    static std::optional<ChildProcess> start(const std::u16string& command_line,
                                             const std::u16string& stdout_file = {},
                                             const std::u16string& stderr_file = {});
    // The exit code, or nullopt when it has not ended within `timeout_ms`.
    std::optional<DWORD> wait(DWORD timeout_ms);
    bool running() const;
    DWORD pid() const { return pid_; }
    HANDLE handle() const { return process_.get(); }

private:
    void end();

    UniqueKernelHandle process_;
    DWORD pid_ = 0;
};

// Runs to the end; nullopt when it could not start or outlived `timeout_ms`.
std::optional<DWORD> run_process(const std::u16string& command_line, DWORD timeout_ms = 60000);

// A program run to its end with its standard streams captured.
struct CapturedRun {
    DWORD exit_code = 999;  // 999: it did not start or did not end in time
    std::string out, err;
};
CapturedRun run_captured(const std::u16string& command_line, DWORD timeout_ms = 30000);

// A fresh folder in the temporary folder, removed with all its content when dropped.
class ScopedTempDir {
public:
    ScopedTempDir();
    ~ScopedTempDir();
    ScopedTempDir(const ScopedTempDir&) = delete;
    ScopedTempDir& operator=(const ScopedTempDir&) = delete;
    const std::u16string& path() const { return path_; }
    std::u16string operator/(const std::u16string& name) const { return path_ + u"\\" + name; }

private:
    std::u16string path_;
};

bool write_file(const std::u16string& path, const std::string& bytes);
std::optional<std::string> read_file(const std::u16string& path);
bool make_dirs(const std::u16string& path);
bool exists(const std::u16string& path);
// A folder's entries in the order the system lists them, read as the updater
// reads a folder; none when it cannot be listed.
std::vector<FolderEntry> entries_in(const std::u16string& folder);
// Removes a tree (test trees only: no links in them).
void remove_tree(const std::u16string& path);

// The Unix path Wine maps a Windows path to; empty when not under Wine.
std::u16string unix_path(const std::u16string& path);

// Real Unix links, made by ln(1) from the Linux side (a Windows program
// cannot make one) and removed as links, never through to their targets,
// when dropped. Plant them only in scratch folders of the test, and drop them
// before those folders go: remove_tree deletes a link's target under Wine.
// Each keeps a scratch folder of its own in the temporary folder of the time
// it is made.
class UnixLinks {
public:
    enum Kind { Symbolic, Hard };
    UnixLinks() = default;
    // One symbolic link, planted at once.
    UnixLinks(const std::u16string& link, const std::u16string& target);
    ~UnixLinks() { remove(); }
    UnixLinks(const UnixLinks&) = delete;
    UnixLinks& operator=(const UnixLinks&) = delete;

    // Queues a link for plant(), which makes every queued link in one run.
    void add(const std::u16string& link, const std::u16string& target, Kind kind = Symbolic);
    bool plant();
    // As a user would, from the Linux side.
    void remove();

private:
    // Runs `script` with sh and waits, with a deadline, for its end: Wine
    // does not wait for a Unix program it starts.
    bool run_shell(const std::u16string& script);

    std::u16string queued_, planted_;
    ScopedTempDir marks_;
    int runs_ = 0;
};
