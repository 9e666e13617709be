// A group tree in a QTreeWidget, one item per node: every tree of groups
// only (customer centre, phrase library, the editors, the customer search,
// the pickers). Fills it from a group forest and offers what every such tree
// does: expand/collapse all, the selected node, the codes of the ticked
// groups. Nothing else fills these trees. The example to copy is
// PhrasePicker: FillTreeOrShowFailure at its first show. A tree with the
// customers under their groups uses CategoryTreeModel instead
// (category_tree_model.h); what both share is in category_tree_style.h.
#pragma once

#include <QString>
#include <QStringList>
#include <QTreeWidget>
#include <cstdint>

#include "store/category_tree.h"
#include "ui/common/category_tree_style.h"

namespace smevo::ui {

// Empties the tree and fills it from the forest, in display order, then
// expands all. Check trees get cascading three-state boxes.
void FillCategoryTree(QTreeWidget* tree, const CategoryForest& forest, const CategoryTreeStyle& style);
// Loads the forest for the kind from the store and fills the tree. Throws
// DatabaseError (the caller shows it with the kind's failure prefix).
void FillCategoryTree(QTreeWidget* tree, Database& db, CategoryTreeKind kind);
// The fill of a window's first display: FillCategoryTree, and when it fails
// the kind's failure box over `owner` (the tree keeps what it had); false
// then.
bool FillTreeOrShowFailure(QTreeWidget* tree, Database& db, CategoryTreeKind kind, QWidget* owner);

// Adds a new group node under parent (or at the top level when null), image
// 29, carrying the code; then expands all.
QTreeWidgetItem* AddGroupNode(QTreeWidget* tree, QTreeWidgetItem* parent, const QString& name,
                              std::int64_t code);

void ExpandAll(QTreeWidget* tree);
void CollapseAll(QTreeWidget* tree);

// Codes of the fully ticked nodes that carry a code, in display order, joined
// by "," without blanks; empty when none.
QString TickedCategoryCodes(const QTreeWidget* tree);

// Texts ("SJHM KHXM") of the fully ticked customer nodes, in display order.
QStringList TickedCustomerTexts(const QTreeWidget* tree);

struct SelectedNode {
  bool valid = false;
  int level = 0; // 0 for top-level nodes
  int index = 0; // among its siblings
  bool hasChildren = false;
  QString code; // the packet's code, empty for roots and customers
  TreeNodeKind kind = TreeNodeKind::Root;
};
SelectedNode CurrentNode(const QTreeWidget* tree);

} // namespace smevo::ui
