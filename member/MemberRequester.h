// The dialog that started a member lookup, as the lookup window sees it.
#pragma once

#include "protocol/messages/MemberLookupMessages.h"

namespace Member {

// Codes of the dialogs that start lookups. Those of 1 to 8 are told when a member is chosen.
enum RequesterCode : int {
    kNoRequester = 0,
    kMemberConsumeRequester = 1,
    kCheckInRequester = 2,
    kPackageConsumeRequester = 3,
    kPackageOrderRequester = 4,
    kTimesConsumeRequester = 5,
    kTimesBuyRequester = 6,
    kCourseConsumeRequester = 7,
    kCheckoutRequester = 8,
};

class MemberRequester {
public:
    virtual ~MemberRequester() = default;
    // A member became the selected one (the only result of a lookup, or a click). Window thread.
    virtual void onMemberChosen(const Protocol::MemberRecord& member) = 0;
    // The lookup found no member ("会员不存在!" has been shown).
    virtual void onNoMember() {}
    // The lookup chose no member for this requester on its own: its answer could not be read or listed
    // several members (they are the window's records now), it could not be sent, or another lookup took
    // the window over. Nothing by default: the cashier may still pick one of several.
    virtual void onNoMemberChosen() {}
};

}  // namespace Member
