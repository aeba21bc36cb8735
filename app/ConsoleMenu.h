// The membership console's popup menu (menu 170): its commands in menu order, and which of them a
// session keeps. Items a session's rights do not allow are removed, not greyed.
#pragma once

#include <optional>
#include <vector>

#include "protocol/messages/SessionMessages.h"
#include "widgets/MemberMenu.h"

namespace App {

namespace ConsoleCommand = WexoWidgets::MemberMenuCommand;
using ConsoleMenuItem = WexoWidgets::MemberMenuItem;

// Every item of menu 170, in menu order.
[[nodiscard]] const std::vector<ConsoleMenuItem>& ConsoleMenu();

// Whether the session's rights keep the item with this command in the menu.
[[nodiscard]] bool ConsoleMenuKeeps(int command, const Protocol::SessionInfo& session);

// The items the session keeps, in menu order.
[[nodiscard]] std::vector<ConsoleMenuItem> ConsoleMenuFor(const Protocol::SessionInfo& session);

}  // namespace App
