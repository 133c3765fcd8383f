/*
 * Reads the Windows clock as whole UTC seconds and as local calendar fields.
 */
#include "base/clock.h"

#include <windows.h>

std::int64_t unix_seconds_now() {
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    // 100 ns ticks since 1601; floor division keeps times before 1970 apart.
    std::int64_t ticks = (static_cast<std::int64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    std::int64_t since_1970 = ticks - 116444736000000000LL;
    std::int64_t seconds = since_1970 / 10000000;
    // Division truncates toward zero: half a second before 1970 is -5000000 ticks, which divide to
    // 0 and become -1 here.
    if (since_1970 % 10000000 < 0) --seconds;
    return seconds;
}

LocalTime local_time_now() {
    SYSTEMTIME t;
    GetLocalTime(&t);
    return {t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
}
