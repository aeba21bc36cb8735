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

void UnknownOutcomeQuestion::start(const Booking& booking, QWidget& owner, Answered answered) {
    if (waiting()) return;
    m_booking = booking;
    m_owner = &owner;
    m_answered = std::move(answered);
    if (booking.facts.card == kWalkInCard || booking.facts.card.empty() || !m_lookup) {
        ask(std::nullopt);
        return;
    }
    m_lookup->startLookup(m_requesterCode, this, booking.facts.card, owner, m_lookupOffset);
}

void UnknownOutcomeQuestion::onMemberChosen(const Protocol::MemberRecord& member) {
    if (!waiting()) return;
    ask(member.cardNumber == m_booking->facts.card ? std::optional<double>(member.balance) : std::nullopt);
}

void UnknownOutcomeQuestion::onNoMember() {
    if (waiting()) ask(std::nullopt);
}

void UnknownOutcomeQuestion::ask(std::optional<double> balanceNow) {
    const Booking booking = *m_booking;
    const Answered answered = std::move(m_answered);
    m_booking.reset();
    if (m_lookup) {
        // The fresh record stays selected for the dialog; away from its dialog the window goes.
        m_lookup->forgetRequester(this);
        if (m_lookup->parentWidget() != m_owner) m_lookup->hide();
    }
    const bool paid = askWhetherPaid(m_boxes, m_owner, booking, balanceNow);
    if (answered) answered(paid);
}

}  // namespace Member
