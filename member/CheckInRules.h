// The rules of period-card visits: the details request of the last 90 days, the text and the running
// duration of the latest visit, the CHECK_IN and CHECK_OUT requests and the messages of their results.
// Times are the UTC+8 clock of every member-service date. Pure functions of their inputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

#include "protocol/messages/MemberCheckInMessages.h"
#include "protocol/messages/SessionMessages.h"

namespace Member {

inline constexpr int kCheckInDays = 90;
inline constexpr char kNoVisitText[] = "\r\n\r\n三个月内无签入记录";

// From the day 90 days before `now` to today, first row 0, one row.
[[nodiscard]] Protocol::GetCheckInDetailsRequest buildCheckInDetailsRequest(
    const Protocol::SessionInfo& session, const std::string& card, std::time_t now);
// Parses a details reply (at most one record is read); nullopt for one that does not parse.
[[nodiscard]] std::optional<Protocol::GetCheckInDetailsReply> takeCheckInDetails(const uint8_t* body,
                                                                                 size_t length);

// The seconds since the epoch of a wire date and time read on the UTC+8 clock.
[[nodiscard]] std::time_t chinaTimeToEpoch(uint32_t date, uint32_t time);
// The text of the visit in "签入信息:", lines ending in "\r\n": the check-in time and operator and the
// state; a visit waiting for its check-out has two empty lines in front, a completed one adds its
// check-out time (the month padded with a space) and the operator.
[[nodiscard]] std::string checkInDetailsText(const Protocol::CheckInRecord& record);
// "%02d:%02d:%02d" of the visit's length so far (waiting: until `now`) or in all (completed). The hours
// run 0 to 23: whole days are not shown. A length below zero (a clock set back) shows 00:00:00.
[[nodiscard]] std::string checkInDuration(const Protocol::CheckInRecord& record, std::time_t now);

[[nodiscard]] Protocol::CheckInRequest buildCheckInRequest(const Protocol::SessionInfo& session,
                                                           const std::string& card, const std::string& remark,
                                                           const std::string& operatorName);
// Both optional fields announced: the remark and the byte 1.
[[nodiscard]] Protocol::CheckOutRequest buildCheckOutRequest(const Protocol::SessionInfo& session,
                                                             const std::string& visit,
                                                             const std::string& remark,
                                                             const std::string& operatorName);
[[nodiscard]] const char* checkInResultMessage(uint8_t result);
[[nodiscard]] const char* checkOutResultMessage(uint8_t result);

// The text with "\r\n" as the line breaks a text control shows.
[[nodiscard]] std::string shownLines(const std::string& text);

}  // namespace Member
