// Membership messages: member lookup, consumption, recharge, points, check-in, packages, punch cards,
// courses.
#pragma once

#include "protocol/messages/MemberAccountMessages.h"
#include "protocol/messages/MemberCheckInMessages.h"
#include "protocol/messages/MemberLookupMessages.h"
#include "protocol/messages/MemberPrepaidMessages.h"
