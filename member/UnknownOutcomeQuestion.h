// Puts an unknown outcome to the cashier with its evidence: the member's record fetched afresh (a new
// QUERY_MEMBER of the booking's card, looked up as a card number, through the lookup window) beside what was
// sent, then the question in the booking's words ("已扣款"/"未扣款" for a payment). A walk-in has no record
// to fetch and is asked at once. Never sends anything that books. One question at a time; the dialog that
// owns it records the answer through its guard.
//
// The question always reaches the cashier: the lookup's member, no member, several members, an unreadable
// answer, a lookup that could not be sent, or another lookup taking the window over each ask at once, with
// the record of the card when the lookup brought one back. A question started again while it waits (a
// second OK) asks at once with what is at hand; a lost connection ends the wait, and the dialog starts the
// question again once the connection is back.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "member/BookingGuard.h"
#include "member/BookingPrompts.h"
#include "member/CQueryMemberInfo.h"
#include "member/MemberRequester.h"
#include "widgets/MessageBoxService.h"

namespace Member {

class UnknownOutcomeQuestion final : public MemberRequester {
public:
    // True for the booked answer ("已扣款").
    using Answered = std::function<void(bool booked)>;

    UnknownOutcomeQuestion(WexoWidgets::MessageBoxService& boxes, CQueryMemberInfo& lookup, int requesterCode,
                           int lookupOffset);
    ~UnknownOutcomeQuestion() override;

    // Starts the question about `booking`, with `owner` owning the box (and the lookup window docked at it),
    // in the words of a payment unless `wording` is given. Started while it waits for its evidence, it asks
    // at once with the evidence at hand.
    void start(const Booking& booking, QWidget& owner, Answered answered,
               std::optional<OutcomeWording> wording = std::nullopt);
    [[nodiscard]] bool waiting() const { return m_booking.has_value(); }
    // The connection was lost: the lookup's answer will not come, and nothing is asked until the question
    // is started again.
    void connectionLost();

    // MemberRequester: the fresh record of the booking's member, none found, or no member chosen.
    void onMemberChosen(const Protocol::MemberRecord& member) override;
    void onNoMember() override;
    void onNoMemberChosen() override;

private:
    // The record of the booking's card among the lookup's records, or null.
    [[nodiscard]] const Protocol::MemberRecord* recordAtHand() const;
    // `answered`: the lookup brought a readable answer (a null `now` then means the card was not found).
    void ask(const Protocol::MemberRecord* now, bool answered);
    void stopWaiting();

    WexoWidgets::MessageBoxService& m_boxes;
    QPointer<CQueryMemberInfo> m_lookup;
    int m_requesterCode;
    int m_lookupOffset;
    std::optional<Booking> m_booking;
    OutcomeWording m_wording;
    QPointer<QWidget> m_owner;
    Answered m_answered;
};

}  // namespace Member
