// Fills a QTreeWidget with a group forest (customer or phrase groups, and in
// the compose window the customers under their groups), and the operations
// every group tree offers: expand/collapse all, the selected node, and the
// codes of the ticked groups. Nothing else fills a group tree. The store hands
// over the forest (store/category_tree.h); how each window's tree looks
// (roots, pictures, check boxes, failure prefix) is decided here.
#pragma once

#include <QAbstractItemModel>
#include <QIcon>
#include <QString>
#include <QStringList>
#include <QTreeWidget>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "store/category_tree.h"

namespace smevo::ui {

// Item data roles.
inline constexpr int kCodeRole =
    Qt::UserRole + 1; // group code as decimal text (the packet); absent elsewhere
inline constexpr int kNodeKindRole = Qt::UserRole + 2;

enum class TreeNodeKind { Root = 0, Group = 1, Customer = 2 };

// The eight windows that show a group tree, and what each shows.
enum class CategoryTreeKind {
  CustomerCentre, // CustomerCentrePage  TreeView_KH
  PhraseLibrary,  // PhraseLibraryPage   TreeView_LM
  CustomerEditor, // CustomerEditor CheckTree_KH
  CustomerSearch, // CustomerSearchDialog  CheckTree_KH
  CustomerPicker, // CustomerPicker  CheckTree_KH
  PhraseEditor,   // PhraseEditor TreeView_DY
  PhrasePicker,   // PhrasePicker  CheckTree_KH
  Compose,        // ComposePage  CheckTree_KH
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

// A group forest as an item model, for trees too large for QTreeWidget: the
// compose window's customer tree with 100 000 customers. Same nodes, texts,
// pictures, roles and cascading check boxes as FillCategoryTree gives a
// QTreeWidget, at a few dozen bytes per node; texts are made when a row is
// shown.
//
// Check boxes cascade as in every check tree: setting a node ticked or
// unticked sets its whole subtree, then every ancestor takes its state from
// its children (ticked when all are, unticked when none is, partly ticked
// otherwise). The model keeps the parents' states itself (no per-read
// recount), and the commands that change many boxes at once change them in
// one pass and set the parents once, bottom-up.
class CategoryTreeModel : public QAbstractItemModel {
  Q_OBJECT

public:
  explicit CategoryTreeModel(QObject* parent = nullptr);

  // Replaces the content with the forest as `style` shows it. The check
  // states of the nodes that were there before are carried over: roots by
  // position, groups by code; nodes new under a ticked group are ticked.
  void Fill(CategoryForest forest, const CategoryTreeStyle& style);

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // Every node's check state becomes `state` ("全部选择", "全部取消").
  void SetAllChecks(Qt::CheckState state);
  // Every node without children turns ticked into unticked and unticked into
  // ticked; the nodes with children follow ("反选").
  void InvertLeafChecks();

  // One node as the walks below see it.
  struct NodeView {
    TreeNodeKind kind;
    Qt::CheckState state;
    bool hasChildren;
    // The part of the node's text before its first blank, or empty when the
    // text has none ("13812345678 张三" gives the number).
    std::string_view leadingPart;
  };
  // Visits every node in display order (each node before its children).
  void ForEachNode(const std::function<void(const NodeView&)>& visit) const;

  Qt::CheckState CheckState(const QModelIndex& index) const;
  int NodeCount() const { return static_cast<int>(nodes_.size()); }

signals:
  // The check states of many nodes changed at once (a subtree or the whole
  // tree): views repaint what they show.
  void ChecksChanged();

private:
  struct Node {
    int parent = -1; // node id, -1 at the top level
    int row = 0;     // among its parent's children
    TreeNodeKind kind = TreeNodeKind::Root;
    Qt::CheckState state = Qt::Unchecked;
    int ref = 0; // root: 0 or 1; group: index in forest_.nodes; customer: index in forest_.customers
    std::vector<int> children;
  };
  int Add(int parent, TreeNodeKind kind, int ref);
  int Id(const QModelIndex& index) const { return static_cast<int>(index.internalId()); }
  QModelIndex IndexOf(int id) const;
  QString Text(const Node& n) const;
  std::string_view Leading(const Node& n) const;
  Qt::CheckState FromChildren(const Node& n) const;
  // Every node with children takes its state from its children, bottom-up.
  void RecountParents();

  CategoryForest forest_;
  CategoryTreeStyle style_;
  std::string rootText_[2];
  // Node ids are in display order, so a node's children all have larger ids.
  std::vector<Node> nodes_;
  std::vector<int> top_;
};

// Loads the forest of the kind from the store into the model. Throws
// DatabaseError. withCustomers false leaves the compose tree's customers out
// (its groups can be shown first and the customers added by a second fill).
void FillCategoryModel(CategoryTreeModel* model, Database& db, CategoryTreeKind kind,
                       bool withCustomers = true);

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
