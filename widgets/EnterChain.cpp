/*
 * Turns Enter in linked inputs into a focus move. link installs this object once as an event
 * filter on the source and records the target in m_links. eventFilter catches Return or keypad
 * Enter in a watched source and runs the link's action. follow then walks the links from the
 * target until some control can take the focus.
 */
#include "widgets/EnterChain.h"

#include <QKeyEvent>

#include <set>

#include "widgets/ControlIds.h"

namespace WexoWidgets {

namespace {

bool isEnter(const QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

bool canTakeFocus(const QWidget* widget) {
    return widget != nullptr && widget->isEnabled() && widget->isVisible() &&
           widget->focusPolicy() != Qt::NoFocus;
}

}  // namespace

EnterChain::EnterChain(QWidget& dialog) : QObject(&dialog), m_dialog(dialog) {}

void EnterChain::link(QWidget* from, QWidget* to, std::function<void()> action) {
    if (from == nullptr) return;
    if (m_links.find(from) == m_links.end()) {
        from->installEventFilter(this);
        // Drops the entry when the source is destroyed, so the map never keeps a dangling key.
        connect(from, &QObject::destroyed, this, [this](QObject* gone) { m_links.erase(gone); });
    }
    m_links[from] = Link{to, std::move(action)};
}

bool EnterChain::link(int fromId, int toId, std::function<void()> action) {
    QWidget* from = findControl(m_dialog, fromId);
    QWidget* to = findControl(m_dialog, toId);
    if (from == nullptr || to == nullptr) return false;
    link(from, to, std::move(action));
    return true;
}

bool EnterChain::chain(std::initializer_list<int> ids) {
    bool allFound = true;
    const int* previous = nullptr;
    for (const int& id : ids) {
        // link is called before the &&, so every pair is still linked after an earlier id failed.
        if (previous != nullptr) allFound = link(*previous, id) && allFound;
        previous = &id;
    }
    return allFound;
}

bool EnterChain::eventFilter(QObject* watched, QEvent* event) {
    if (!isEnter(event)) return false;
    const auto found = m_links.find(watched);
    if (found == m_links.end()) return false;
    const Link link = found->second;  // the action may relink
    if (link.action) link.action();
    follow(link);
    // Returning true swallows the Enter, so the dialog's default button is not pressed even when
    // no target took the focus.
    return true;
}

void EnterChain::follow(const Link& first) {
    std::set<const QWidget*> visited;
    QWidget* target = first.to;
    // The visited set ends a loop of links. With A→B→A and both disabled, the walk stops after two
    // steps without moving the focus. A target deleted since linking reads as null and also ends
    // the walk.
    while (target != nullptr && visited.insert(target).second) {
        if (canTakeFocus(target)) {
            target->setFocus(Qt::OtherFocusReason);
            return;
        }
        const auto next = m_links.find(target);
        target = next == m_links.end() ? nullptr : next->second.to.data();
    }
}

}  // namespace WexoWidgets
