// The back office's clock for its security decisions (lockouts, how long ago a connection was lost): the
// system clock plus an offset that tests move forward. One instance per process, shared by the protocol and
// HTTP sides; safe to use from any thread. Booking times do not use it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace Server {

class ServerClock {
public:
    // Seconds since 1970.
    [[nodiscard]] int64_t now() const;
    // Moves the clock forward (tests only: reached through the test control).
    void advance(int64_t seconds) { m_offset += seconds; }

private:
    std::atomic<int64_t> m_offset{0};
};

// A point in time as the log shows it: "2024-05-01 13:40:00" in the system's time (UTC+8).
std::string LogTimeText(int64_t secondsSinceEpoch);

}  // namespace Server
