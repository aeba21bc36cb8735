/*
 * Runs the member consumption dialog: it computes the amount from the price before discount and
 * the discount, or copies the amount back, as the fields lose focus. onOk checks the payer and the
 * three amounts and sends one CONSUME (selector 1). It keeps a PendingBooking stamped with the
 * current m_opening, the count of showings. onConsumeReply reports the result to the guard, prints
 * the receipt and resets the entry only if entryOnScreen still matches that showing. OK is
 * disabled while a booking is outstanding and re-enabled by the reply or by resolving an unknown
 * outcome.
 */
#include "member/CMemCsumDlg.h"

#include <QEvent>
#include <QFocusEvent>
#include <QPushButton>
#include <QRadioButton>

#include <cmath>
#include <cstdio>

#include "member/AccountRules.h"
#include "member/MemberLookupRules.h"
#include "protocol/ResultCodes.h"
#include "ui_CMemCsumDlg.h"
#include "widgets/ControlIds.h"
#include "widgets/DialogLook.h"
#include "widgets/DialogPlacement.h"

namespace Member {
namespace {

// Writes one double through a printf pattern into a 64-byte buffer; snprintf truncates longer
// output, so the text holds at most 63 bytes.
std::string formatted(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

}  // namespace

CMemCsumDlg::CMemCsumDlg(MemberDialogServices services, QWidget* parent)
    : CMemberDialog(std::move(services), parent), m_form(std::make_unique<Ui::CMemCsumDlg>()) {
    (void)WexoWidgets::loadDialogForm(
        *m_form, *this,
        {kBeforeDiscountEdit, kDiscountEdit, kAmountEdit, kLookupEdit, kPasswordEdit, kCashRadio,
         kBankCardRadio, kCardBalanceRadio, kPointsOptionLabel, kAddPointsRadio, kNoPointsRadio,
         kPointsRuleCombo, kPointsRuleLabel, 1, 2});
    setUpMemberDialog({kMemberConsumeRequester, kLookupOffset, kPasswordEdit},
                      {kBeforeDiscountEdit, kDiscountEdit, kAmountEdit, kLookupEdit, kPasswordEdit,
                       kCashRadio, kBankCardRadio, kCardBalanceRadio});
    applyMemberLook();
    setUpPointsControls(*this, pointsRuleBox());
    setUpBookingGuard(kJournalName);
    m_form->okButton->setDefault(true);
    connect(m_form->okButton, &QPushButton::clicked, this, &CMemCsumDlg::onOk);
    connect(m_form->cancelButton, &QPushButton::clicked, this, &CMemCsumDlg::reject);
    // The filter on these three edits lets eventFilter react when focus leaves them; the amount is
    // copied or recomputed at that moment.
    for (int id : {kAmountEdit, kDiscountEdit, kBeforeDiscountEdit}) lineEdit(id)->installEventFilter(this);
    // The points rows are built from two groups of widgets, the add/no-points choice and the
    // points rule combo; layOut in initialise uses the feature flags to decide what is shown.
    m_pointsRows = std::make_unique<OptionalPointsRows>(
        *this,
        std::vector<QWidget*>{m_form->pointsOptionLabel, m_form->addPointsRadio, m_form->noPointsRadio},
        std::vector<QWidget*>{m_form->pointsRuleLabel, m_form->pointsRuleCombo});
}

CMemCsumDlg::~CMemCsumDlg() = default;

QComboBox& CMemCsumDlg::pointsRuleBox() const {
    return *m_form->pointsRuleCombo;
}

void CMemCsumDlg::initialise() {
    const Protocol::SessionInfo& session = services().session;
    // When the terminal settings cannot be reloaded, nothing is reset and the showing is not
    // counted.
    if (!reloadTerminalSettings()) return;
    // Each showing gets a new number, so a reply to a booking sent in an earlier showing is
    // recognised as no longer on screen.
    ++m_opening;
    // OK waits for a payment still on its way; the fields are a new entry.
    setOkEnabled(!guard().outstanding());
    reset();
    // The discount is kept on a scale of ten, so "10" means full price: the amount is before ×
    // discount / 10.
    setFieldText(kDiscountEdit, "10");
    const bool discountsTyped = session.featureFlags & kDiscountEntryFlag;
    // Both discount inputs are editable only with kDiscountEntryFlag; without it the cashier types
    // just the amount, which also gets the focus.
    lineEdit(kBeforeDiscountEdit)->setEnabled(discountsTyped);
    lineEdit(kDiscountEdit)->setEnabled(discountsTyped);
    m_form->addPointsRadio->setChecked(true);
    const bool rulesInUse = session.featureFlags & kPointsRulesFlag;
    if (rulesInUse) fillPointsRules(pointsRuleBox(), services().pointsRules);
    (void)m_pointsRows->layOut(session.featureFlags & kPointsChoiceFlag, rulesInUse);
    WexoWidgets::centreOver(*this, parentWidget(), kMoveLeft);
    if (!discountsTyped) lineEdit(kAmountEdit)->setFocus();
}

void CMemCsumDlg::reset() {
    m_reply.reset();
    // The discount field is not cleared, unlike the others, and the payment kind is cleared as
    // well, so every booking needs a fresh payment choice.
    for (int id : {kBeforeDiscountEdit, kAmountEdit, kLookupEdit, kPasswordEdit}) setFieldText(id, "");
    clearPaymentKind();
    resetLookup();
}

void CMemCsumDlg::onMemberChosen(const Protocol::MemberRecord& member) {
    // A member's discount is written with one decimal, e.g. 8.5 becomes "8.5"; when
    // consumptionDiscount gives none, the field keeps its value.
    if (const std::optional<double> discount = consumptionDiscount(services().session, member))
        setFieldText(kDiscountEdit, formatted("%0.1f", *discount));
}

void CMemCsumDlg::onAmountLeft() {
    if (services().session.featureFlags & kDiscountEntryFlag) return;
    // Without typed discounts, the price before discount mirrors the amount, so CONSUME carries
    // equal values in both.
    setFieldText(kBeforeDiscountEdit, lineEdit(kAmountEdit)->text().toStdString());
}

void CMemCsumDlg::recomputeAmount() {
    if (!(services().session.featureFlags & kDiscountEntryFlag)) return;
    const std::optional<double> before = typedNumber(fieldText(kBeforeDiscountEdit));
    // An unreadable or negative price before discount shows a message and leaves the amount as it
    // was.
    if (!before || *before < 0) {
        information(kBeforeDiscountWrong);
        return;
    }
    const std::optional<double> discount = typedNumber(fieldText(kDiscountEdit));
    // An out-of-range discount only warns; the amount is still written, and an unreadable discount
    // counts as 0. The 10.000001 limit lets a typed 10 pass despite floating point.
    if (!discount || *discount < 0 || *discount > 10.000001) information(kDiscountWrong);
    // Example: before 200 and discount 8.5 give 200 × 8.5 / 10 = 170, written as "170.00".
    setFieldText(kAmountEdit, formatted("%0.2f", *before * discount.value_or(0) / 10));
}

void CMemCsumDlg::accept() {
    onOk();
}

void CMemCsumDlg::onOk() {
    if (!okEnabled() || guard().outstanding()) return;
    // A booking whose outcome is still unknown must be settled before a new one, so OK reopens the
    // question instead of sending.
    if (guard().state() == BookingState::Unknown) return onUnknownOutcome();
    const Protocol::SessionInfo& session = services().session;
    const Protocol::MemberRecord* member = selectedMember();
    const int payment = paymentKind();
    // choosePayer decides from the member (possibly none), the lookup text and the payment kind;
    // without a consume kind its refusal text is shown.
    const PayerChoice payer = choosePayer(member, fieldText(kLookupEdit), payment);
    if (!payer.consumeKind) {
        information(payer.refusal.c_str());
        return;
    }
    const std::string beforeText = fieldText(kBeforeDiscountEdit);
    const std::string discountText = fieldText(kDiscountEdit);
    const std::string amountText = fieldText(kAmountEdit);
    // An empty field, or one that holds no finite number, is refused with the field's message.
    const std::optional<double> before = typedNumber(beforeText);
    const std::optional<double> discount = typedNumber(discountText);
    const std::optional<double> amount = typedNumber(amountText);
    // The checks run in screen order, so the price before discount is reported first when several
    // fields are wrong.
    if (beforeText.empty() || !before) return information(kEnterBeforeDiscount);
    if (discountText.empty() || !discount) return information(kEnterDiscount);
    if (amountText.empty() || !amount) return information(kEnterAmount);

    ConsumeInputs inputs;
    inputs.consumeKind = *payer.consumeKind;
    inputs.card = payer.card;
    inputs.beforeDiscount = *before;
    inputs.discount = *discount;
    inputs.payAmount = *amount;
    // The points come from pointsToAdd, based on the amount paid, the member and the add/no-points
    // choice with the selected rule.
    inputs.points = pointsToAdd(
        session, member, inputs.payAmount,
        pointsChoiceOf(m_form->noPointsRadio->isChecked(), pointsRuleBox(), services().pointsRules));
    inputs.operatorName = services().userName;
    inputs.password = lineEdit(kPasswordEdit)->text().toStdString();

    // A walk-in has no member, so the facts carry an empty name; the amount is in cents, e.g. 12.5
    // gives 1250.
    const BookingFacts facts{inputs.card, member ? member->memberName : std::string(),
                             std::llround(inputs.payAmount * 100)};
    if (!sendBooking<Protocol::Command::Consume>(
            facts, kStep, kConsumeSelector, buildConsumeRequest(session, inputs), {kPackFailed, kSendFailed}))
        return;
    // The pending booking is recorded only after a successful send, and it carries the current
    // showing number for entryOnScreen.
    m_pending = PendingBooking{inputs.payAmount, payment,
                               member ? std::optional(member->memberName) : std::nullopt, m_opening};
}

void CMemCsumDlg::onReply(Protocol::Command command, uint32_t selector, const uint8_t* body, size_t length) {
    // Only replies on selector 1 are taken, so other CONSUME traffic on this dialog is ignored.
    if (command == Protocol::Command::Consume && selector == kConsumeSelector) onConsumeReply(body, length);
}

bool CMemCsumDlg::entryOnScreen() const {
    // For example, a booking sent in showing 3 is no longer on screen once the dialog is reopened
    // as showing 4, even while it is visible.
    return isVisible() && m_pending && m_pending->opening == m_opening;
}

void CMemCsumDlg::onConsumeReply(const uint8_t* body, size_t length) {
    const std::optional<Protocol::ConsumeReply> reply = takeConsumeReply(body, length);
    // An unreadable reply is passed on with result -1 and an empty serial number.
    if (!replyAnswersBooking(kStep, reply.has_value(), reply ? reply->result : -1,
                             reply ? reply->serialNumber : std::string(), kReplyUnreadable))
        return;
    // OK is enabled again before the result is looked at, so both a refusal and a success free the
    // dialog for the next payment.
    setOkEnabled(true);
    m_reply = reply;
    if (reply->result != Protocol::kSuccessResult) {
        guard().refused(reply->result);
        information(consumeResultMessage(reply->result));
        return;
    }
    guard().succeeded(true, reply->serialNumber, std::llround(double(reply->balanceAfter) * 100));
    const PendingBooking booking = m_pending.value_or(PendingBooking{});
    // onScreen must be read before m_pending is reset, because entryOnScreen depends on it.
    const bool onScreen = entryOnScreen();
    m_pending.reset();
    printReceipt(*reply, booking);
    if (!onScreen) {
        // The cashier has moved on: the booking is told, the entry being typed stays.
        char text[256];
        // The late notice formats the serial number and the amount into a 256-byte buffer, which
        // snprintf truncates if it is exceeded.
        std::snprintf(text, sizeof text, kLateSuccess, reply->serialNumber.c_str(), booking.payAmount);
        information(text);
        return;
    }
    reset();
    information(consumeResultMessage(0));
}

void CMemCsumDlg::onUnknownOutcome() {
    // Read now, before the cashier answers; the callback clears the pending booking.
    const bool onScreen = entryOnScreen();
    resolveUnknownOutcome(kPaidSlipTitle, [this, onScreen](bool paid) {
        m_pending.reset();
        setOkEnabled(true);
        // The fields are cleared only when the cashier confirms the payment went through and the
        // entry is still the one on screen.
        if (paid && onScreen) reset();
    });
}

void CMemCsumDlg::printReceipt(const Protocol::ConsumeReply& reply, const PendingBooking& booking) {
    Receipts::ReceiptJob job;
    job.header = Receipts::makeReceiptHeader(services().session, services().userName, reply.serialNumber,
                                             booking.memberName);
    job.paymentMethod = booking.paymentKind;
    const double amount = booking.payAmount;
    const double balance = reply.balanceAfter;
    const uint32_t points = reply.pointsAfter;
    // The amount, balance and points are copied into the lambda, so it does not depend on the
    // reply or the booking outliving this call.
    job.printBody = [amount, balance, points](Receipts::ReceiptLines& printer, Receipts::ReceiptStub) {
        printer.printLine(0, formatted("消费金额：￥%0.2f", amount));
        printer.printLine(0, formatted("账户余额：￥%0.2f", balance));
        printer.printLine(0, "积分余额：" + std::to_string(points));
    };
    m_lastReceipt = printMemberReceipt(std::move(job), kReceiptKind);
}

bool CMemCsumDlg::eventFilter(QObject* watched, QEvent* event) {
    // Only focus moving within the dialog counts, as judged by movesFocusInside from the focus
    // reason; the event is still passed to the base class afterwards.
    if (event->type() == QEvent::FocusOut && movesFocusInside(static_cast<QFocusEvent*>(event)->reason())) {
        if (watched == lineEdit(kAmountEdit))
            onAmountLeft();
        else if (watched == lineEdit(kDiscountEdit) || watched == lineEdit(kBeforeDiscountEdit))
            recomputeAmount();
    }
    return CMemberDialog::eventFilter(watched, event);
}

}  // namespace Member
