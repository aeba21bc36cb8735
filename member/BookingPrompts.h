// What every booking dialog puts to the cashier about a booking that did not end normally: the
// confirmation before a booked booking is abandoned, the slip printed for the back office to settle it, the
// reply that answers nothing outstanding, and the start-up listing of the journal's unresolved bookings
// that every main window shows when it opens.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "member/BookingGuard.h"
#include "protocol/messages/MemberLookupMessages.h"
#include "protocol/messages/SessionMessages.h"
#include "receipt/ReceiptLayout.h"
#include "widgets/MessageBoxService.h"

namespace Member {

inline constexpr char kAbandonCaption[] = "确定要放弃";
inline constexpr char kUnknownCaption[] = "付款结果未知";
inline constexpr char kPaidAnswer[] = "已扣款";
inline constexpr char kUnpaidAnswer[] = "未扣款";
inline constexpr char kUnresolvedCaption[] = "未完成的交易";
inline constexpr char kJournalFailed[] = "交易日志写入失败，请检查程序目录下的journal文件夹!";
inline constexpr char kSlipKind[] = "slip";

// "%0.2f" of fen as yuan.
[[nodiscard]] std::string yuanText(long long fen);

// How the unknown-outcome question speaks of a booking: "上一笔<what>没有收到结果。", the member and card,
// what was sent, the evidence, "请向后台或顾客核对：这笔<what>是否<booked>？" with the answers `booked` and
// `notBooked`.
struct OutcomeWording {
    std::string what;
    std::vector<std::string> sentLines;
    // The evidence line from the member's record fetched afresh (null: none could be fetched).
    std::function<std::string(const Protocol::MemberRecord* now)> evidence;
    std::string booked;
    std::string notBooked;
    // The evidence line when the lookup brought no readable answer; empty: the same as for no record.
    std::string noAnswer = {};
};
// The evidence line of `wording` for the record fetched afresh (null: none); `answered` is false when the
// lookup brought no readable answer.
[[nodiscard]] std::string evidenceLine(const OutcomeWording& wording, const Protocol::MemberRecord* now,
                                       bool answered);
// A payment: the amount sent, the balance now, "已扣款"/"未扣款".
[[nodiscard]] OutcomeWording paymentWording(const Booking& booking);
// Evidence lines: "会员现在的余额：￥%0.2f" and "会员现在的积分：%u"; "余额未能查询" and "积分未能查询" without a
// record.
[[nodiscard]] std::string balanceEvidence(const Protocol::MemberRecord* now);
[[nodiscard]] std::string pointsEvidence(const Protocol::MemberRecord* now);

// Puts the unknown outcome to the cashier with its evidence line; true for the `booked` answer.
[[nodiscard]] bool askWhetherBooked(WexoWidgets::MessageBoxService& boxes, QWidget* owner,
                                    const Booking& booking, const OutcomeWording& wording,
                                    const std::string& evidence);

// "流水号：S\n会员：M\n金额：￥A\n<what>。确定放弃吗？放弃后打印“<slip>”单交后台处理。"; OK abandons.
[[nodiscard]] bool confirmAbandon(WexoWidgets::MessageBoxService& boxes, QWidget* owner,
                                  const Booking& booking, const char* what, const char* slipTitle);

// The unknown outcome with its evidence: the amount sent beside the member's balance as fetched now
// (nullopt: a walk-in, or none could be fetched). True for "已扣款", false for "未扣款".
[[nodiscard]] bool askWhetherPaid(WexoWidgets::MessageBoxService& boxes, QWidget* owner,
                                  const Booking& booking, std::optional<double> balanceNow);

// A reply that answers nothing outstanding: "收到一个没有对应请求的回复（流水号 S），未做处理。".
[[nodiscard]] QString unmatchedReplyText(const std::string& serial);

// The slip for the back office: the shared receipt head (serial "未知" when none), then the title, the
// member, the card, the amount and, for a points booking, the points.
[[nodiscard]] Receipts::ReceiptJob makeBookingSlip(const Protocol::SessionInfo& session,
                                                   const Booking& booking, const char* title);

// At a main window's start: lists the journal's unresolved bookings (serial, time, member, amount) and asks
// whether they have been handed to the back office; OK journals them as handed over, so they are not listed
// again, Cancel lists them at the next start. Nothing is shown when there are none. Returns how many were
// listed.
int listUnresolvedBookings(WexoWidgets::MessageBoxService& boxes, QWidget* owner,
                           const BookingJournal& journal);

}  // namespace Member
