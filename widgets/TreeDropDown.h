// A drop-down whose list is a tree: it shows one text, and its arrow opens a tree of the given size below
// it. Choosing an item (click, or Enter) closes the tree, shows the item's text and emits itemChosen.
#pragma once

#include <QComboBox>
#include <QTreeWidget>

namespace WexoWidgets {

class TreeDropDown final : public QComboBox {
    Q_OBJECT
public:
    explicit TreeDropDown(QWidget* parent = nullptr);

    // The tree the drop-down opens; fill it as any tree.
    [[nodiscard]] QTreeWidget& tree() const { return *m_tree; }
    void setTreeSize(const QSize& size) { m_treeSize = size; }
    // The item chosen last, or null (none yet, or the tree was refilled since).
    [[nodiscard]] QTreeWidgetItem* chosenItem() const;
    // Chooses `item` of the tree (null: none) and shows its text, without emitting itemChosen.
    void choose(QTreeWidgetItem* item);
    // The text shown; choosing an item replaces it.
    void setShownText(const QString& text);
    [[nodiscard]] QString shownText() const { return itemText(0); }

    void showPopup() override;
    void hidePopup() override;

signals:
    void itemChosen(QTreeWidgetItem* item);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void chooseFromTree(QTreeWidgetItem* item);

    QTreeWidget* m_tree;
    QSize m_treeSize{250, 300};
};

}  // namespace WexoWidgets
