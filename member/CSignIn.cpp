/*
 * Implements the check-in and check-out dialog on top of the shared member dialog. Choosing a
 * member queues a details request. Each details answer is paired with the oldest request still
 * queued and then shown. A visit waiting for check-out starts a one-second timer that rewrites its
 * duration. "签入" and "签退" go out as guarded bookings, and each pending booking records the
 * dialog's opening number. That number lets an answer decide whether it may reset the entry on
 * screen. A booking whose outcome is unknown first fetches the member's latest visit, then asks
 * the cashier whether it was done.
 */
#include "member/CSignIn.h"

#include <QEvent>
#include <QFocusEvent>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cstdio>

#include "member/CheckInRules.h"
#include "member/ConsumeRules.h"
#include "protocol/Packet.h"
#include "protocol/ResultCodes.h"
#include "ui_CSignIn.h"
#include "widgets/ControlIds.h"
#include "widgets/DialogLook.h"
#include "widgets/DialogPlacement.h"

namespace Member {

CSignIn::CSignIn(MemberDialogServices services, QWidget* parent)
    : CMemberDialog(std::move(services), parent), m_form(std::make_unique<Ui::CSignIn>()) {
    (void)WexoWidgets::loadDialogForm(
        *m_form, *this,
        {kLookupEdit, kDetailsText, kDurationText, kRemarkEdit, kCheckOutButton, kCheckInButton, 2});
    // Registers the dialog as lookup requester with the lookup window docked 50 pixels below its
    // top.
    setUpMemberDialog({kCheckInRequester, kLookupOffset, kCheckInButton}, {kLookupEdit, kCheckInButton});
    applyMemberLook();
    for (int id : {kDetailsText, kDurationText})
        (void)WexoWidgets::setControlFont(*this, id, WexoWidgets::songtiFont(kVisitFontHeight));
    // The booking guard keeps its bookings under the journal name "check-in".
    setUpBookingGuard(kJournalName);
    m_form->okButton->setDefault(true);
    connect(m_form->okButton, &QPushButton::clicked, this, &CSignIn::onCheckIn);
    connect(m_form->checkOutButton, &QPushButton::clicked, this, &CSignIn::onCheckOut);
    connect(m_form->cancelButton, &QPushButton::clicked, this, &CSignIn::reject);
    // The timer only runs while a shown visit waits for its check-out; clearShownVisit stops it.
    m_durationTimer.setInterval(kDurationPeriodMs);
    connect(&m_durationTimer, &QTimer::timeout, this, &CSignIn::showDuration);
}

CSignIn::~CSignIn() = default;

std::time_t CSignIn::now() const {
    // A test clock, when set, replaces the system time for the request and the duration.
    return m_clock ? m_clock() : std::time(nullptr);
}

void CSignIn::initialise() {
    // Each opening gets a new number. A booking sent at opening 3 whose answer arrives after a
    // reopening (4) is reported as a late answer instead of resetting the new entry.
    ++m_opening;
    // Reopening while a booking is still out keeps both buttons disabled until its answer.
    setBookingButtonsEnabled(!guard().outstanding());
    reset();
    WexoWidgets::centreOver(*this, parentWidget(), kMoveLeft);
    lineEdit(kLookupEdit)->setFocus();
}

void CSignIn::reset() {
    setFieldText(kLookupEdit, "");
    setFieldText(kRemarkEdit, "");
    clearShownVisit();
    resetLookup();
}

void CSignIn::clearShownVisit() {
    // The timer is stopped first so a later tick finds no visit. Clearing m_visitCard makes "签退"
    // refuse until a visit is shown again.
    m_durationTimer.stop();
    m_visit.reset();
    m_visitCard.clear();
    setShownText(kDetailsText, "");
    setShownText(kDurationText, "");
}

std::string CSignIn::shownText(int id) const {
    const auto* text = WexoWidgets::findControl<QPlainTextEdit>(*this, id);
    return text ? text->toPlainText().toStdString() : std::string();
}

void CSignIn::setShownText(int id, const std::string& text) {
    if (auto* control = WexoWidgets::findControl<QPlainTextEdit>(*this, id))
        control->setPlainText(QString::fromStdString(shownLines(text)));
}

void CSignIn::setBookingButtonsEnabled(bool enabled) {
    setOkEnabled(enabled);
    m_form->checkOutButton->setEnabled(enabled);
}

bool CSignIn::eventFilter(QObject* watched, QEvent* event) {
    // Leaving the card field: the remark was typed for the member typed before.
    if (event->type() == QEvent::FocusOut && watched == lineEdit(kLookupEdit) &&
        movesFocusInside(static_cast<QFocusEvent*>(event)->reason()))
        setFieldText(kRemarkEdit, "");
    return CMemberDialog::eventFilter(watched, event);
}

void CSignIn::onSelectedMemberChanged() {
    // The visit shown belonged to the member chosen before.
    clearShownVisit();
}

void CSignIn::accept() {
    onCheckIn();
}

// --- The latest visit ---

void CSignIn::onMemberChosen(const Protocol::MemberRecord& member) {
    (void)requestDetails(member.cardNumber, DetailsPurpose::Show);
}

void CSignIn::onNoMember() {
    reset();
}

bool CSignIn::requestDetails(const std::string& card, DetailsPurpose purpose) {
    const Protocol::SendResult sent = services().sender.send<Protocol::Command::GetCheckInDetails>(
        services().session, kSelector, buildCheckInDetailsRequest(services().session, card, now()),
        {kDetailsPackFailed, kDetailsSendFailed});
    // Only a request that actually went out is queued, so the queue stays in step with the answers
    // that can come back.
    if (sent != Protocol::SendResult::Sent) return false;
    m_detailsAsked.push_back({card, purpose});
    return true;
}

void CSignIn::onDetailsReply(const uint8_t* body, size_t length) {
    if (m_detailsAsked.empty()) return;  // asked before the connection was lost
    // Answers come in request order, so the oldest queued request is the one this answer belongs
    // to.
    const DetailsAsked asked = m_detailsAsked.front();
    m_detailsAsked.pop_front();
    const std::optional<Protocol::GetCheckInDetailsReply> reply = takeCheckInDetails(body, length);
    std::optional<Protocol::CheckInRecord> latest;
    // The first record is taken as the latest visit; an unreadable or empty reply leaves it empty.
    if (reply && !reply->records.items.empty()) latest = reply->records.items.front();
    const Protocol::MemberRecord* member = selectedMember();
    const bool forShownMember = member != nullptr && member->cardNumber == asked.card;
    if (asked.purpose == DetailsPurpose::Evidence) {
        // Evidence is always put to the cashier, even when unreadable or for a member no longer
        // selected. The visit is shown only if it still belongs to the selected member.
        if (reply && forShownMember) showVisit(latest, asked.card);
        return askAboutUnknownOutcome(latest, reply.has_value());
    }
    if (!forShownMember) return;  // the cashier has moved on to another member
    if (!reply) return information(kDetailsUnreadable);
    showVisit(latest, asked.card);
}

void CSignIn::showVisit(const std::optional<Protocol::CheckInRecord>& visit, const std::string& card) {
    clearShownVisit();
    if (!visit) {
        // No visit in the period: the duration field says so and the remark is emptied.
        setShownText(kDurationText, kNoVisitText);
        setFieldText(kRemarkEdit, "");
        return;
    }
    m_visit = visit;
    m_visitCard = card;
    setShownText(kDetailsText, checkInDetailsText(*visit));
    setShownText(kDurationText, checkInDuration(*visit, now()));
    setFieldText(kRemarkEdit, visit->checkInRemark);
    if (visit->waitingCheckOut == 1) {
        // showDuration runs at once with the flag set, so the focus moves to "签退" now. Later ticks
        // see the flag cleared and leave the focus alone.
        m_focusCheckOutOnTick = true;
        showDuration();
        m_durationTimer.start();
    }
}

void CSignIn::showDuration() {
    // A tick arriving after the visit was cleared changes nothing.
    if (!m_visit) return;
    setShownText(kDurationText, checkInDuration(*m_visit, now()));
    // The first tick offers "签退"; later ones leave the focus where the cashier put it (the remark).
    if (m_focusCheckOutOnTick) m_form->checkOutButton->setFocus();
    m_focusCheckOutOnTick = false;
}

// --- Bookings ---

void CSignIn::onCheckIn() {
    // While a booking is out both buttons do nothing. An unknown outcome is settled before any new
    // booking can be sent.
    if (!okEnabled() || guard().outstanding()) return;
    if (guard().state() == BookingState::Unknown) return onUnknownOutcome();
    const Protocol::MemberRecord* member = selectedMember();
    if (member == nullptr) return information(kChooseMember);
    const BookingFacts facts{member->cardNumber, member->memberName, 0};
    const Protocol::CheckInRequest request = buildCheckInRequest(services().session, member->cardNumber,
                                                                 fieldText(kRemarkEdit), services().userName);
    if (!sendBooking<Protocol::Command::CheckIn>(facts, kCheckInStep, kSelector, request,
                                                 {kCheckInPackFailed, kCheckInSendFailed}))
        return;
    // The check-in button stays untouched here; the check-out button is disabled until the answer.
    m_form->checkOutButton->setEnabled(false);
    m_pending = PendingVisit{true, member->memberName, m_opening};
    lineEdit(kLookupEdit)->setFocus();
}

void CSignIn::onCheckOut() {
    if (!okEnabled() || guard().outstanding()) return;
    if (guard().state() == BookingState::Unknown) return onUnknownOutcome();
    const Protocol::MemberRecord* member = selectedMember();
    if (member == nullptr) return information(kChooseMember);
    // Check-out needs a shown visit that waits for its check-out and belongs to the selected card.
    // This keeps "签退" from closing another member's visit.
    if (!m_visit || m_visit->waitingCheckOut != 1 || m_visitCard != member->cardNumber)
        return information(kCheckInFirst);
    const BookingFacts facts{member->cardNumber, member->memberName, 0};
    const Protocol::CheckOutRequest request = buildCheckOutRequest(
        services().session, m_visit->checkInId, fieldText(kRemarkEdit), services().userName);
    if (!sendBooking<Protocol::Command::CheckOut>(facts, kCheckOutStep, kSelector, request,
                                                  {kCheckOutPackFailed, kCheckOutSendFailed}))
        return;
    m_form->checkOutButton->setEnabled(false);
    m_pending = PendingVisit{false, member->memberName, m_opening};
    // Check-out empties the card field at once; check-in keeps it until the answer.
    setFieldText(kLookupEdit, "");
    lineEdit(kLookupEdit)->setFocus(Qt::OtherFocusReason);
}

// The selector is ignored; the command alone routes the reply.
void CSignIn::onReply(Protocol::Command command, uint32_t, const uint8_t* body, size_t length) {
    switch (command) {
        case Protocol::Command::GetCheckInDetails:
            return onDetailsReply(body, length);
        case Protocol::Command::CheckIn:
            return onCheckInReply(body, length);
        case Protocol::Command::CheckOut:
            return onCheckOutReply(body, length);
        default:
            return;
    }
}

void CSignIn::onCheckInReply(const uint8_t* body, size_t length) {
    Protocol::CheckInReply reply;
    int count = 1;
    const bool readable = Protocol::ParseMessage(body, length, &reply, count) == Protocol::kCodecOk;
    onVisitAnswer(kCheckInStep, readable, reply.result, kCheckInUnreadable);
}

void CSignIn::onCheckOutReply(const uint8_t* body, size_t length) {
    Protocol::CheckOutReply reply;
    int count = 1;
    const bool readable = Protocol::ParseMessage(body, length, &reply, count) == Protocol::kCodecOk;
    onVisitAnswer(kCheckOutStep, readable, reply.result, kCheckOutUnreadable);
}

bool CSignIn::entryOnScreen() const {
    return isVisible() && m_pending && m_pending->opening == m_opening;
}

void CSignIn::onVisitAnswer(const char* step, bool readable, int result, const char* unreadable) {
    // An unreadable answer passes -1 as its result. Answers the guard does not accept for this
    // step stop here.
    if (!replyAnswersBooking(step, readable, readable ? result : -1, {}, unreadable)) return;
    setBookingButtonsEnabled(true);
    const bool checkIn = std::string(step) == kCheckInStep;
    const char* message = checkIn ? checkInResultMessage(result) : checkOutResultMessage(result);
    const PendingVisit visit = m_pending.value_or(PendingVisit{});
    // Whether the entry is on screen is taken before the pending visit is dropped, because it
    // reads m_pending.
    const bool onScreen = entryOnScreen();
    m_pending.reset();
    if (result != Protocol::kSuccessResult) {
        // A refusal leaves the entry as typed so the cashier can correct it.
        guard().refused(result);
        return information(message);
    }
    guard().succeeded(true);
    if (!onScreen) {
        // The cashier has moved on: the booking is told, the entry being typed stays.
        char text[256];
        // The text combines the result message and the member's name; snprintf cuts it to 255
        // bytes.
        std::snprintf(text, sizeof text, kLateAnswer, message, visit.memberName.c_str());
        return information(text);
    }
    reset();
    information(message);
}

void CSignIn::onConnectionLost() {
    m_detailsAsked.clear();  // their answers are lost with the connection
    CMemberDialog::onConnectionLost();
}

void CSignIn::onUnknownOutcome() {
    if (guard().state() != BookingState::Unknown) return;
    // The evidence: the member's latest visit, fetched afresh; without it the cashier is asked at once.
    if (!requestDetails(guard().booking()->facts.card, DetailsPurpose::Evidence))
        askAboutUnknownOutcome(std::nullopt, false);
}

void CSignIn::askAboutUnknownOutcome(const std::optional<Protocol::CheckInRecord>& latest, bool fetched) {
    if (guard().state() != BookingState::Unknown) return;
    const Booking& booking = *guard().booking();
    // The evidence line has three forms: the fetch failed, no visit was found, or the latest
    // visit's lines trimmed.
    std::string evidence = "最近的签入记录：";
    if (!fetched)
        evidence += "无法查询";
    else if (!latest)
        evidence += "三个月内无签入记录";
    else
        evidence += QString::fromStdString(shownLines(checkInDetailsText(*latest))).trimmed().toStdString();
    const OutcomeWording wording{
        booking.step == kCheckInStep ? "签入" : "签退", {}, {}, kDoneAnswer, kNotDoneAnswer};
    const bool done = askWhetherBooked(services().messageBoxes, isVisible() ? this : messageOwner(), booking,
                                       wording, evidence);
    // The question box is modal, so the guard is checked again in case it changed while the
    // question was open.
    if (guard().state() != BookingState::Unknown) return;
    if (done)
        guard().resolvePaid();
    else
        guard().resolveUnpaid();
    // Once resolved, the pending visit is dropped and both buttons come back.
    m_pending.reset();
    setBookingButtonsEnabled(true);
}

}  // namespace Member
