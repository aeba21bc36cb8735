/*
 * Holds one pending question: start records the booking, wording, owner and callback. It then
 * either asks at once or sends a card-number lookup through the lookup window and waits for a
 * MemberRequester callback. A set m_booking is the waiting state. ask ends it before the box
 * shows, so later callbacks for the same lookup are ignored.
 */
#include "member/UnknownOutcomeQuestion.h"

#include "member/BookingPrompts.h"
#include "member/ConsumeRules.h"

namespace Member {

UnknownOutcomeQuestion::UnknownOutcomeQuestion(WexoWidgets::MessageBoxService& boxes,
                                               CQueryMemberInfo& lookup, int requesterCode, int lookupOffset)
    : m_boxes(boxes), m_lookup(&lookup), m_requesterCode(requesterCode), m_lookupOffset(lookupOffset) {}

// The lookup window is told to forget this requester so it never calls back into a destroyed
// object; the QPointer is null once the window is gone.
UnknownOutcomeQuestion::~UnknownOutcomeQuestion() {
    if (m_lookup) m_lookup->forgetRequester(this);
}

void UnknownOutcomeQuestion::start(const Booking& booking, QWidget& owner, Answered answered,
                                   std::optional<OutcomeWording> wording) {
    // Read before m_booking is overwritten. A start while the lookup is out sends no second
    // lookup. It asks with what is at hand, counted as answered only when the card's record is
    // there.
    const bool again = waiting();
    m_booking = booking;
    m_wording = wording ? std::move(*wording) : paymentWording(booking);
    m_owner = &owner;
    m_answered = std::move(answered);
    if (again) {
        const Protocol::MemberRecord* now = recordAtHand();
        return ask(now, now != nullptr);
    }
    // A walk-in or a blank card has no record to fetch, and without the lookup window none can be
    // fetched. Either way the question goes out at once, marked unanswered.
    if (booking.facts.card == kWalkInCard || booking.facts.card.empty() || !m_lookup) return ask(nullptr, false);
    m_lookup->startLookup(m_requesterCode, this, booking.facts.card, owner, m_lookupOffset,
                          LookupText::CardNumber);
}

void UnknownOutcomeQuestion::connectionLost() {
    if (waiting()) stopWaiting();
}

void UnknownOutcomeQuestion::onMemberChosen(const Protocol::MemberRecord& member) {
    if (!waiting()) return;
    // A member of another card counts as the card not being found.
    ask(member.cardNumber == m_booking->facts.card ? &member : nullptr, true);
}

void UnknownOutcomeQuestion::onNoMember() {
    if (waiting()) ask(nullptr, true);
}

void UnknownOutcomeQuestion::onNoMemberChosen() {
    if (!waiting()) return;
    // Several members came back (the records), or no answer will: whatever is at hand is the evidence.
    const Protocol::MemberRecord* now = recordAtHand();
    ask(now, now != nullptr || (m_lookup && !m_lookup->records().empty()));
}

const Protocol::MemberRecord* UnknownOutcomeQuestion::recordAtHand() const {
    if (!m_lookup || !m_booking) return nullptr;
    // The records were emptied when the question's lookup went out: any there came back for it.
    for (const Protocol::MemberRecord& record : m_lookup->records())
        if (record.cardNumber == m_booking->facts.card) return &record;
    return nullptr;
}

void UnknownOutcomeQuestion::stopWaiting() {
    m_booking.reset();
    if (!m_lookup) return;
    // The fresh record stays selected for the dialog; away from its dialog the window goes.
    m_lookup->forgetRequester(this);
    if (m_lookup->parentWidget() != m_owner) m_lookup->hide();
}

void UnknownOutcomeQuestion::ask(const Protocol::MemberRecord* now, bool answered) {
    // The booking and the callback are taken out before stopWaiting clears the state. The callback
    // runs from the local copy, so a start made from within it does not replace the function that
    // is running.
    const Booking booking = *m_booking;
    const std::string evidence = evidenceLine(m_wording, now, answered);
    const Answered then = std::move(m_answered);
    stopWaiting();
    const bool booked = askWhetherBooked(m_boxes, m_owner, booking, m_wording, evidence);
    if (then) then(booked);
}

}  // namespace Member
