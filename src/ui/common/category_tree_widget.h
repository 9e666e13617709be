// Fills a QTreeWidget with a group forest (customer or phrase groups, and in
// the compose window the customers under their groups), and the operations
// every group tree offers: expand/collapse all, the selected node, and the
// codes of the ticked groups. Nothing else fills a group tree. The store hands
// over the forest (store/category_tree.h); how each window's tree looks
// (roots, pictures, check boxes, failure prefix) is decided here.
#pragma once

#include <QIcon>
#include <QString>
#include <QStringList>
#include <QTreeWidget>

#include "store/category_tree.h"

namespace smevo::ui {

// Item data roles.
inline constexpr int kCodeRole =
    Qt::UserRole + 1; // group code as decimal text (the packet); absent elsewhere
inline constexpr int kNodeKindRole = Qt::UserRole + 2;

enum class TreeNodeKind { Root = 0, Group = 1, Customer = 2 };

// The eight windows that show a group tree, and what each shows.
enum class CategoryTreeKind {
  CustomerCentre, // TForm_KHZL  TreeView_KH
  PhraseLibrary,  // TForm_DYK   TreeView_LM
  CustomerEditor, // TForm_KHXXZL CheckTree_KH
  CustomerSearch, // TForm_CZKH  CheckTree_KH
  CustomerPicker, // TForm_DRKH  CheckTree_KH
  PhraseEditor,   // TForm_DYXXZL TreeView_DY
  PhrasePicker,   // TForm_DRDY  CheckTree_KH
  Compose,        // TForm_FSDX  CheckTree_KH
};

// Indexes into the main window's shared image list.
inline constexpr int kTreeImageRoot = 20;
inline constexpr int kTreeImageGroup = 29;
inline constexpr int kTreeImageComposeGroup = 20;
inline constexpr int kTreeImageCustomer = 29;

struct CategoryTreeStyle {
  CategoryTable table = CategoryTable::CustomerGroups;
  bool withCustomers = false; // compose window: customers under their groups
  bool checkBoxes = false;    // three-state cascading check boxes
  int groupImage = kTreeImageGroup;
  const char* allRootText = nullptr;     // first root ("所有客户"/"所有短语"); nullptr: no root nodes
  const char* noGroupRootText = nullptr; // second root ("未分组客户"/"未分组短语")
  const char* failurePrefix = "";        // message-box prefix when the fill fails
};

CategoryTreeStyle StyleOf(CategoryTreeKind kind);

// The shared tree pictures by index (20: roots and compose groups, 29: groups
// and customers).
QIcon TreeImage(int index);

// Empties the tree and fills it from the forest, in display order, then
// expands all. Check trees get cascading three-state boxes.
void FillCategoryTree(QTreeWidget* tree, const CategoryForest& forest, const CategoryTreeStyle& style);
// Loads the forest for the kind from the store and fills the tree. Throws
// DatabaseError (the caller shows it with the kind's failure prefix).
void FillCategoryTree(QTreeWidget* tree, Database& db, CategoryTreeKind kind);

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
