/*
 * Implements the log's file operations on POSIX descriptors. A path is turned into UTF-8 by
 * native_path before a system call sees it, and a failed call comes back as an error built from
 * errno. The three factory functions open through open_path and hand the descriptor to a Handle,
 * which owns it until close() or destruction. Reading, writing, seeking and syncing then work on
 * that one descriptor and share its file position. A caller replacing a file writes and syncs the
 * new one first, since replace_file syncs only the folder.
 */
#include "model/file_io.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/text.h"

struct NativeFile::Handle {
    explicit Handle(int fd) : fd(fd) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    // An error from closing is dropped here; a caller that needs it calls close() before
    // destruction.
    ~Handle() { (void)release(); }
    // The descriptor is gone even when close reports an error; never retry it.
    bool release() {
        // Cleared before closing, so a second release finds -1 and succeeds without touching a
        // descriptor number the system may have handed out again.
        int was = fd;
        fd = -1;
        return was < 0 || ::close(was) == 0 || errno == EINTR;
    }
    int fd;
};

namespace {

Error errno_error(int code) { return Error::os(static_cast<std::uint32_t>(code), std::strerror(code)); }
Error last_errno() { return errno_error(errno); }

// Text that cannot be converted is reported as EINVAL, without a system call.
Result<std::string> native_path(const std::u16string& path) {
    auto p = utf16_to_utf8(path);
    if (!p) return fail(errno_error(EINVAL));
    return std::move(*p);
}

Result<int> open_path(const std::u16string& path, int flags) {
    ASSIGN_OR_RETURN(const std::string p, native_path(path));
    int fd;
    // A signal can interrupt the open, which is then simply repeated. The mode 0644 matters only
    // when O_CREAT makes a new file, and the umask still narrows it.
    do fd = ::open(p.c_str(), flags | O_CLOEXEC, 0644);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return fail(last_errno());
    return fd;
}

// For "/a/b" this gives "/a", for "/b" it gives "/", and for a bare "b" it gives ".", so the
// result can always be opened as a folder name.
std::string parent_of(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

NativeFile::NativeFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
NativeFile::NativeFile(NativeFile&&) noexcept = default;
NativeFile& NativeFile::operator=(NativeFile&&) noexcept = default;
NativeFile::~NativeFile() = default;

Result<NativeFile> NativeFile::open_for_reading(const std::u16string& path) {
    ASSIGN_OR_RETURN(const int fd, open_path(path, O_RDONLY));
    return NativeFile(std::make_unique<Handle>(fd));
}

Result<NativeFile> NativeFile::create_for_writing(const std::u16string& path) {
    ASSIGN_OR_RETURN(const int fd, open_path(path, O_RDWR | O_CREAT | O_TRUNC));
    return NativeFile(std::make_unique<Handle>(fd));
}

Result<std::optional<NativeFile>> NativeFile::create_new(const std::u16string& path) {
    ASSIGN_OR_RETURN(const std::string p, native_path(path));
    // O_EXCL makes the open fail with EEXIST when the name exists in any form, even as a dangling
    // link.
    constexpr int FLAGS = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW;
    auto fd = open_path(path, FLAGS);
    if (!fd) {
        if (fd.error().os_code() != EEXIST) return fail(fd.error());
        // unlink removes a link itself, never its target; a folder stays.
        struct stat there {};
        // lstat describes the link itself; stat would follow it and could mistake a link to a
        // folder for a folder.
        if (::lstat(p.c_str(), &there) != 0) return fail(last_errno());
        if (S_ISDIR(there.st_mode)) return std::nullopt;
        if (::unlink(p.c_str()) != 0) return fail(last_errno());
        // Another process may take the name between the unlink and this open; O_EXCL notices, and
        // the caller is told to choose another name.
        fd = open_path(path, FLAGS);
        if (!fd) {
            if (fd.error().os_code() == EEXIST) return std::nullopt;
            return fail(fd.error());
        }
    }
    return NativeFile(std::make_unique<Handle>(*fd));
}

Result<std::size_t> NativeFile::read_some(std::span<std::uint8_t> out) {
    for (;;) {
        ssize_t n = ::read(handle_->fd, out.data(), out.size());
        // Zero means the end of the file, or an empty `out`; fewer bytes than asked for is a
        // normal result.
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return fail(last_errno());
    }
}

Result<void> NativeFile::write_all(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(handle_->fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(last_errno());
        }
        // write may accept only part of the bytes, so the loop goes on with the rest.
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return {};
}

Result<void> NativeFile::seek(std::uint64_t offset) {
    if (::lseek(handle_->fd, static_cast<off_t>(offset), SEEK_SET) < 0) return fail(last_errno());
    return {};
}

Result<void> NativeFile::sync() {
    if (::fsync(handle_->fd) != 0) return fail(last_errno());
    return {};
}

Result<void> NativeFile::close() {
    // A moved-from file has no handle and counts as closed.
    if (!handle_ || handle_->release()) return {};
    return fail(last_errno());
}

Result<void> replace_file(const std::u16string& source, const std::u16string& target) {
    ASSIGN_OR_RETURN(const std::string from, native_path(source));
    ASSIGN_OR_RETURN(const std::string to, native_path(target));
    // A rename that fails has changed nothing.
    if (::rename(from.c_str(), to.c_str()) != 0) {
        // Taken before the deletion below, whose own failure would overwrite errno.
        Error e = last_errno();
        (void)delete_file(source);
        return fail(e);
    }
    // The rename itself reaches the disk only with its folder.
    int dir = ::open(parent_of(to).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A failure to open or sync the folder is not reported, because by now the target already has
    // its new content.
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
    return {};
}

Result<void> delete_file(const std::u16string& path) {
    ASSIGN_OR_RETURN(const std::string p, native_path(path));
    if (::unlink(p.c_str()) != 0) return fail(last_errno());
    return {};
}
