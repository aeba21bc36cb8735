/*
 * A QComboBox that holds one item, used only for its shown text, and opens a QTreeWidget instead
 * of its own list. The tree is a Qt::Popup child window placed under the drop-down in screen
 * coordinates. A click or activation in the tree chooses an item, closes the tree and emits
 * itemChosen. The drop-down filters the tree's keys so that Escape closes it.
 */
#include "widgets/TreeDropDown.h"

#include <QKeyEvent>

namespace WexoWidgets {

TreeDropDown::TreeDropDown(QWidget* parent) : QComboBox(parent), m_tree(new QTreeWidget(this)) {
    // The drop-down shows its one item's text: the chosen item's, or what the window put there.
    addItem(QString());
    m_tree->setWindowFlags(Qt::Popup);
    m_tree->setHeaderHidden(true);
    m_tree->setColumnCount(1);
    m_tree->installEventFilter(this);
    connect(m_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { chooseFromTree(item); });
    // Activation also covers Enter on the keyboard, not only clicks.
    connect(m_tree, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) { chooseFromTree(item); });
}

QTreeWidgetItem* TreeDropDown::chosenItem() const {
    return m_tree->currentItem();
}

void TreeDropDown::choose(QTreeWidgetItem* item) {
    m_tree->setCurrentItem(item);
    // A null item clears the tree's current item but leaves the shown text as it was.
    if (item != nullptr) setShownText(item->text(0));
}

void TreeDropDown::setShownText(const QString& text) {
    setItemText(0, text);
}

void TreeDropDown::showPopup() {
    // The tree takes the drop-down's current font on every opening, so a font set after
    // construction shows there too.
    m_tree->setFont(font());
    m_tree->resize(m_treeSize);
    // The popup is a window of its own, so its position is in screen coordinates, just below the
    // drop-down.
    m_tree->move(mapToGlobal(QPoint(0, height())));
    m_tree->show();
    m_tree->setFocus();
}

void TreeDropDown::hidePopup() {
    m_tree->hide();
}

void TreeDropDown::chooseFromTree(QTreeWidgetItem* item) {
    if (item == nullptr) return;
    choose(item);
    hidePopup();
    emit itemChosen(item);
}

bool TreeDropDown::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_tree && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        hidePopup();
        // Consumed, so the tree does nothing more with this Escape.
        return true;
    }
    return QComboBox::eventFilter(watched, event);
}

}  // namespace WexoWidgets
