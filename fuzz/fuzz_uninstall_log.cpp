// Whole logs from arbitrary bytes: reading never crashes or over-allocates,
// whatever reads must write and read back to the same log, and the streamed
// rewrite gives exactly the bytes, or the error, of reading the whole log,
// rebasing it and writing it.
#include <cstddef>
#include <cstdint>
#include <span>

#include "model/filerec/rebase.h"
#include "model/uninstall_log.h"

namespace {

void require(bool ok) {
    if (!ok) __builtin_trap();
}

bool same_log(const UninstallLog& a, const UninstallLog& b) {
    Header x = a.header, y = b.header;
    x.end_offset = y.end_offset = 0;
    x.crc = y.crc = 0;
    return x == y && a.recs == b.recs;
}

constexpr std::u16string_view ROOT = u"C:\\Users\\Public\\Programs\\Quorvane\\_";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto streamed = rewrite_log_bytes(std::span(data, size), ROOT);
    auto log = parse_uninstall_log(std::span(data, size));
    if (!log) {
        require(!streamed && streamed.error() == log.error());
        return 0;
    }
    auto written = serialize_uninstall_log(log->header, log->recs);
    require(written.has_value());
    auto again = parse_uninstall_log(*written);
    require(again.has_value() && same_log(*log, *again));
    require(again->header.end_offset == written->size());

    auto rebased = rebase_all(log->recs, ROOT);
    if (!rebased) {
        require(!streamed && streamed.error() == rebased.error());
        return 0;
    }
    require(rebased->size() == log->recs.size());
    auto rewritten = serialize_uninstall_log(log->header, *rebased);
    require(rewritten.has_value());
    auto reread = parse_uninstall_log(*rewritten);
    require(reread.has_value() && reread->recs == *rebased);
    require(streamed && *streamed == *rewritten);
    return 0;
}
