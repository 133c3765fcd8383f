#include "round_trip.h"

#include <vector>

#include "generated_log.h"
#include "model/file_io.h"
#include "model/filerec/rebase.h"
#include "model/uninstall_log.h"

Result<void> round_trip(const std::u16string& source, const std::u16string& target, bool in_place) {
    auto log = read_uninstall_log(source);
    if (!log) return fail(log.error());
    auto rebased = in_place ? rebase_all(std::move(log->recs), BENCH_UPDATE_FOLDER)
                            : rebase_all(log->recs, BENCH_UPDATE_FOLDER);
    if (!rebased) return fail(rebased.error());
    return write_uninstall_log(target, log->header, *rebased);
}

Result<void> plain_copy(const std::u16string& source, const std::u16string& target, bool sync) {
    auto in = NativeFile::open_for_reading(source);
    if (!in) return fail(in.error());
    auto out = NativeFile::create_for_writing(target);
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
    return out->close();
}
