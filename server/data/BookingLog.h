// The booking log: one row for every booking, whatever its table, with when, where and by whom it was made
// and how it was paid. The web back office reads its bookings, takings and reconciliations from it.
#pragma once

#include <cstdint>
#include <string>

#include "server/Database.h"

namespace Server {

// The log's table and indexes (part of CreateSchema).
const char* BookingLogSchema();

// Makes every booking written through this connection from now on also write its log row: triggers on the
// booking tables (temporary, so they belong to this process's connection alone and the demo seed and
// other programs that open the file are not logged), reading the counter address and cashier from
// db.actor(). False (with db.error()) on failure.
[[nodiscard]] bool InstallBookingLog(Database& db);

// A row the web back office writes itself (a card frozen or unfrozen), for db.actor(), inside the caller's
// transaction. `serialPrefix` starts the serial it is given; returns the serial, empty on failure.
std::string LogWebBooking(Database& db, const std::string& merchantCode, const std::string& shopCode,
                          const std::string& kind, const std::string& cardNumber, int64_t memberId,
                          const std::string& detail);

// "YYYY-MM-DD HH:MM:SS" at UTC+8 for a point in time in seconds since the epoch.
std::string BookingTimeText(int64_t secondsSinceEpoch);

}  // namespace Server
