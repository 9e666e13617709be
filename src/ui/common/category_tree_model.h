// A group tree as an item model under a QTreeView, for trees too large for
// a QTreeWidget: the compose page's customer tree, with the customers under
// their groups (100 000 rows). The example to copy is ComposePage::FillTree
// (the groups first, the customers after the first paint, each step through
// FillTreeOrShowFailure). A tree of groups only is a QTreeWidget
// (category_tree_widget.h); what both share is in category_tree_style.h.
#pragma once

#include <QAbstractItemModel>
#include <QString>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "store/category_tree.h"
#include "ui/common/category_tree_style.h"

namespace smevo::ui {

// A group forest as an item model. Same nodes, texts, pictures, roles and
// cascading check boxes as FillCategoryTree gives a QTreeWidget, at a few
// dozen bytes per node; texts are made when a row is shown.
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

// The fill of a window's display: FillCategoryModel, and when it fails (or
// there is no connection, `db` null) the kind's failure box over `owner`
// (the model keeps what it had); false then.
bool FillTreeOrShowFailure(CategoryTreeModel* model, Database* db, CategoryTreeKind kind, bool withCustomers,
                           QWidget* owner);

} // namespace smevo::ui
