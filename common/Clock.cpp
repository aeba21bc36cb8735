/*
 * Computes calendar fields at UTC+8 by adding eight hours to the epoch seconds and reading the
 * result as UTC with gmtime_r, so the process time zone never matters.
 */
#include "common/Clock.h"

namespace WexoCommon {

CalendarTime ChinaTime(std::time_t secondsSinceEpoch) {
    std::time_t shifted = secondsSinceEpoch + 8 * 3600;
    std::tm tm{};
    gmtime_r(&shifted, &tm);
    return CalendarTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_wday};
}

CalendarTime NowUtc8() { return ChinaTime(std::time(nullptr)); }

uint32_t DateNumber(const CalendarTime& t) {
    // Epoch second 0 gives 1970-01-01 08:00:00, so DateNumber is 19700101 and TimeNumber 80000.
    return static_cast<uint32_t>(t.year * 10000 + t.month * 100 + t.day);
}

uint32_t TimeNumber(const CalendarTime& t) {
    return static_cast<uint32_t>(t.hour * 10000 + t.minute * 100 + t.second);
}

}  // namespace WexoCommon
