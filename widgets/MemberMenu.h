// Menu 170, the member menu of the main windows: its commands in menu order, the business dialog each
// opens, and which of them a session's rights keep (items not allowed are removed, not greyed).
#pragma once

#include <optional>
#include <vector>

#include "protocol/Commands.h"
#include "protocol/messages/SessionMessages.h"

namespace WexoWidgets {

namespace MemberMenuCommand {
inline constexpr int kOpenCard = 32778;
inline constexpr int kMemberConsume = 32771;
inline constexpr int kRedeemPoints = 32772;
inline constexpr int kRecharge = 32776;
inline constexpr int kGivePoints = 32777;
inline constexpr int kCheckIn = 32780;
inline constexpr int kPackageOrder = 32782;
inline constexpr int kPackageConsume = 32781;
inline constexpr int kBuyTimes = 32785;
inline constexpr int kTimesConsume = 32783;
inline constexpr int kCourseConsume = 32786;
// Our own command: reprints a receipt of the day.
inline constexpr int kReprint = 32790;
inline constexpr int kBackOffice = 32774;
inline constexpr int kSettings = 32779;
inline constexpr int kExit = 32775;
}  // namespace MemberMenuCommand

struct MemberMenuItem {
    int command = 0;
    const char* caption = "";
    // The business dialog the command opens modally; none for the last four commands.
    std::optional<Protocol::ReplyTarget> dialog;
};

// Every item of menu 170, in menu order.
[[nodiscard]] const std::vector<MemberMenuItem>& MemberMenu();

// Whether the session's rights keep the item with this command in the menu.
[[nodiscard]] bool MemberMenuAllows(int command, const Protocol::SessionInfo& session);

}  // namespace WexoWidgets
