/*
 * Runs the points redemption dialog. onOk needs a chosen member and a typed number of points, and
 * sends them as a CONSUME request (selector kConsumeSelector) built by buildRedeemRequest through
 * the booking guard. It keeps the typed text and the member name in m_pending. The reply, or an
 * unknown outcome settled by the cashier, takes that entry back, prints the receipt on success and
 * resets only the entry still on screen.
 */
#include "member/CMemScoreDlg.h"

#include <QPushButton>

#include <cmath>
#include <cstdio>
#include <vector>

#include "member/AccountRules.h"
#include "member/ConsumeRules.h"
#include "ui_CMemScoreDlg.h"
#include "widgets/ControlIds.h"
#include "widgets/DialogPlacement.h"

namespace Member {

CMemScoreDlg::CMemScoreDlg(MemberDialogServices services, QWidget* parent)
    : CMemberDialog(std::move(services), parent), m_form(std::make_unique<Ui::CMemScoreDlg>()) {
    (void)WexoWidgets::loadDialogForm(*m_form, *this, {kPointsEdit, kLookupEdit, kPasswordEdit, 1, 2});
    setUpMemberDialog({kNoRequester, kLookupOffset, kPasswordEdit}, {kLookupEdit, kPasswordEdit});
    (void)enterChain().link(kPointsEdit, kLookupEdit);
    applyMemberLook();
    setUpBookingGuard(kJournalName);
    m_form->okButton->setDefault(true);
    connect(m_form->okButton, &QPushButton::clicked, this, &CMemScoreDlg::onOk);
    connect(m_form->cancelButton, &QPushButton::clicked, this, &CMemScoreDlg::reject);
}

CMemScoreDlg::~CMemScoreDlg() = default;

void CMemScoreDlg::initialise() {
    // When openBookingEntry refuses a new entry, focus, fields and placement stay as they were.
    if (!openBookingEntry(m_pending)) return;
    lineEdit(kPointsEdit)->setFocus();
    reset();
    WexoWidgets::centreOver(*this, parentWidget(), kMoveLeft);
}

void CMemScoreDlg::reset() {
    for (int id : {kPointsEdit, kLookupEdit, kPasswordEdit}) setFieldText(id, "");
    resetLookup();
}

void CMemScoreDlg::accept() {
    onOk();
}

void CMemScoreDlg::onOk() {
    if (!readyForNewBooking()) return;
    const Protocol::MemberRecord* member = selectedMember();
    // The member is checked before the points, so an empty dialog first asks for a member.
    if (member == nullptr) return information(kChooseMember);
    const std::string pointsText = fieldText(kPointsEdit);
    if (pointsText.empty()) return information(kEnterPoints);

    // The text is kept alongside the integer, because the receipt and the late notice show the
    // points as the cashier typed them.
    const int points = typedInteger(pointsText);
    // The facts carry no money amount, 0 cents, and give the points instead.
    const BookingFacts facts{member->cardNumber, member->memberName, 0, points};
    const Protocol::ConsumeRequest request =
        buildRedeemRequest(services().session, member->cardNumber, points, services().userName,
                           lineEdit(kPasswordEdit)->text().toStdString());
    if (!sendBooking<Protocol::Command::Consume>(facts, kStep, kConsumeSelector, request,
                                                 {kPackFailed, kSendFailed}))
        return;
    // Kept only after a successful send, so a pack or send failure leaves no pending entry.
    m_pending.keep(PendingRedemption{pointsText, member->memberName});
}

void CMemScoreDlg::onReply(Protocol::Command command, uint32_t selector, const uint8_t* body, size_t length) {
    if (command == Protocol::Command::Consume && selector == kConsumeSelector) onConsumeReply(body, length);
}

void CMemScoreDlg::onConsumeReply(const uint8_t* body, size_t length) {
    const std::optional<Protocol::ConsumeReply> reply = takeConsumeReply(body, length);
    if (!replyAnswersBooking(kStep, reply, kReplyUnreadable)) return;
    // take returns the kept redemption and whether its entry is still on screen, judged with the
    // dialog's visibility.
    const auto [redemption, onScreen] = m_pending.take(isVisible());
    // The balance is handed over in cents, e.g. 8.2 gives 820; when takeAnswer refuses, the result
    // code picks the message and nothing is printed.
    if (!takeAnswer(reply->result, reply->serialNumber, std::llround(double(reply->balanceAfter) * 100)))
        return information(redeemResultMessage(reply->result));
    printReceipt(*reply, redemption);
    tellSucceeded(
        onScreen, redeemResultMessage(0), [this] { reset(); }, kLateSuccess, reply->serialNumber.c_str(),
        redemption.pointsText.c_str());
}

void CMemScoreDlg::onUnknownOutcome() {
    // Both are read before asking the cashier, because the callback forgets the pending entry.
    const bool onScreen = m_pending.onScreen(isVisible());
    const PendingRedemption redemption = m_pending.details();
    OutcomeWording wording{
        "积分兑换", {"兑换积分：" + redemption.pointsText}, pointsEvidence, kBookedAnswer, kNotBookedAnswer};
    resolveUnknownOutcome(
        kBookedSlipTitle,
        [this, onScreen](bool booked) {
            m_pending.forget();
            endUnknownOutcome(booked, onScreen, [this] { reset(); });
        },
        std::move(wording));
}

void CMemScoreDlg::printReceipt(const Protocol::ConsumeReply& reply, const PendingRedemption& redemption) {
    Receipts::ReceiptJob job;
    job.header = Receipts::makeReceiptHeader(services().session, services().userName, reply.serialNumber,
                                             redemption.memberName);
    // A fixed payment line is used here instead of a payment method, since a redemption records no
    // payment kind.
    job.ownPaymentLine = kPaymentLine;
    char balance[64];
    std::snprintf(balance, sizeof balance, "账户余额：￥%0.2f", double(reply.balanceAfter));
    // The lines are copied into the printBody lambda, so their text stays available whenever the
    // printer runs it.
    const std::vector<std::string> lines{"兑换积分：￥" + redemption.pointsText, balance,
                                         "积分余额：" + std::to_string(reply.pointsAfter)};
    job.printBody = [lines](Receipts::ReceiptLines& printer, Receipts::ReceiptStub) {
        for (const std::string& text : lines) printer.printLine(0, text);
    };
    m_lastReceipt = printMemberReceipt(std::move(job), kReceiptKind);
}

}  // namespace Member
