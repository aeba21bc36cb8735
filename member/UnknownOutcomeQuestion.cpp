#include "member/UnknownOutcomeQuestion.h"

#include "member/BookingPrompts.h"
#include "member/ConsumeRules.h"

namespace Member {

UnknownOutcomeQuestion::UnknownOutcomeQuestion(WexoWidgets::MessageBoxService& boxes,
                                               CQueryMemberInfo& lookup, int requesterCode, int lookupOffset)
    : m_boxes(boxes), m_lookup(&lookup), m_requesterCode(requesterCode), m_lookupOffset(lookupOffset) {}

UnknownOutcomeQuestion::~UnknownOutcomeQuestion() {
    if (m_lookup) m_lookup->forgetRequester(this);
}

void UnknownOutcomeQuestion::start(const Booking& booking, QWidget& owner, Answered answered,
                                   std::optional<OutcomeWording> wording) {
    if (waiting()) return;
    m_booking = booking;
    m_wording = wording ? std::move(*wording) : paymentWording(booking);
    m_owner = &owner;
    m_answered = std::move(answered);
    if (booking.facts.card == kWalkInCard || booking.facts.card.empty() || !m_lookup) {
        ask(nullptr);
        return;
    }
    m_lookup->startLookup(m_requesterCode, this, booking.facts.card, owner, m_lookupOffset);
}

void UnknownOutcomeQuestion::onMemberChosen(const Protocol::MemberRecord& member) {
    if (!waiting()) return;
    ask(member.cardNumber == m_booking->facts.card ? &member : nullptr);
}

void UnknownOutcomeQuestion::onNoMember() {
    if (waiting()) ask(nullptr);
}

void UnknownOutcomeQuestion::ask(const Protocol::MemberRecord* now) {
    const Booking booking = *m_booking;
    const std::string evidence = m_wording.evidence ? m_wording.evidence(now) : std::string();
    const Answered answered = std::move(m_answered);
    m_booking.reset();
    if (m_lookup) {
        // The fresh record stays selected for the dialog; away from its dialog the window goes.
        m_lookup->forgetRequester(this);
        if (m_lookup->parentWidget() != m_owner) m_lookup->hide();
    }
    const bool paid = askWhetherBooked(m_boxes, m_owner, booking, m_wording, evidence);
    if (answered) answered(paid);
}

}  // namespace Member
