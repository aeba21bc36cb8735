/*
 * Builds the texts and message boxes that booking dialogs show for a booking that did not end
 * normally, and the slip printed for the back office to settle it. Small helpers turn fen into a
 * two-decimal yuan string, and put the walk-in and unknown-serial texts in place of an empty name
 * or serial. The question builders join these into one multi-line text for the MessageBoxService.
 * For an unknown outcome, a wording (paymentWording or a dialog's own) and an evidence line go
 * into askWhetherBooked. listUnresolvedBookings reads the journal's unresolved bookings and, on
 * OK, journals each as handed over.
 */
#include "member/BookingPrompts.h"

#include <cstdio>
#include <vector>

namespace Member {
namespace {

QString text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

// An empty name means a walk-in, so the walk-in text is shown in its place and the member line is
// never left blank.
std::string memberText(const std::string& name) {
    return name.empty() ? std::string("散客") : name;
}

// A booking that never got a readable answer has no serial, so prompts, slips and the listing show
// the unknown text instead.
std::string serialText(const std::string& serial) {
    return serial.empty() ? std::string("未知") : serial;
}

}  // namespace

// Divides by 100.0 in double and rounds to two places: 1234 fen gives "12.34", and -5 gives
// "-0.05". 48 bytes hold any long long's digits with room to spare.
std::string yuanText(long long fen) {
    char yuan[48];
    std::snprintf(yuan, sizeof yuan, "%0.2f", double(fen) / 100.0);
    return yuan;
}

bool confirmAbandon(WexoWidgets::MessageBoxService& boxes, QWidget* owner, const Booking& booking,
                    const char* what, const char* slipTitle) {
    // The detail line is added only when the booking has one, so an empty detail leaves no blank
    // line before the question.
    const std::string question = "流水号：" + serialText(booking.serial) + "\n会员：" +
                                 memberText(booking.facts.memberName) + "\n金额：￥" +
                                 yuanText(booking.facts.amountFen) + "\n" +
                                 (booking.facts.detail.empty() ? "" : booking.facts.detail + "\n") + what +
                                 "。确定放弃吗？放弃后打印“" + slipTitle + "”单交后台处理。";
    return boxes.question(owner, text(question), QString::fromUtf8(kAbandonCaption)) ==
           WexoWidgets::MessageAnswer::Ok;
}

// Unlike yuanText, the record's balance is already in yuan and is printed as it stands: 12.5 gives
// "12.50".
std::string balanceEvidence(const Protocol::MemberRecord* now) {
    if (now == nullptr) return "余额未能查询";
    char balance[64];
    std::snprintf(balance, sizeof balance, "%0.2f", double(now->balance));
    return std::string("会员现在的余额：￥") + balance;
}

std::string pointsEvidence(const Protocol::MemberRecord* now) {
    return now == nullptr ? std::string("积分未能查询")
                          : "会员现在的积分：" + std::to_string(now->points);
}

// A lookup with no readable answer uses the wording's own noAnswer text when it has one.
// Otherwise, and for every answered lookup, the evidence function decides from the record (null
// when none was fetched). A wording without an evidence function gives an empty line.
std::string evidenceLine(const OutcomeWording& wording, const Protocol::MemberRecord* now, bool answered) {
    if (!answered && !wording.noAnswer.empty()) return wording.noAnswer;
    return wording.evidence ? wording.evidence(now) : std::string();
}

OutcomeWording paymentWording(const Booking& booking) {
    return {"付款",
            {"发送的金额：￥" + yuanText(booking.facts.amountFen)},
            balanceEvidence,
            kPaidAnswer,
            kUnpaidAnswer};
}

bool askWhetherBooked(WexoWidgets::MessageBoxService& boxes, QWidget* owner, const Booking& booking,
                      const OutcomeWording& wording, const std::string& evidence) {
    std::string question = "上一笔" + wording.what + "没有收到结果。\n会员：" +
                           memberText(booking.facts.memberName) + "\n卡号：" + booking.facts.card + "\n";
    for (const std::string& line : wording.sentLines) question += line + "\n";
    question += evidence + "\n请向后台或顾客核对：这笔" + wording.what + "是否" + wording.booked + "？";
    // The first choice is the booked answer, so only Yes counts as booked; any other answer counts
    // as not booked.
    return boxes.choose(owner, text(question), QString::fromUtf8(kUnknownCaption), text(wording.booked),
                        text(wording.notBooked)) == WexoWidgets::MessageAnswer::Yes;
}

bool askWhetherPaid(WexoWidgets::MessageBoxService& boxes, QWidget* owner, const Booking& booking,
                    std::optional<double> balanceNow) {
    // Without a balance the evidence says it could not be fetched. With one, a record carrying
    // only the balance is built so that balanceEvidence formats both cases alike; the double is
    // narrowed to the record's float.
    std::string evidence = balanceEvidence(nullptr);
    if (balanceNow) {
        Protocol::MemberRecord now;
        now.balance = float(*balanceNow);
        evidence = balanceEvidence(&now);
    }
    return askWhetherBooked(boxes, owner, booking, paymentWording(booking), evidence);
}

QString unmatchedReplyText(const std::string& serial) {
    return text("收到一个没有对应请求的回复（流水号 " + serialText(serial) + "），未做处理。");
}

Receipts::ReceiptJob makeBookingSlip(const Protocol::SessionInfo& session, const Booking& booking,
                                     const char* title) {
    Receipts::ReceiptJob job;
    std::optional<std::string> member;
    // The member goes to the shared header only when named, so a walk-in's slip carries no member.
    if (!booking.facts.memberName.empty()) member = booking.facts.memberName;
    job.header = Receipts::makeReceiptHeader(session, {}, serialText(booking.serial), member);
    const std::string heading = title;
    const std::string card = "卡号：" + booking.facts.card;
    const std::string amount = "金额：￥" + yuanText(booking.facts.amountFen);
    const std::string points =
        booking.facts.points ? "积分：" + std::to_string(*booking.facts.points) : std::string();
    const std::string detail = booking.facts.detail;
    const std::string id = "单号：" + booking.id;
    // The lambda holds its own copies of every line, so the job can be printed after the booking
    // is gone. Lines left empty, such as no points or no detail, are skipped.
    job.printBody = [heading, card, amount, points, detail, id](Receipts::ReceiptLines& printer,
                                                                Receipts::ReceiptStub) {
        for (const std::string& line : {heading, card, amount, points, detail, id})
            if (!line.empty()) printer.printLine(0, line);
    };
    return job;
}

int listUnresolvedBookings(WexoWidgets::MessageBoxService& boxes, QWidget* owner,
                           const BookingJournal& journal) {
    const std::vector<UnresolvedBooking> open = journal.unresolved();
    if (open.empty()) return 0;
    std::string listing = "以下交易已经发出但没有完成，可能已经付款：\n";
    for (const UnresolvedBooking& booking : open) {
        listing += "流水号 " + serialText(booking.serial) + "  时间 " + booking.time + "  会员 " +
                   memberText(booking.member) + "  金额 ￥" + yuanText(booking.amountFen);
        if (!booking.detail.empty()) listing += "  " + booking.detail;
        listing += "\n";
    }
    listing += "请交后台核对处理。\n确定：已交后台处理，不再提示；取消：下次启动时再提示。";
    // Cancel writes nothing, so the same bookings are read and listed again at the next start. OK
    // appends a handed-over line for each; a failed append is ignored and leaves that booking to
    // be listed next time.
    if (boxes.question(owner, text(listing), QString::fromUtf8(kUnresolvedCaption)) ==
        WexoWidgets::MessageAnswer::Ok) {
        for (const UnresolvedBooking& booking : open) (void)journal.handOver(booking);
    }
    // The count is of the bookings listed, whichever answer the cashier gave.
    return static_cast<int>(open.size());
}

}  // namespace Member
