// One round trip per process, so that its peak memory can be measured alone.
//   model_bench_tool generate FILE MIB
//   model_bench_tool round-trip SOURCE TARGET [copying]
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "generated_log.h"
#include "base/text.h"
#include "round_trip.h"

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "generate" && argc == 4) {
        UninstallLog log = generate_log(std::strtoull(argv[3], nullptr, 10) << 20);
        auto r = write_uninstall_log(*utf8_to_utf16(argv[2]), log.header, log.recs);
        if (!r) std::fprintf(stderr, "%s\n", r.error().text().c_str());
        return r ? 0 : 1;
    }
    if (mode == "round-trip" && (argc == 4 || argc == 5)) {
        bool in_place = argc == 4;
        auto r = round_trip(*utf8_to_utf16(argv[2]), *utf8_to_utf16(argv[3]), in_place);
        if (!r) {
            std::fprintf(stderr, "%s\n", r.error().text().c_str());
            return 1;
        }
        struct rusage usage;
        getrusage(RUSAGE_SELF, &usage);
        std::printf("%ld\n", usage.ru_maxrss);  // KiB
        return 0;
    }
    std::fprintf(stderr, "usage: model_bench_tool generate FILE MIB | round-trip SOURCE TARGET [copying]\n");
    return 2;
}
