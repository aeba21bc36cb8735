// What the package, punch-card and course handlers share: keys, amounts, the member checks and the booking
// row of prepaid_bookings.
//
// Every booking checks before it changes anything, and the request's transaction is rolled back when the
// reply refuses, so a refused booking leaves no trace. Keys on the wire (itemKey, timesKey, courseOrderKey,
// courseScheduleKey, timeKey) are the decimal ids of the rows they name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/ResultCodes.h"
#include "server/data/Members.h"
#include "server/handlers/Handlers.h"

namespace Server::PrepaidBooking {

inline constexpr uint32_t kMaxListRows = 200;
inline constexpr int64_t kMaxUsesPerBooking = 100000;

// Payment kinds of prepaid purchases.
inline constexpr uint8_t kPayByCardBalance = 1;
inline constexpr uint8_t kPayCash = 5;
inline constexpr uint8_t kPayBankCard = 6;

// The row id a key names: plain decimal digits without a leading zero, else nullopt.
std::optional<int64_t> parseKey(std::string_view key);

// A money amount or quantity as one booking may carry it: the wire value not negative and its scaled
// integer (fen, hundredths) at most 10^11, else nullopt.
std::optional<int64_t> bookable(float wire, std::optional<int64_t> scaled);

// A quantity kept in hundredths as the wire carries it.
float fromHundredths(int64_t hundredths);

bool isPaymentKind(uint8_t consumeKind);

// The moment of one request: its date for validity checks and its text for the booking rows.
struct Moment {
    uint32_t date = 0;
    std::string text;  // "YYYY-MM-DD HH:MM:SS"
};
Moment now();

bool isPast(uint32_t endDate, uint32_t today);

// The refusal codes one command gives for the member checks.
template <class Result>
struct MemberCodes {
    Result unknown;
    Result wrongPassword;
    Result frozen;  // also for cards not activated yet
    Result expired;
};

// The command's code when the member may not book, else nullopt. Checks in order: known, password, frozen,
// expired.
template <class Result>
std::optional<Result> memberRefusal(const std::optional<MemberRow>& member, bool passwordMatches,
                                    uint32_t today, const MemberCodes<Result>& codes) {
    if (!member) return codes.unknown;
    MemberState state = StateOf(*member, today);
    if (state == MemberState::Deleted) return codes.unknown;
    if (!passwordMatches) return codes.wrongPassword;
    if (state == MemberState::Frozen || state == MemberState::NotActivated) return codes.frozen;
    if (state == MemberState::Expired) return codes.expired;
    return std::nullopt;
}

// The member unless deleted: lists show nothing for a deleted member.
std::optional<MemberRow> listedMember(std::optional<MemberRow> member);

// Takes a card-balance payment from the member; other kinds leave the balance alone.
[[nodiscard]] bool takePayment(Database& db, const MemberRow& member, uint8_t consumeKind, int64_t amountFen);

// One row of prepaid_bookings.
struct Booking {
    const char* kind;
    std::string shopCode;
    int64_t memberId = 0;
    int64_t subjectId = 0;
    std::string subjectName;
    uint8_t consumeKind = 0;
    int64_t amountFen = 0;
    int64_t quantity = 0;
    int64_t bonus = 0;
    int64_t remainingAfter = 0;
    int64_t courseTimeId = 0;
};

// The id and serial number the next booking gets: the prefix, the date and the id ("PC20240315000042").
struct Reservation {
    int64_t id = 0;
    std::string serialNumber;
};
Reservation reserveBooking(Database& db, const char* prefix, uint32_t today);

[[nodiscard]] bool storeBooking(HandlerContext& context, const Reservation& reservation,
                                const Booking& booking, const Moment& moment);

// Reserves the booking's serial and stores its row: the serial, or nullopt on a storage failure.
std::optional<std::string> storeNewBooking(HandlerContext& context, const char* prefix,
                                           const Booking& booking, const Moment& moment);

// The first column of a COUNT(*) statement, 0 when it has no row.
int64_t countOf(Statement& statement);

}  // namespace Server::PrepaidBooking
