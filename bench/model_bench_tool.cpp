// One operation per process, as the updater runs it, for timing from outside
// and for the process's peak memory:
//   model_bench_tool generate FILE MIB
//   model_bench_tool round-trip LOG          (rewrites LOG in place)
//   model_bench_tool unwritten LOG           (the same pass, nothing written)
//   model_bench_tool copy SOURCE TARGET      (the same-durability copy)
// Each operation prints its peak resident memory in KiB on standard output.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/text.h"
#include "generated_log.h"
#include "round_trip.h"

namespace {

int report(const Result<void>& r) {
    if (!r) {
        std::fprintf(stderr, "%s\n", r.error().text().c_str());
        return 1;
    }
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%ld\n", usage.ru_maxrss);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    auto path = [&](int i) { return *utf8_to_utf16(argv[i]); };
    if (mode == "generate" && argc == 4) {
        UninstallLog log = generate_log(std::strtoull(argv[3], nullptr, 10) << 20);
        return report(write_uninstall_log(path(2), log.header, log.recs));
    }
    if (mode == "round-trip" && argc == 3) return report(round_trip(path(2)));
    if (mode == "unwritten" && argc == 3) return report(round_trip_unwritten(path(2)));
    if (mode == "copy" && argc == 4) return report(durable_copy(path(2), path(3)));
    std::fprintf(stderr,
                 "usage: model_bench_tool generate FILE MIB | round-trip LOG | unwritten LOG | copy SOURCE TARGET\n");
    return 2;
}
