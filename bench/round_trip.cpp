#include "round_trip.h"

#include <cstdio>
#include <vector>

#include "generated_log.h"
#include "base/text.h"
#include "model/file_io.h"
#include "model/filerec/rebase.h"
#include "model/uninstall_log.h"

namespace {

// A rename without the folder's flush that replace_file adds.
Result<void> rename_unsynced(const std::u16string& from, const std::u16string& to) {
    auto a = utf16_to_utf8(from), b = utf16_to_utf8(to);
    if (!a || !b || std::rename(a->c_str(), b->c_str()) != 0) return fail(Error::other("rename failed"));
    return {};
}

} // namespace

Result<void> round_trip(const std::u16string& source, const std::u16string& target, bool in_place) {
    auto log = read_uninstall_log(source);
    if (!log) return fail(log.error());
    auto rebased = in_place ? rebase_all(std::move(log->recs), BENCH_UPDATE_FOLDER)
                            : rebase_all(log->recs, BENCH_UPDATE_FOLDER);
    if (!rebased) return fail(rebased.error());
    return write_uninstall_log(target, log->header, *rebased);
}

Result<void> round_trip_unsynced(const std::u16string& source, const std::u16string& target) {
    auto log = read_uninstall_log(source);
    if (!log) return fail(log.error());
    auto rebased = rebase_all(std::move(log->recs), BENCH_UPDATE_FOLDER);
    if (!rebased) return fail(rebased.error());
    const std::u16string temp = uninstall_log_temp_path(target);
    auto file = NativeFile::create_for_writing(temp);
    if (!file) return fail(file.error());
    if (auto r = write_uninstall_log_to(*file, log->header, *rebased); !r) return r;
    if (auto r = file->close(); !r) return r;
    return rename_unsynced(temp, target);
}

Result<void> copy_file(const std::u16string& source, const std::u16string& target, CopyKind kind, bool sync) {
    const std::u16string written = kind == CopyKind::Atomic ? uninstall_log_temp_path(target) : target;
    auto in = NativeFile::open_for_reading(source);
    if (!in) return fail(in.error());
    auto out = NativeFile::create_for_writing(written);
    if (!out) return fail(out.error());
    std::vector<std::uint8_t> buffer(64 * 1024);
    for (;;) {
        auto n = in->read_some(buffer);
        if (!n) return fail(n.error());
        if (*n == 0) break;
        if (auto r = out->write_all(std::span(buffer).first(*n)); !r) return r;
    }
    if (sync)
        if (auto r = out->sync(); !r) return r;
    if (auto r = out->close(); !r) return r;
    if (kind == CopyKind::Plain) return {};
    return sync ? replace_file(written, target) : rename_unsynced(written, target);
}
