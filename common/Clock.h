// The system's notion of "now": the system clock's UTC time plus 8 hours, whatever the local time zone.
#pragma once

#include <cstdint>
#include <ctime>

namespace WexoCommon {

struct CalendarTime {
    int year = 0;
    int month = 0;  // 1..12
    int day = 0;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int weekday = 0;  // 0 = Sunday
};

// The calendar time at UTC+8 of a point in time given in seconds since the epoch.
CalendarTime ChinaTime(std::time_t secondsSinceEpoch);

// ChinaTime(now).
CalendarTime NowUtc8();

// year * 10000 + month * 100 + day, as dates travel on the wire.
uint32_t DateNumber(const CalendarTime& t);

// hour * 10000 + minute * 100 + second, as times travel on the wire.
uint32_t TimeNumber(const CalendarTime& t);

// The end date that means "no limit".
constexpr uint32_t kUnlimitedEndDate = 19990101;

}  // namespace WexoCommon
