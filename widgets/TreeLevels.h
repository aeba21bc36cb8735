// Hierarchies sent as flat lists (product categories, departments) shown in a tree: each record names its
// parent by id, an empty parent id being the top level.
#pragma once

#include <QIcon>
#include <QString>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <span>
#include <string>

namespace WexoWidgets {

struct TreeEntry {
    std::string id;
    std::string name;
    std::string parentId;  // empty for the top level
};

// The data role of a tree item that holds its entry's id (QString).
inline constexpr int kTreeIdRole = Qt::UserRole;

// Inserts under `root` every top-level entry, then under each inserted entry every entry whose parent id
// is its id: each level in list order, depth first. Each entry is placed once, so parents that loop cannot
// make the tree endless; an entry whose parent is no placed entry is never shown. Items show the name, carry
// the id in kTreeIdRole and show `icon`.
void InsertTreeLevels(QTreeWidgetItem& root, std::span<const TreeEntry> entries, const QIcon& icon);

// Empties `tree` (without selection signals) and fills it with the entries under one root item
// `rootCaption`, expanded; every item shows the folder picture.
void FillTreeUnderRoot(QTreeWidget& tree, const QString& rootCaption, std::span<const TreeEntry> entries);

// The picture of the trees' items: a small folder, 16 pixels.
[[nodiscard]] QIcon TreeFolderIcon();

}  // namespace WexoWidgets
