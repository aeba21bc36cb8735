/*
 * Runs the recharge dialog. onOk checks the payment kind, the member and the amounts in that
 * order, sends one RECHARGE through the base dialog's booking guard, and keeps the recharge,
 * bonus, payment kind and member name in m_pending. onRechargeReply takes that entry back and lets
 * the guard judge the result. On success it prints a receipt and either resets the fields or only
 * reports the late success, depending on whether the same entry is still on screen.
 * onUnknownOutcome uses the same kept details to put an unsettled recharge to the cashier.
 */
#include "member/CInMoneyDlg.h"

#include <QPushButton>

#include <cmath>
#include <cstdio>
#include <vector>

#include "member/AccountRules.h"
#include "member/ConsumeRules.h"
#include "ui_CInMoneyDlg.h"
#include "widgets/ControlIds.h"
#include "widgets/DialogPlacement.h"

namespace Member {
namespace {

// Writes one double through a printf pattern into a 64-byte buffer; snprintf cuts longer output
// short instead of overrunning, so the text holds at most 63 bytes.
std::string formatted(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

}  // namespace

CInMoneyDlg::CInMoneyDlg(MemberDialogServices services, QWidget* parent)
    : CMemberDialog(std::move(services), parent), m_form(std::make_unique<Ui::CInMoneyDlg>()) {
    (void)WexoWidgets::loadDialogForm(
        *m_form, *this,
        {kRechargeEdit, kBonusEdit, kLookupEdit, kPasswordEdit, kCashRadio, kBankCardRadio, 1, 2});
    setUpMemberDialog({kNoRequester, kLookupOffset, kPasswordEdit},
                      {kRechargeEdit, kBonusEdit, kLookupEdit, kPasswordEdit, kCashRadio, kBankCardRadio});
    applyMemberLook();
    // The guard is set up before OK is connected, because onOk relies on readyForNewBooking and
    // sendBooking, which work through that guard.
    setUpBookingGuard(kJournalName);
    m_form->okButton->setDefault(true);
    connect(m_form->okButton, &QPushButton::clicked, this, &CInMoneyDlg::onOk);
    connect(m_form->cancelButton, &QPushButton::clicked, this, &CInMoneyDlg::reject);
}

CInMoneyDlg::~CInMoneyDlg() = default;

void CInMoneyDlg::initialise() {
    // OK waits for a recharge still on its way; the fields are a new entry.
    if (!openBookingEntry(m_pending)) return;
    // Reached only when openBookingEntry accepts a new entry; otherwise the old fields, focus and
    // position are left as they were.
    reset();
    lineEdit(kRechargeEdit)->setFocus();
    WexoWidgets::centreOver(*this, parentWidget(), kMoveLeft);
}

void CInMoneyDlg::reset() {
    // The payment radios are not among the cleared ids, so the cash or bank card choice carries
    // over to the next recharge.
    for (int id : {kRechargeEdit, kBonusEdit, kLookupEdit, kPasswordEdit}) setFieldText(id, "");
    resetLookup();
}

void CInMoneyDlg::accept() {
    // The accept path runs the OK checks instead of closing the dialog, so the dialog stays open
    // after a recharge.
    onOk();
}

void CInMoneyDlg::onOk() {
    if (!readyForNewBooking()) return;
    const int payment = paymentKind();
    // Any payment kind other than cash or bank card, including no choice at all, stops here before
    // the member is checked.
    if (payment != kCashPayment && payment != kBankCardPayment) return information(kChoosePayment);
    const Protocol::MemberRecord* member = selectedMember();
    if (member == nullptr) return information(kChooseMember);
    const std::string amountText = fieldText(kRechargeEdit);
    if (amountText.empty()) return information(kEnterAmount);

    // An amount that typedNumber cannot read gets the same message as an empty field; an
    // unreadable bonus has its own message.
    const std::optional<double> recharge = typedNumber(amountText);
    if (!recharge) return information(kEnterAmount);
    const std::optional<double> bonus = typedNumber(fieldText(kBonusEdit));
    if (!bonus) return information(kBonusWrong);

    RechargeInputs inputs;
    inputs.paymentKind = payment;
    inputs.card = member->cardNumber;
    inputs.recharge = *recharge;
    inputs.bonus = *bonus;
    inputs.operatorName = services().userName;
    inputs.password = lineEdit(kPasswordEdit)->text().toStdString();
    // The guard's facts hold the amount in cents; for example 50.5 becomes 5050 through llround.
    const BookingFacts facts{inputs.card, member->memberName, std::llround(inputs.recharge * 100)};
    if (!sendBooking<Protocol::Command::Recharge>(facts, kStep, kRechargeSelector,
                                                  buildRechargeRequest(services().session, inputs),
                                                  {kPackFailed, kSendFailed}))
        return;
    // The details are kept only after sendBooking succeeds, so a pack or send failure leaves
    // nothing for a reply to match.
    m_pending.keep(PendingRecharge{inputs.recharge, inputs.bonus, payment, member->memberName});
}

// Every Recharge reply goes to onRechargeReply, whatever its selector.
void CInMoneyDlg::onReply(Protocol::Command command, uint32_t, const uint8_t* body, size_t length) {
    if (command == Protocol::Command::Recharge) onRechargeReply(body, length);
}

void CInMoneyDlg::onRechargeReply(const uint8_t* body, size_t length) {
    const std::optional<Protocol::RechargeReply> reply = takeConsumeReply(body, length);
    if (!replyAnswersBooking(kStep, reply, kReplyUnreadable)) return;
    // take hands back the kept recharge together with whether its entry is still the one on
    // screen, judged with the dialog's current visibility.
    const auto [recharge, onScreen] = m_pending.take(isVisible());
    // The balance reaches the guard in cents, e.g. 123.45 gives 12345; a false result means the
    // recharge was not booked, and the result code picks the message.
    if (!takeAnswer(reply->result, reply->serialNumber, std::llround(double(reply->balanceAfter) * 100))) {
        information(rechargeResultMessage(reply->result));
        // Focus goes back to the lookup field only when the entry is still on screen and only for
        // results that refuse the card.
        if (onScreen && rechargeRefusesTheCard(reply->result)) lineEdit(kLookupEdit)->setFocus();
        return;
    }
    printReceipt(*reply, recharge);
    // onScreen chooses between the plain success message with the reset lambda and kLateSuccess
    // filled with the serial number and the recharged amount.
    tellSucceeded(
        onScreen, rechargeResultMessage(0),
        [this] {
            reset();
            lineEdit(kRechargeEdit)->setFocus();
        },
        kLateSuccess, reply->serialNumber.c_str(), recharge.recharge);
}

void CInMoneyDlg::onUnknownOutcome() {
    // onScreen and the details are read before the cashier is asked, because the callback forgets
    // the pending entry.
    const bool onScreen = m_pending.onScreen(isVisible());
    const PendingRecharge recharge = m_pending.details();
    OutcomeWording wording{
        "充值",
        {formatted("充值金额：￥%0.2f", recharge.recharge), formatted("赠送金额：￥%0.2f", recharge.bonus)},
        balanceEvidence,
        kBookedAnswer,
        kNotBookedAnswer};
    resolveUnknownOutcome(
        kPaidSlipTitle,
        [this, onScreen](bool booked) {
            m_pending.forget();
            endUnknownOutcome(booked, onScreen, [this] { reset(); });
        },
        std::move(wording));
}

void CInMoneyDlg::printReceipt(const Protocol::RechargeReply& reply, const PendingRecharge& recharge) {
    Receipts::ReceiptJob job;
    job.header = Receipts::makeReceiptHeader(services().session, services().userName, reply.serialNumber,
                                             recharge.memberName);
    job.paymentMethod = recharge.paymentKind;
    // The lines are built now and copied into the printBody lambda, so their text is still there
    // whenever the printer runs it.
    const std::vector<std::string> lines{
        formatted("充值金额：￥%0.2f", recharge.recharge), formatted("赠送金额：￥%0.2f", recharge.bonus),
        formatted("账户余额：￥%0.2f", reply.balanceAfter), "积分余额：" + std::to_string(reply.pointsAfter)};
    job.printBody = [lines](Receipts::ReceiptLines& printer, Receipts::ReceiptStub) {
        for (const std::string& line : lines) printer.printLine(0, line);
    };
    m_lastReceipt = printMemberReceipt(std::move(job), kReceiptKind);
}

}  // namespace Member
