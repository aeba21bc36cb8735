/*
 * Takes the full menu 170 list and the per-command rule from the widgets layer's member menu;
 * ConsoleMenuFor walks that list once and keeps, in order, each item ConsoleMenuKeeps allows for
 * the session.
 */
#include "app/ConsoleMenu.h"

namespace App {

const std::vector<ConsoleMenuItem>& ConsoleMenu() { return WexoWidgets::MemberMenu(); }

bool ConsoleMenuKeeps(int command, const Protocol::SessionInfo& session) {
    return WexoWidgets::MemberMenuAllows(command, session);
}

std::vector<ConsoleMenuItem> ConsoleMenuFor(const Protocol::SessionInfo& session) {
    std::vector<ConsoleMenuItem> kept;
    for (const ConsoleMenuItem& item : ConsoleMenu()) {
        if (ConsoleMenuKeeps(item.command, session)) kept.push_back(item);
    }
    return kept;
}

}  // namespace App
