/*
 * Builds trees from flat parent-id lists. InsertTreeLevels places entries level by level with a
 * shared placed flag per entry. FillTreeUnderRoot clears a tree and fills it under one root item,
 * drawing the folder icon once and using it for every item.
 */
#include "widgets/TreeLevels.h"

#include <QPainter>
#include <QPixmap>

#include <functional>
#include <utility>
#include <vector>

namespace WexoWidgets {

void InsertTreeLevels(QTreeWidgetItem& root, std::span<const TreeEntry> entries, const QIcon& icon) {
    std::vector<bool> placed(entries.size(), false);
    // A std::function rather than a plain lambda, because the lambda calls itself. Recursion depth
    // equals the depth of the hierarchy.
    const std::function<void(QTreeWidgetItem*, const std::string&)> insertChildren =
        [&](QTreeWidgetItem* under, const std::string& parentId) {
            // All siblings are inserted before any is descended into, so each level keeps list
            // order. Each call scans the whole list, so the cost grows with entries times placed
            // items.
            std::vector<std::pair<QTreeWidgetItem*, size_t>> level;
            for (size_t i = 0; i < entries.size(); ++i) {
                if (placed[i] || entries[i].parentId != parentId) continue;
                placed[i] = true;
                auto* item = new QTreeWidgetItem(under, {QString::fromStdString(entries[i].name)});
                item->setData(0, kTreeIdRole, QString::fromStdString(entries[i].id));
                item->setIcon(0, icon);
                level.emplace_back(item, i);
            }
            // Example: A (top), B (under A), C (top), D (under B) gives root → A, C; A → B; B → D.
            // A and B naming each other as parents are never reached.
            for (const auto& [item, i] : level) insertChildren(item, entries[i].id);
        };
    insertChildren(&root, "");
}

void FillTreeUnderRoot(QTreeWidget& tree, const QString& rootCaption, std::span<const TreeEntry> entries) {
    const QIcon icon = TreeFolderIcon();
    // Blocks the tree's signals until the function returns, across the clear and the whole fill.
    const QSignalBlocker quiet(&tree);
    tree.clear();
    auto* root = new QTreeWidgetItem(&tree, {rootCaption});
    root->setIcon(0, icon);
    InsertTreeLevels(*root, entries, icon);
    root->setExpanded(true);
}

QIcon TreeFolderIcon() {
    // Grey stands for transparent, as in the 16-pixel image strip.
    QPixmap picture(16, 16);
    // Fills with the grey that the mask below turns transparent; the folder's own colours differ
    // from it, so they stay opaque.
    picture.fill(QColor(128, 128, 128));
    QPainter painter(&picture);
    painter.setPen(QColor(150, 110, 0));
    painter.setBrush(QColor(255, 205, 80));
    // The folder's tab; the rectangle below is its body.
    painter.drawRect(1, 3, 6, 3);
    painter.drawRect(1, 5, 13, 9);
    painter.end();
    picture.setMask(picture.createMaskFromColor(QColor(128, 128, 128)));
    return QIcon(picture);
}

}  // namespace WexoWidgets
