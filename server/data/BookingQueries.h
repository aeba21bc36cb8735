// What the web back office reads from the booking log: the bookings list, the day's takings by counter and
// by hour, the commissions list, and the kinds of booking with their names.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "server/data/CorpLists.h"

namespace Server::Corp {

struct BookingKind {
    const char* code;  // as the booking log stores it
    const char* name;
};
const std::vector<BookingKind>& BookingKinds();
// The name of the kind of the booking log row `b` in SQL.
const std::string& KindNameSql();

// Every booking: time, serial, kind, shop, card, amounts, detail, counter address, cashier.
const ListDefinition& BookingList();
// The takings of bookings by shop, counter address and cashier (give it TakingsOf a day).
const ListDefinition& TakingsList();
Condition TakingsOf(const std::string& day);
// Commissions by day and staff member.
const ListDefinition& CommissionList();

// Conditions on booked_at of the booking log `b` from `from` (inclusive) to `to` (exclusive), both
// "YYYY-MM-DD HH:MM:SS".
Condition BookedBetween(const std::string& from, const std::string& to);
// The bookings of one day ("YYYY-MM-DD", followed by `nextDay`). `byAmount`: the list is sorted by amount, and the condition is
// the one the day-and-amount index serves, so a page is read without sorting the day's every row.
Condition BookedOn(const std::string& day, const std::string& nextDay, bool byAmount);
// The column of BookingList() that shows the amount.
int BookingAmountColumn();

struct DayTotals {
    std::array<int64_t, 24> takingsByHourFen{};  // cash, bank card and card balance
    int64_t takingsFen = 0;
    int64_t rechargeFen = 0;
    int64_t pointsUsed = 0;
    int64_t bookings = 0;
};
// The totals of one day ("YYYY-MM-DD"). False on a storage failure.
bool ReadDayTotals(Database& db, const std::string& merchantCode, const std::string& day, DayTotals& totals);

// The number of bookings of a card from `from` to `to` (exclusive), of a given amount when `amountFen` is
// not negative.
int64_t CountCardBookings(Database& db, const std::string& merchantCode, const std::string& card,
                          const std::string& from, const std::string& to, int64_t amountFen);

// The merchant's shops: code and name.
std::vector<std::pair<std::string, std::string>> ShopsOf(Database& db, const std::string& merchantCode);

}  // namespace Server::Corp
