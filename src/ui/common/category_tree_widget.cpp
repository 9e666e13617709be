/*
 * Builds and reads QTreeWidget group trees. FillCategoryTree makes one item per root, group and
 * customer, links them bottom-up, then expands all. AddGroupNode adds a single group later and
 * copies whether the tree has check boxes. Items carry their node kind and, for groups, their code
 * in custom roles. TickedCategoryCodes, TickedCustomerTexts and CurrentNode read these back, the
 * first two by walking the items parent before children.
 */
#include "ui/common/category_tree_widget.h"

#include <functional>
#include <vector>

namespace smevo::ui {
namespace {

QTreeWidgetItem* NewItem(const QString& text, int image, TreeNodeKind kind, bool checkable) {
  auto* item = new QTreeWidgetItem(QStringList{text});
  // Customers share picture 29 with the groups of other trees; drawn as a
  // person here so that they stand apart from groups at a glance.
  item->setIcon(0, kind == TreeNodeKind::Customer ? CustomerImage() : TreeImage(image));
  item->setData(0, kNodeKindRole, static_cast<int>(kind));
  if (checkable) {
    // With ItemIsAutoTristate, Qt itself derives a parent's box from its children and cascades a
    // parent's tick down.
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
    // Set before the item joins the tree, so no parent recalculation runs.
    item->setCheckState(0, Qt::Unchecked);
  } else {
    // Clears the checkable flag, so trees without boxes show none.
    item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
  }
  return item;
}

// Visits a subtree depth-first, each item before its children.
void Walk(const QTreeWidgetItem* item, const std::function<void(const QTreeWidgetItem*)>& visit) {
  visit(item);
  for (int i = 0; i < item->childCount(); ++i)
    Walk(item->child(i), visit);
}

void WalkTree(const QTreeWidget* tree, const std::function<void(const QTreeWidgetItem*)>& visit) {
  for (int i = 0; i < tree->topLevelItemCount(); ++i)
    Walk(tree->topLevelItem(i), visit);
}

} // namespace

void FillCategoryTree(QTreeWidget* tree, const CategoryForest& forest, const CategoryTreeStyle& style) {
  const bool check = style.checkBoxes;
  const bool customers = style.withCustomers;
  // Repaints are held back while thousands of items are built, and turned on again before
  // expanding.
  tree->setUpdatesEnabled(false);
  tree->clear();
  QTreeWidgetItem* allRoot = nullptr;
  if (style.allRootText)
    allRoot = NewItem(QString::fromUtf8(style.allRootText), kTreeImageRoot, TreeNodeKind::Root, check);

  // Children are collected per item and attached in one call each, bottom up,
  // so check-state bookkeeping never runs once per child.
  std::vector<QTreeWidgetItem*> items(forest.nodes.size(), nullptr);
  // Holds the pending children of each forest node, indexed like forest.nodes.
  std::vector<QList<QTreeWidgetItem*>> kids(forest.nodes.size());
  QList<QTreeWidgetItem*> top;
  for (std::size_t i = 0; i < forest.nodes.size(); ++i) {
    const CategoryNode& n = forest.nodes[i];
    QTreeWidgetItem* item =
        NewItem(QString::fromStdString(n.name), style.groupImage, TreeNodeKind::Group, check);
    item->setData(0, kCodeRole, QString::number(n.code));
    items[i] = item;
    if (customers)
      for (int c : n.customers)
        kids[i].append(
            NewItem(QString::fromStdString(forest.customers[static_cast<std::size_t>(c)].DisplayText()),
                    kTreeImageCustomer, TreeNodeKind::Customer, check));
    if (n.parent < 0)
      top.append(item);
    else
      kids[static_cast<std::size_t>(n.parent)].append(item);
  }
  // Descending order completes each child group's own children before that group is attached to
  // its parent.
  for (std::size_t i = items.size(); i-- > 0;)
    if (!kids[i].isEmpty()) items[i]->addChildren(kids[i]);

  // Top-level groups hang under the "all" root when it exists, otherwise directly at the top
  // level.
  if (allRoot) {
    allRoot->addChildren(top);
    tree->addTopLevelItem(allRoot);
  } else {
    tree->addTopLevelItems(top);
  }
  // The second root is always added when it has text; it has children only when customers are
  // shown.
  if (style.noGroupRootText) {
    QTreeWidgetItem* noGroup =
        NewItem(QString::fromUtf8(style.noGroupRootText), kTreeImageRoot, TreeNodeKind::Root, check);
    if (customers) {
      QList<QTreeWidgetItem*> ungrouped;
      for (int c : forest.ungrouped)
        ungrouped.append(
            NewItem(QString::fromStdString(forest.customers[static_cast<std::size_t>(c)].DisplayText()),
                    kTreeImageCustomer, TreeNodeKind::Customer, check));
      noGroup->addChildren(ungrouped);
    }
    tree->addTopLevelItem(noGroup);
  }
  tree->setUpdatesEnabled(true);
  ExpandAll(tree);
}

void FillCategoryTree(QTreeWidget* tree, Database& db, CategoryTreeKind kind) {
  CategoryTreeStyle style = StyleOf(kind);
  // Loading happens before the tree is cleared, so a throw leaves the old items in place.
  CategoryForest forest = LoadCategoryForest(db, style.table, style.withCustomers);
  FillCategoryTree(tree, forest, style);
}

bool FillTreeOrShowFailure(QTreeWidget* tree, Database& db, CategoryTreeKind kind, QWidget* owner) {
  try {
    FillCategoryTree(tree, db, kind);
  } catch (const std::exception& e) {
    ShowTreeFailure(owner, kind, e);
    return false;
  }
  return true;
}

QTreeWidgetItem* AddGroupNode(QTreeWidget* tree, QTreeWidgetItem* parent, const QString& name,
                              std::int64_t code) {
  // Follows the existing tree: the parent's checkable flag, or that of the first top-level item.
  // An empty tree gives no box.
  bool check = false;
  if (parent)
    check = parent->flags().testFlag(Qt::ItemIsUserCheckable);
  else if (tree->topLevelItemCount() > 0)
    check = tree->topLevelItem(0)->flags().testFlag(Qt::ItemIsUserCheckable);
  // Always uses the plain group picture, whatever groupImage the tree was filled with.
  QTreeWidgetItem* item = NewItem(name, kTreeImageGroup, TreeNodeKind::Group, check);
  item->setData(0, kCodeRole, QString::number(code));
  if (parent)
    parent->addChild(item);
  else
    tree->addTopLevelItem(item);
  ExpandAll(tree);
  return item;
}

void ExpandAll(QTreeWidget* tree) { tree->expandAll(); }
void CollapseAll(QTreeWidget* tree) { tree->collapseAll(); }

QString TickedCategoryCodes(const QTreeWidget* tree) {
  QStringList codes;
  WalkTree(tree, [&](const QTreeWidgetItem* item) {
    // Partly ticked items are skipped; roots and customers carry no code, so only groups are
    // collected.
    if (item->checkState(0) != Qt::Checked) return;
    QVariant code = item->data(0, kCodeRole);
    if (code.isValid() && !code.toString().isEmpty()) codes.append(code.toString());
  });
  return codes.join(u',');
}

QStringList TickedCustomerTexts(const QTreeWidget* tree) {
  QStringList texts;
  WalkTree(tree, [&](const QTreeWidgetItem* item) {
    // Customers are recognised by kNodeKindRole, and their shown text is returned as it stands.
    if (item->checkState(0) == Qt::Checked &&
        item->data(0, kNodeKindRole).toInt() == static_cast<int>(TreeNodeKind::Customer))
      texts.append(item->text(0));
  });
  return texts;
}

// ---------------------------------------------------------------- selection

SelectedNode CurrentNode(const QTreeWidget* tree) {
  // With no current item the result stays invalid. level counts ancestors, so a group under the
  // "all" root has level 1, and code is empty where no code was stored.
  SelectedNode s;
  const QTreeWidgetItem* item = tree->currentItem();
  if (!item) return s;
  s.valid = true;
  for (const QTreeWidgetItem* p = item->parent(); p; p = p->parent())
    ++s.level;
  s.index = item->parent() ? item->parent()->indexOfChild(const_cast<QTreeWidgetItem*>(item))
                           : tree->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item));
  s.hasChildren = item->childCount() > 0;
  s.code = item->data(0, kCodeRole).toString();
  s.kind = static_cast<TreeNodeKind>(item->data(0, kNodeKindRole).toInt());
  return s;
}

} // namespace smevo::ui
