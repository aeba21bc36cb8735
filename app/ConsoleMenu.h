// The membership console's popup menu (menu 170): its commands in menu order, and which of them a
// session keeps. Items a session's rights do not allow are removed, not greyed.
#pragma once

#include <optional>
#include <vector>

#include "protocol/Commands.h"
#include "protocol/messages/SessionMessages.h"

namespace App {

namespace ConsoleCommand {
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
inline constexpr int kBackOffice = 32774;
inline constexpr int kSettings = 32779;
inline constexpr int kExit = 32775;
}  // namespace ConsoleCommand

struct ConsoleMenuItem {
    int command = 0;
    const char* caption = "";
    // The business dialog the command opens modally; none for the last three commands.
    std::optional<Protocol::ReplyTarget> dialog;
};

// Every item of menu 170, in menu order.
[[nodiscard]] const std::vector<ConsoleMenuItem>& ConsoleMenu();

// Whether the session's rights keep the item with this command in the menu.
[[nodiscard]] bool ConsoleMenuKeeps(int command, const Protocol::SessionInfo& session);

// The items the session keeps, in menu order.
[[nodiscard]] std::vector<ConsoleMenuItem> ConsoleMenuFor(const Protocol::SessionInfo& session);

}  // namespace App
