// What the web back office reads and changes of members: the list, one member with their goods, visits and
// bookings, and freezing or unfreezing a card. The caller holds db.mutex().
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "server/data/CorpLists.h"

namespace Server::Corp {

const ListDefinition& MemberList();
// The members of MemberList() whose names hold `text` (ASCII letters in either case), found among the
// names that hold its first character (member_name_chars) rather than by reading every name.
Condition NameContains(const std::string& merchantCode, const std::string& text);

struct MemberDetail {
    int64_t id = 0;
    std::string shopCode, cardNumber, name, mobile, cardName, photoName;
    int64_t cardType = 0, balanceFen = 0, points = 0, status = 0, validTo = 0, openedDate = 0;
};
// The merchant's member by id; nullopt when there is none (or it is another merchant's).
std::optional<MemberDetail> ReadMember(Database& db, const std::string& merchantCode, int64_t id);

// The member's packages, punch cards, courses, latest visits and latest bookings.
Table MemberPackages(Database& db, const std::string& merchantCode, int64_t memberId);
Table MemberTimesCards(Database& db, const std::string& merchantCode, int64_t memberId);
Table MemberCourses(Database& db, const std::string& merchantCode, int64_t memberId);
Table MemberVisits(Database& db, const std::string& merchantCode, int64_t memberId);
Table MemberBookings(Database& db, const std::string& merchantCode, int64_t memberId);

enum class CardChange { Done, NoSuchMember, NotAllowed, StorageFailure };
// Freezes a normal card or unfreezes a frozen one, and logs the change as a booking of db.actor(), in one
// transaction.
CardChange SetCardFrozen(Database& db, const std::string& merchantCode, int64_t memberId, bool frozen);

// The texts of a member's status and card type.
const char* MemberStatusName(int64_t status);
const char* CardTypeName(int64_t cardType);

}  // namespace Server::Corp
