#include "member/CInMoneyDlg.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

#include <cmath>
#include <cstdio>
#include <vector>

#include "member/AccountRules.h"
#include "member/ConsumeRules.h"
#include "ui_CInMoneyDlg.h"
#include "widgets/ControlIds.h"

namespace Member {
namespace {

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
    setUpBookingGuard(kJournalName);
    m_form->okButton->setDefault(true);
    connect(m_form->okButton, &QPushButton::clicked, this, &CInMoneyDlg::onOk);
    connect(m_form->cancelButton, &QPushButton::clicked, this, &CInMoneyDlg::reject);
}

CInMoneyDlg::~CInMoneyDlg() = default;

void CInMoneyDlg::initialise() {
    const QRect area = parentWidget() ? parentWidget()->window()->frameGeometry()
                                      : QGuiApplication::primaryScreen()->availableGeometry();
    if (!reloadTerminalSettings()) return;
    ++m_opening;
    // OK waits for a recharge still on its way; the fields are a new entry.
    setOkEnabled(!guard().outstanding());
    reset();
    lineEdit(kRechargeEdit)->setFocus();
    QRect frame = frameGeometry();
    frame.moveCenter(area.center());
    move(frame.topLeft() - QPoint(kMoveLeft, 0));
}

void CInMoneyDlg::reset() {
    for (int id : {kRechargeEdit, kBonusEdit, kLookupEdit, kPasswordEdit}) setFieldText(id, "");
    resetLookup();
}

void CInMoneyDlg::accept() {
    onOk();
}

void CInMoneyDlg::onOk() {
    if (!okEnabled() || guard().outstanding()) return;
    if (guard().state() == BookingState::Unknown) return onUnknownOutcome();
    const int payment = paymentKind();
    if (payment != kCashPayment && payment != kBankCardPayment) return information(kChoosePayment);
    const Protocol::MemberRecord* member = selectedMember();
    if (member == nullptr) return information(kChooseMember);
    const std::string amountText = fieldText(kRechargeEdit);
    if (amountText.empty()) return information(kEnterAmount);

    RechargeInputs inputs;
    inputs.paymentKind = payment;
    inputs.card = member->cardNumber;
    inputs.recharge = typedNumber(amountText);
    inputs.bonus = typedNumber(fieldText(kBonusEdit));
    inputs.operatorName = services().userName;
    inputs.password = lineEdit(kPasswordEdit)->text().toStdString();
    const BookingFacts facts{inputs.card, member->memberName, std::llround(inputs.recharge * 100)};
    if (!sendBooking<Protocol::Command::Recharge>(facts, kStep, kRechargeSelector,
                                                  buildRechargeRequest(services().session, inputs),
                                                  {kPackFailed, kSendFailed}))
        return;
    m_pending = PendingRecharge{inputs.recharge, inputs.bonus, payment, member->memberName, m_opening};
}

void CInMoneyDlg::onReply(Protocol::Command command, uint32_t, const uint8_t* body, size_t length) {
    if (command == Protocol::Command::Recharge) onRechargeReply(body, length);
}

bool CInMoneyDlg::entryOnScreen() const {
    return isVisible() && m_pending && m_pending->opening == m_opening;
}

void CInMoneyDlg::onRechargeReply(const uint8_t* body, size_t length) {
    const std::optional<Protocol::RechargeReply> reply = takeConsumeReply(body, length);
    if (!replyAnswersBooking(kStep, reply.has_value(), reply ? reply->result : -1,
                             reply ? reply->serialNumber : std::string(), kReplyUnreadable))
        return;
    setOkEnabled(true);
    if (reply->result != 0) {
        guard().refused(reply->result);
        const bool onScreen = entryOnScreen();
        m_pending.reset();
        information(rechargeResultMessage(reply->result));
        if (onScreen && rechargeRefusesTheCard(reply->result)) lineEdit(kLookupEdit)->setFocus();
        return;
    }
    guard().succeeded(true, reply->serialNumber, std::llround(double(reply->balanceAfter) * 100));
    const PendingRecharge recharge = m_pending.value_or(PendingRecharge{});
    const bool onScreen = entryOnScreen();
    m_pending.reset();
    printReceipt(*reply, recharge);
    if (!onScreen) {
        char text[256];
        std::snprintf(text, sizeof text, kLateSuccess, reply->serialNumber.c_str(), recharge.recharge);
        information(text);
        return;
    }
    reset();
    information(rechargeResultMessage(0));
    lineEdit(kRechargeEdit)->setFocus();
}

void CInMoneyDlg::onUnknownOutcome() {
    const bool onScreen = entryOnScreen();
    const PendingRecharge recharge = m_pending.value_or(PendingRecharge{});
    OutcomeWording wording{
        "充值",
        {formatted("充值金额：￥%0.2f", recharge.recharge), formatted("赠送金额：￥%0.2f", recharge.bonus)},
        balanceEvidence,
        kBookedAnswer,
        kNotBookedAnswer};
    resolveUnknownOutcome(
        kPaidSlipTitle,
        [this, onScreen](bool booked) {
            m_pending.reset();
            setOkEnabled(true);
            if (booked && onScreen) reset();
        },
        std::move(wording));
}

void CInMoneyDlg::printReceipt(const Protocol::RechargeReply& reply, const PendingRecharge& recharge) {
    Receipts::ReceiptJob job;
    job.header = Receipts::makeReceiptHeader(services().session, services().userName, reply.serialNumber,
                                             recharge.memberName);
    job.paymentMethod = recharge.paymentKind;
    const std::vector<std::string> lines{
        formatted("充值金额：￥%0.2f", recharge.recharge), formatted("赠送金额：￥%0.2f", recharge.bonus),
        formatted("账户余额：￥%0.2f", reply.balanceAfter), "积分余额：" + std::to_string(reply.pointsAfter)};
    job.printBody = [lines](Receipts::ReceiptPrinter& printer, Receipts::ReceiptStub) {
        for (const std::string& line : lines) printer.printLine(0, line);
    };
    m_lastReceipt = printMemberReceipt(std::move(job), kReceiptKind);
}

}  // namespace Member
