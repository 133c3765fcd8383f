// What the parse mode reports on a log: its header and how many records of
// each type it holds, read in one pass without keeping the records.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "base/error.h"
#include "model/byte_io.h"
#include "model/header.h"

struct LogSummary {
    Header header;
    std::map<std::uint16_t, std::uint32_t> counts;  // by type code; types that occur only
};

// Every record is read and verified; errors as in reading the whole log.
Result<LogSummary> summarize_uninstall_log(const std::u16string& path);
Result<LogSummary> summarize_uninstall_log_from(RandomAccessFile& file);

// The header's text form on one line, then one "Records 0x<type> <count>"
// line per type in ascending order of the type code, so that two runs over
// one log print the same text and support staff can compare them.
std::string summary_text(const LogSummary& summary);
