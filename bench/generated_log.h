// A large uninstall log shaped like a real one, for the benchmarks: mostly
// file records (0x82, a path and four empty fields) and folder records (0x81)
// under the update folder, some registry and other records between them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/uninstall_log.h"

inline const std::u16string BENCH_APP_FOLDER = u"C:\\Users\\Public\\Programs\\Quorvane";
inline const std::u16string BENCH_UPDATE_FOLDER = BENCH_APP_FOLDER + u"\\_";

// Records whose encoded stream comes to about `bytes`, and a header for them.
UninstallLog generate_log(std::uint64_t bytes);
