/*
 * Gives the security clock as system time plus the atomic test offset, and formats times for log
 * lines.
 */
#include "server/security/ServerClock.h"

#include <cstdio>
#include <ctime>

#include "common/Clock.h"

namespace Server {

int64_t ServerClock::now() const { return static_cast<int64_t>(std::time(nullptr)) + m_offset.load(); }

std::string LogTimeText(int64_t secondsSinceEpoch) {
    const WexoCommon::CalendarTime t = WexoCommon::ChinaTime(static_cast<std::time_t>(secondsSinceEpoch));
    // 32 bytes hold the 19 characters of the format and the terminator.
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return text;
}

}  // namespace Server
