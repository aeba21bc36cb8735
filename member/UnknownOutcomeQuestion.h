// Puts an unknown outcome to the cashier with its evidence: the member's balance fetched afresh (a new
// QUERY_MEMBER of the booking's card through the lookup window) beside the amount that was sent, then the
// "已扣款"/"未扣款" question. A walk-in has no balance to fetch and is asked at once. Never sends anything
// that books. One question at a time; the dialog that owns it records the answer through its guard.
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
    // True for "已扣款".
    using Answered = std::function<void(bool paid)>;

    UnknownOutcomeQuestion(WexoWidgets::MessageBoxService& boxes, CQueryMemberInfo& lookup, int requesterCode,
                           int lookupOffset);
    ~UnknownOutcomeQuestion() override;

    // Starts the question about `booking`, with `owner` owning the box (and the lookup window docked at it),
    // in the words of a payment unless `wording` is given. Nothing happens while a question is already
    // waiting for its evidence.
    void start(const Booking& booking, QWidget& owner, Answered answered,
               std::optional<OutcomeWording> wording = std::nullopt);
    [[nodiscard]] bool waiting() const { return m_booking.has_value(); }

    // MemberRequester: the fresh record of the booking's member, or none found.
    void onMemberChosen(const Protocol::MemberRecord& member) override;
    void onNoMember() override;

private:
    void ask(const Protocol::MemberRecord* now);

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
