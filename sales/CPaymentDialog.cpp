/*
 * Books a payment for one entry (a sale or bill of the opening window) in two steps on the
 * dialog's guard. OK runs the checks and sends the CONSUME; its answer gives the derived class the
 * serial and starts the goods step, whose success closes the entry paid. Which entry a booking
 * belongs to is kept in `m_booking`, and the guard's state (under way, outstanding, Booked,
 * Unknown) decides whether the entry on screen is held or editable. `resetEntry` sets the entry
 * and owner before each run, `setUpPaymentForm` must have run before `initialise`, and replies
 * reach the dialog through `onReply` whether it is shown or hidden.
 */
#include "sales/CPaymentDialog.h"

#include <QFocusEvent>

#include <cstdio>

#include "common/TypedNumber.h"
#include "member/ConsumeRules.h"
#include "protocol/ResultCodes.h"
#include "sales/InputFilter.h"
#include "sales/SaleLines.h"
#include "sales/ServiceBill.h"
#include "widgets/ControlIds.h"
#include "widgets/DialogPlacement.h"

namespace Sales {
namespace {

constexpr int kOkId = 1;

// Converts fen to yuan before formatting, e.g. 12345 fen is passed to FormatAmount as 123.45.
std::string yuanText(long long fen) {
    return FormatAmount(double(fen) / 100.0);
}

}  // namespace

CPaymentDialog::CPaymentDialog(Member::MemberDialogServices services, PaymentWords words, QWidget* parent)
    : Member::CMemberDialog(std::move(services), parent), m_words(words) {}

CPaymentDialog::~CPaymentDialog() = default;

void CPaymentDialog::setUpPaymentForm(const PaymentControls& controls, int requesterCode) {
    // The controls are kept first because every later step, and `initialise`, `setEntryEditable`
    // and `showBookedEntry`, reach them through `m_controls`.
    m_controls = controls;
    setUpMemberDialog({requesterCode, kLookupOffset, kPasswordEdit}, {kPaidBox, kLookupEdit, kPasswordEdit});
    WexoWidgets::EnterChain& enter = enterChain();
    (void)enter.link(kPasswordEdit, kOkId);
    (void)enter.link(kDueBox, kOkId);
    // Enter on a payment radio checks that radio and moves on to OK, so choosing a method by
    // keyboard leads straight to paying.
    for (QRadioButton* radio : {controls.cashRadio, controls.bankCardRadio, controls.cardBalanceRadio})
        enter.link(radio, controls.okButton, [radio] { radio->setChecked(true); });
    applyMemberLook();
    Member::setUpPointsControls(*this, *controls.pointsRuleCombo);
    m_pointsRows = std::make_unique<Member::OptionalPointsRows>(
        *this,
        std::vector<QWidget*>{controls.pointsOptionLabel, controls.addPointsRadio, controls.noPointsRadio},
        std::vector<QWidget*>{controls.pointsRuleLabel, controls.pointsRuleCombo});
    FilterTyping(*controls.paidEdit, IsDigitOrPoint);
    // Every edit of the paid box recomputes the change through the derived `onPaidEdited`.
    connect(controls.paidEdit, &QLineEdit::textChanged, this, [this] { onPaidEdited(); });
    connect(controls.okButton, &QPushButton::clicked, this, &CPaymentDialog::onOk);
    connect(controls.cancelButton, &QPushButton::clicked, this, &CPaymentDialog::reject);
    // Lets `eventFilter` see the lookup box losing focus, which picks card-balance payment.
    lineEdit(kLookupEdit)->installEventFilter(this);
    setUpBookingGuard(m_words.journalName);
}

// Leaves `m_booking` alone: a booking of an earlier entry goes on and closes its own entry when
// its answers come.
void CPaymentDialog::resetEntry(uint64_t entryId, QWidget* owner) {
    m_entryId = entryId;
    m_owner = owner;
    m_closedPaid = false;
}

bool CPaymentDialog::bookingOfThisEntry() const {
    return m_booking && m_booking->entryId == m_entryId;
}

// Both conditions are needed: a booking recorded for `entryId` that the guard no longer has under
// way does not hold the entry.
bool CPaymentDialog::holdsEntry(uint64_t entryId) const {
    return bookingGuard().underWay() && m_booking && m_booking->entryId == entryId;
}

bool CPaymentDialog::goodsPending() const {
    // Booked here means the CONSUME succeeded and the goods step has not yet succeeded.
    return bookingGuard().state() == Member::BookingState::Booked;
}

QWidget* CPaymentDialog::messageOwner() {
    // `m_owner` is a QPointer, so once the opening window is destroyed message boxes fall back to
    // the member dialog's own owner.
    return m_owner ? m_owner->window() : CMemberDialog::messageOwner();
}

void CPaymentDialog::initialise() {
    m_closedPaid = false;
    // The printer settings of the slips this dialog may print.
    (void)reloadTerminalSettings();
    resetLookup();
    // Held only when the booking under way is this entry's; a booking of another entry leaves the
    // fields editable, and OK then refuses with `otherEntryHeld`.
    const bool held = bookingGuard().underWay() && bookingOfThisEntry();
    setEntryEditable(!held);
    if (held) {
        showBookedEntry();
    } else {
        showDue(false);
        showNewEntry();
    }
    lineEdit(kPaidBox)->setFocus();
    // A payment still on its way keeps OK disabled until its answer.
    setOkEnabled(!bookingGuard().outstanding());
    const Protocol::SessionInfo& session = services().session;
    m_controls.addPointsRadio->setChecked(true);
    const bool rulesInUse = session.featureFlags & Member::kPointsRulesFlag;
    if (rulesInUse) Member::fillPointsRules(*m_controls.pointsRuleCombo, services().pointsRules);
    (void)m_pointsRows->layOut(session.featureFlags & Member::kPointsChoiceFlag, rulesInUse);
    WexoWidgets::centreOver(*this, m_owner, kMoveLeft);
    // Queued so the cashier is asked from the event loop once `initialise` has returned, not from
    // inside it.
    if (held && bookingGuard().state() == Member::BookingState::Unknown)
        QMetaObject::invokeMethod(this, &CPaymentDialog::onUnknownOutcome, Qt::QueuedConnection);
}

void CPaymentDialog::showDue(bool memberPrices) {
    // The paid box is refilled with the due amount and the change set to 0.00, e.g. a due of 5000
    // fen shows "50.00" in both boxes.
    m_dueFen = dueFenOf(memberPrices);
    showDueCaption(memberPrices);
    setFieldText(kDueBox, yuanText(m_dueFen));
    setFieldText(kPaidBox, yuanText(m_dueFen));
    setFieldText(kChangeBox, "0.00");
}

// The entry as it was booked: its amount and card, not a recomputation.
void CPaymentDialog::showBookedEntry() {
    const BookedPayment& payment = *m_booking;
    m_dueFen = payment.dueFen;
    // A non-empty booked card text picks the member-price caption.
    showDueCaption(!payment.card.empty());
    setFieldText(kDueBox, yuanText(payment.dueFen));
    setFieldText(kPaidBox, yuanText(payment.dueFen));
    setFieldText(kChangeBox, "0.00");
    setFieldText(kLookupEdit, payment.card);
    QAbstractButton* radios[] = {m_controls.cashRadio, m_controls.bankCardRadio, m_controls.cardBalanceRadio};
    // Index 0, 1, 2 picks cash, bank card or card balance; any other value leaves the radios as
    // they are.
    if (payment.paymentMethod >= 0 && payment.paymentMethod < 3)
        radios[payment.paymentMethod]->setChecked(true);
}

void CPaymentDialog::setEntryEditable(bool editable) {
    // OK is not touched here; callers enable or disable it separately.
    for (int id : {kPaidBox, kLookupEdit, kPasswordEdit}) lineEdit(id)->setReadOnly(!editable);
    for (QWidget* control : std::initializer_list<QWidget*>{
             m_controls.cashRadio, m_controls.bankCardRadio, m_controls.cardBalanceRadio,
             m_controls.addPointsRadio, m_controls.noPointsRadio, m_controls.pointsRuleCombo})
        control->setEnabled(editable);
}

void CPaymentDialog::onMemberChosen(const Protocol::MemberRecord&) {
    // An entry being paid keeps the amount it was booked with.
    if (bookingGuard().underWay() && bookingOfThisEntry()) return;
    // Recomputes at member prices, which also resets the paid box and the change.
    showDue(true);
}

void CPaymentDialog::accept() {
    // Routes Enter and accept through OK, so the dialog closes as accepted only through
    // `closeEntry`.
    onOk();
}

void CPaymentDialog::onOk() {
    // A request still on its way, or a disabled OK, blocks a second send.
    if (!okEnabled() || bookingGuard().outstanding()) return;
    if (bookingGuard().underWay()) {
        if (!bookingOfThisEntry()) return information(m_words.otherEntryHeld);
        // The payment is booked (only the goods are still to go out), or its outcome is unknown.
        if (bookingGuard().state() == Member::BookingState::Unknown) return onUnknownOutcome();
        // After a lost goods answer, where the words carry a question, the cashier is asked before
        // the goods step repeats.
        if (m_goodsAnswerLost && m_words.lostGoodsQuestion) return askAboutLostGoods();
        sendGoods();
        return;
    }
    // The amount and balance checks come before the goods checks, and only the first refusal is
    // shown.
    std::optional<std::string> refusal = checkPayment();
    if (!refusal) refusal = checkGoods();
    if (refusal) return information(refusal->c_str());
    sendConsume();
}

void CPaymentDialog::reject() {
    // An abandoned entry was paid: it closes as paid with its slip, and can never be paid again.
    if (bookingGuard().state() == Member::BookingState::Booked && !bookingGuard().outstanding() &&
        bookingOfThisEntry() && abandonBooking(m_words.abandonWhat, kNotOutSlipTitle))
        return closeEntry(false);
    CMemberDialog::reject();
}

std::optional<std::string> CPaymentDialog::checkPayment() const {
    const std::optional<double> paid = WexoCommon::ReadTypedNumber(fieldText(kPaidBox));
    // An unreadable amount, or one below the due, is refused: e.g. due 5000 fen and paid "49.99"
    // gives 4999 fen.
    if (!paid || m_dueFen > toFen(*paid)) return kPaidTooLittle;
    // The balance is checked only for card-balance payment with card text entered, and then a
    // member must have been chosen.
    if (paymentKind() == Member::kCardBalancePayment && !fieldText(kLookupEdit).empty()) {
        const Protocol::MemberRecord* member = selectedMember();
        if (member == nullptr) return Member::kChooseMember;
        if (toFen(member->balance) < m_dueFen) return kBalanceTooLow;
    }
    return std::nullopt;
}

void CPaymentDialog::sendConsume() {
    const Protocol::SessionInfo& session = services().session;
    const Protocol::MemberRecord* member = selectedMember();
    const std::string card = fieldText(kLookupEdit);
    const int payment = paymentKind();
    // `choosePayer` may refuse the payer, and then nothing is prepared or sent.
    const Member::PayerChoice payer = Member::choosePayer(member, card, payment);
    if (!payer.consumeKind) {
        information(payer.refusal.c_str());
        return;
    }
    // The derived goods step is prepared before the booking begins, so a refusal there leaves no
    // booking.
    if (!prepareGoods(member, card)) return;
    // The full due amount is both the amount before discount and the amount paid.
    const double due = double(m_dueFen) / 100.0;
    Member::ConsumeInputs inputs;
    inputs.consumeKind = *payer.consumeKind;
    inputs.card = payer.card;
    inputs.beforeDiscount = due;
    inputs.discount = kNoDiscount;
    inputs.payAmount = due;
    inputs.points =
        Member::pointsToAdd(session, member, due,
                            Member::pointsChoiceOf(m_controls.noPointsRadio->isChecked(),
                                                   *m_controls.pointsRuleCombo, services().pointsRules));
    inputs.operatorName = services().userName;
    inputs.password = lineEdit(kPasswordEdit)->text().toStdString();

    const std::optional<std::string> memberName = member ? std::optional(member->memberName) : std::nullopt;
    // When the guard refuses to begin, nothing is recorded and the fields stay editable.
    if (!guard().begin({payer.card, memberName.value_or(""), m_dueFen}, kConsumeStep)) return;
    // Recorded before the send so the answer finds it; `reply` stays empty until the CONSUME
    // succeeds.
    m_booking = BookedPayment{m_entryId, m_dueFen, card, memberName, payment, {}};
    setOkEnabled(false);
    setEntryEditable(false);
    const Protocol::SendResult sent = services().sender.send<Protocol::Command::Consume>(
        session, m_words.consumeSelector, Member::buildConsumeRequest(session, inputs),
        {m_words.consumePackFailed, m_words.consumeSendFailed});
    if (sent == Protocol::SendResult::Sent) return;
    // A failed send means nothing was paid, so the entry is opened for paying again.
    guard().notSent();
    paymentDropped();
}

void CPaymentDialog::sendGoods() {
    // The guard may refuse the goods step, leaving everything as it was.
    if (!guard().sendNext(m_words.goodsStep)) return;
    m_goodsAnswerLost = false;
    setOkEnabled(false);
    if (sendGoodsRequest() == Protocol::SendResult::Sent) return;
    guard().notSent();
    // A failed send re-enables OK so the same goods step can be sent again.
    setOkEnabled(true);
}

// Nothing was paid (not sent, refused, or found unpaid): the entry may be paid afresh.
void CPaymentDialog::paymentDropped() {
    // Clearing the booking ends the hold on the entry.
    m_booking.reset();
    setEntryEditable(true);
    setOkEnabled(true);
}

void CPaymentDialog::onReply(Protocol::Command command, uint32_t selector, const uint8_t* body,
                             size_t length) {
    // A CONSUME is taken only with this dialog's selector, while the goods command is matched by
    // command alone.
    if (command == Protocol::Command::Consume && selector == m_words.consumeSelector)
        onConsumeReply(body, length);
    if (command == m_words.goodsCommand) onGoodsReply(body, length);
}

void CPaymentDialog::onConsumeReply(const uint8_t* body, size_t length) {
    // Parsed before the guard check so an unmatched answer can still be reported, with -1 and an
    // empty serial when unreadable.
    const std::optional<Protocol::ConsumeReply> reply = Member::takeConsumeReply(body, length);
    if (!guard().answers(kConsumeStep)) {
        reportUnmatchedReply(kConsumeStep, reply ? reply->result : -1, reply ? reply->serialNumber : "");
        return;
    }
    if (!reply) {
        guard().unknown();
        information(m_words.consumeUnreadable);
        onUnknownOutcome();
        return;
    }
    // A refusal drops the booking before the message, so the fields are already open when the
    // cashier reads it.
    if (reply->result != Protocol::kSuccessResult) {
        guard().refused(reply->result);
        paymentDropped();
        information(Member::consumeResultMessage(reply->result));
        return;
    }
    // The guard gets the serial and the balance after, converted to fen; the reply is kept for the
    // receipt.
    guard().succeeded(false, reply->serialNumber, toFen(reply->balanceAfter));
    m_booking->reply = *reply;
    applySerial(reply->serialNumber);
    // Cancel hid the dialog, not the booking: the goods go out whether or not it is open.
    sendGoods();
}

void CPaymentDialog::onGoodsReply(const uint8_t* body, size_t length) {
    const std::optional<int> result = goodsResult(body, length);
    if (!guard().answers(m_words.goodsStep)) {
        reportUnmatchedReply(m_words.goodsStep, result.value_or(-1), {});
        return;
    }
    // OK comes back for any matched answer, so a refused or unreadable goods step can be sent
    // again.
    setOkEnabled(true);
    if (!result) {
        // Still booked; the goods may be out. OK puts that to the cashier first where a repeat of the goods
        // step is not recognised as one.
        guard().unknown();
        m_goodsAnswerLost = true;
        information(m_words.goodsUnreadable);
        return;
    }
    if (*result != Protocol::kSuccessResult) {
        // The payment stays booked: only the goods step failed, and OK repeats it.
        guard().refused(*result);
        information(goodsResultMessage(*result));
        return;
    }
    guard().succeeded(true);
    closeEntry(true);
}

void CPaymentDialog::onUnknownOutcome() {
    // With no booking recorded there is nothing to ask about.
    if (!m_booking) return;
    resolveUnknownOutcome(kNotOutSlipTitle, [this](bool paid) {
        // Paid closes the entry with the goods not out; unpaid lets the entry be paid afresh.
        if (paid) return closeEntry(false);
        paymentDropped();
    });
}

void CPaymentDialog::onConnectionLost() {
    // A request on its way while Booked can only be the goods step, so its answer counts as lost.
    if (bookingGuard().outstanding() && bookingGuard().state() == Member::BookingState::Booked)
        m_goodsAnswerLost = true;
    CMemberDialog::onConnectionLost();
    // A goods step lost with the connection may go again (OK); a lost CONSUME waits for the cashier's answer.
    if (bookingGuard().state() == Member::BookingState::Booked) setOkEnabled(true);
}

// The goods step's answer was lost: the cashier, having looked at the back office, says whether the goods
// went out (the entry closes paid, its receipt printed) or not (the goods step goes again).
void CPaymentDialog::askAboutLostGoods() {
    // The serial is empty when the guard holds no booking.
    const std::string serial = bookingGuard().booking() ? bookingGuard().booking()->serial : std::string();
    char question[1024];
    // snprintf truncates the question to fit the 1024-byte buffer.
    std::snprintf(question, sizeof question, m_words.lostGoodsQuestion, serial.c_str());
    const WexoWidgets::MessageAnswer answer =
        services().messageBoxes.question(this, QString::fromUtf8(question), QString::fromUtf8(kLostGoodsCaption),
                                         WexoWidgets::MessageButtons::YesNo);
    if (answer == WexoWidgets::MessageAnswer::No) return sendGoods();
    // Any answer other than Yes or No leaves the booking as it is.
    if (answer != WexoWidgets::MessageAnswer::Yes) return;
    guard().resolveDone();
    closeEntry(true);
}

void CPaymentDialog::closeEntry(bool goodsOut) {
    // Assumes a booking is recorded; it is moved out and cleared before the derived class is told.
    const BookedPayment payment = std::move(*m_booking);
    m_booking.reset();
    m_goodsAnswerLost = false;
    // The dialog counts as shown only when it is visible on the booking's own entry; a booking of
    // an earlier entry closes without closing the dialog.
    const bool shown = isVisible() && payment.entryId == m_entryId;
    setEntryEditable(true);
    if (payment.entryId == m_entryId) m_closedPaid = true;
    entryClosed(payment, goodsOut, shown);
    // Queued so the dialog closes after the current reply or click handler has returned.
    if (shown)
        QMetaObject::invokeMethod(
            this, [this] { done(QDialog::Accepted); }, Qt::QueuedConnection);
}

bool CPaymentDialog::eventFilter(QObject* watched, QEvent* event) {
    // Leaving the card box with a card or phone in it: the member pays from the card balance unless the
    // cashier chooses otherwise.
    if (event->type() == QEvent::FocusOut && watched == lineEdit(kLookupEdit) &&
        movesFocusInside(static_cast<QFocusEvent*>(event)->reason()) && !fieldText(kLookupEdit).empty())
        m_controls.cardBalanceRadio->setChecked(true);
    // The base filter always runs as well, so member-dialog handling of the lookup box still
    // happens.
    return CMemberDialog::eventFilter(watched, event);
}

}  // namespace Sales
