/*
 * Holds a group forest as a flat vector of nodes in display order and serves it to a QTreeView.
 * Fill rebuilds the nodes inside a model reset through Add, which appends each node and links it
 * into its parent's child list, or into top_ at the top level. Each QModelIndex carries its node
 * id as the internal id, so index, parent, rowCount and data read nodes_ directly. Check states
 * live in the nodes: setData cascades down a subtree and up the ancestors, and InvertLeafChecks
 * and Fill recount parents bottom-up. FillCategoryModel and FillTreeOrShowFailure load the forest
 * from the store and report failures.
 */
#include "ui/common/category_tree_model.h"

#include <unordered_map>
#include <vector>

#include "app/error.h"

namespace smevo::ui {

CategoryTreeModel::CategoryTreeModel(QObject* parent) : QAbstractItemModel(parent) {}

// Appends a node whose id is its position in nodes_ and whose row is its position among its
// siblings. The parent must already exist, so parents are always added before their children. For
// example, with the "all" root as id 0, its first group gets id 1 and row 0.
int CategoryTreeModel::Add(int parent, TreeNodeKind kind, int ref) {
  const int id = static_cast<int>(nodes_.size());
  Node n;
  n.parent = parent;
  n.kind = kind;
  n.ref = ref;
  // The sibling list is pushed before n joins nodes_. nodes_.push_back may reallocate, which would
  // leave this reference into a parent node dangling.
  std::vector<int>& siblings = parent < 0 ? top_ : nodes_[static_cast<std::size_t>(parent)].children;
  n.row = static_cast<int>(siblings.size());
  siblings.push_back(id);
  nodes_.push_back(std::move(n));
  return id;
}

void CategoryTreeModel::Fill(CategoryForest forest, const CategoryTreeStyle& style) {
  // What was ticked before: roots by position, groups by code.
  std::vector<Qt::CheckState> rootStates;
  std::unordered_map<std::int64_t, Qt::CheckState> groupStates;
  // The old states are read before forest_ is replaced, because a group node's ref indexes the old
  // forest's nodes to find its code.
  for (const Node& n : nodes_) {
    if (n.kind == TreeNodeKind::Root) rootStates.push_back(n.state);
    if (n.kind == TreeNodeKind::Group)
      groupStates.emplace(forest_.nodes[static_cast<std::size_t>(n.ref)].code, n.state);
  }

  // Views drop every index they hold at the reset, so ids and rows can be rebuilt from scratch
  // until endResetModel.
  beginResetModel();
  forest_ = std::move(forest);
  style_ = style;
  nodes_.clear();
  top_.clear();
  // This is an upper bound: every group, every customer, and at most two roots.
  nodes_.reserve(forest_.nodes.size() + forest_.customers.size() + 2);
  // The style holds raw char pointers; they are copied here so root texts outlive the style, and a
  // null pointer becomes an empty text.
  rootText_[0] = style.allRootText ? style.allRootText : "";
  rootText_[1] = style.noGroupRootText ? style.noGroupRootText : "";

  // Display order: each group, then its customers, then its sub-groups, which
  // is the forest's order with every group's customers right behind it.
  const int allRoot = style.allRootText ? Add(-1, TreeNodeKind::Root, 0) : -1;
  // Maps a forest index to its node id. groupNode[g.parent] is only set once that parent has been
  // added, so this relies on the forest listing every group after its parent.
  std::vector<int> groupNode(forest_.nodes.size(), -1);
  for (std::size_t i = 0; i < forest_.nodes.size(); ++i) {
    const CategoryNode& g = forest_.nodes[i];
    // Top-level groups go under the "all" root, or into top_ when there is none (allRoot is -1).
    const int under = g.parent < 0 ? allRoot : groupNode[static_cast<std::size_t>(g.parent)];
    const int id = Add(under, TreeNodeKind::Group, static_cast<int>(i));
    groupNode[i] = id;
    if (style.withCustomers)
      for (int c : g.customers)
        Add(id, TreeNodeKind::Customer, c);
  }
  // The second root comes after every group; its ref 1 selects rootText_[1] for its text.
  if (style.noGroupRootText) {
    const int noGroup = Add(-1, TreeNodeKind::Root, 1);
    if (style.withCustomers)
      for (int c : forest_.ungrouped)
        Add(noGroup, TreeNodeKind::Customer, c);
  }

  // The states carried over: a node's state passes down to what is new
  // below it, then the parents follow their children.
  if (style.checkBoxes && (!rootStates.empty() || !groupStates.empty())) {
    std::size_t rootIndex = 0;
    // Ids are in display order, so a parent's state is already final when its child is reached and
    // can be passed down.
    for (Node& n : nodes_) {
      Qt::CheckState inherited =
          n.parent < 0 ? Qt::Unchecked : nodes_[static_cast<std::size_t>(n.parent)].state;
      // A partly ticked parent passes nothing down: its new children start unticked, and the
      // recount below decides the parent again.
      if (inherited == Qt::PartiallyChecked) inherited = Qt::Unchecked;
      n.state = inherited;
      // Roots are matched by position, so the first old root's state goes to the first new root,
      // whichever text it has.
      if (n.kind == TreeNodeKind::Root && rootIndex < rootStates.size()) n.state = rootStates[rootIndex++];
      if (n.kind == TreeNodeKind::Group) {
        auto it = groupStates.find(forest_.nodes[static_cast<std::size_t>(n.ref)].code);
        if (it != groupStates.end()) n.state = it->second;
      }
    }
    // Only a node with children can be partly ticked; a group that kept a partial state but now
    // has no children becomes unticked.
    for (Node& n : nodes_)
      if (n.state == Qt::PartiallyChecked && n.children.empty()) n.state = Qt::Unchecked;
    // The recount overrides carried-over parent states, so every parent agrees with its children
    // again.
    RecountParents();
  }
  endResetModel();
}

// A negative id is the parent of a top-level node, which Qt represents as the invalid index.
QModelIndex CategoryTreeModel::IndexOf(int id) const {
  if (id < 0) return {};
  return createIndex(nodes_[static_cast<std::size_t>(id)].row, 0, static_cast<quintptr>(id));
}

// The row is looked up in the parent's child list, or in top_ for the invisible root, and the
// found node id becomes the index's internal id.
QModelIndex CategoryTreeModel::index(int row, int column, const QModelIndex& parent) const {
  if (column != 0 || row < 0) return {};
  const std::vector<int>& siblings =
      parent.isValid() ? nodes_[static_cast<std::size_t>(Id(parent))].children : top_;
  if (row >= static_cast<int>(siblings.size())) return {};
  return createIndex(row, 0, static_cast<quintptr>(siblings[static_cast<std::size_t>(row)]));
}

QModelIndex CategoryTreeModel::parent(const QModelIndex& child) const {
  if (!child.isValid()) return {};
  return IndexOf(nodes_[static_cast<std::size_t>(Id(child))].parent);
}

int CategoryTreeModel::rowCount(const QModelIndex& parent) const {
  // Only column 0 has children; a parent in any other column has no rows.
  if (parent.column() > 0) return 0;
  return static_cast<int>(parent.isValid() ? nodes_[static_cast<std::size_t>(Id(parent))].children.size()
                                           : top_.size());
}

int CategoryTreeModel::columnCount(const QModelIndex&) const { return 1; }

QString CategoryTreeModel::Text(const Node& n) const {
  switch (n.kind) {
  // For a root, ref is 0 or 1, which indexes rootText_.
  case TreeNodeKind::Root: return QString::fromStdString(rootText_[n.ref]);
  case TreeNodeKind::Group:
    return QString::fromStdString(forest_.nodes[static_cast<std::size_t>(n.ref)].name);
  case TreeNodeKind::Customer: {
    const CategoryCustomer& c = forest_.customers[static_cast<std::size_t>(n.ref)];
    // A customer shows its mobile, one blank, then its name.
    return QString::fromStdString(c.mobile) + u' ' + QString::fromStdString(c.name);
  }
  }
  return {};
}

// The returned view points into forest_ or rootText_, so it stays valid only until the next Fill.
// A customer whose mobile has no blank gives the whole mobile, because find returns npos and
// substr then takes the rest. A root or group without a blank gives an empty view: "A B" gives
// "A", but "AB" gives nothing.
std::string_view CategoryTreeModel::Leading(const Node& n) const {
  std::string_view text;
  switch (n.kind) {
  case TreeNodeKind::Root: text = rootText_[n.ref]; break;
  case TreeNodeKind::Group: text = forest_.nodes[static_cast<std::size_t>(n.ref)].name; break;
  case TreeNodeKind::Customer: {
    // "SJHM KHXM": the number up to its own first blank, if it has one.
    std::string_view mobile = forest_.customers[static_cast<std::size_t>(n.ref)].mobile;
    return mobile.substr(0, mobile.find(' '));
  }
  }
  const std::size_t blank = text.find(' ');
  return blank == std::string_view::npos ? std::string_view() : text.substr(0, blank);
}

QVariant CategoryTreeModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const Node& n = nodes_[static_cast<std::size_t>(Id(index))];
  switch (role) {
  case Qt::DisplayRole: return Text(n);
  case Qt::DecorationRole:
    switch (n.kind) {
    case TreeNodeKind::Root: return TreeImage(kTreeImageRoot);
    case TreeNodeKind::Group: return TreeImage(style_.groupImage);
    case TreeNodeKind::Customer: return TreeImage(kTreeImageCustomer);
    }
    return {};
  case Qt::CheckStateRole:
    if (!style_.checkBoxes) return {};
    // Without check boxes no state is returned, so the view draws no box.
    return static_cast<int>(n.state);
  case kCodeRole:
    if (n.kind != TreeNodeKind::Group) return {};
    // The group code is returned as decimal text, the same form the QTreeWidget trees store under
    // kCodeRole.
    return QString::number(forest_.nodes[static_cast<std::size_t>(n.ref)].code);
  case kNodeKindRole: return static_cast<int>(n.kind);
  default: return {};
  }
}

Qt::ItemFlags CategoryTreeModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (style_.checkBoxes) f |= Qt::ItemIsUserCheckable;
  // The content only changes by a new fill (a reset). Telling the view which
  // rows never have children spares it a persistent index and an "expanded"
  // mark per customer when it expands all.
  if (nodes_[static_cast<std::size_t>(Id(index))].children.empty()) f |= Qt::ItemNeverHasChildren;
  return f;
}

Qt::CheckState CategoryTreeModel::CheckState(const QModelIndex& index) const {
  // An invalid index reads as unticked.
  return index.isValid() ? nodes_[static_cast<std::size_t>(Id(index))].state : Qt::Unchecked;
}

// Stops at the first mix of states. For example, children Checked then Unchecked set any on the
// second child while all is already false, which gives PartiallyChecked. With no children at all
// the result is Checked, so callers only use it on nodes that have children.
Qt::CheckState CategoryTreeModel::FromChildren(const Node& n) const {
  bool any = false, all = true;
  for (int c : n.children) {
    const Qt::CheckState s = nodes_[static_cast<std::size_t>(c)].state;
    if (s != Qt::Unchecked) any = true;
    if (s != Qt::Checked) all = false;
    if (any && !all) return Qt::PartiallyChecked;
  }
  return all ? Qt::Checked : (any ? Qt::PartiallyChecked : Qt::Unchecked);
}

void CategoryTreeModel::RecountParents() {
  // Walking ids downward visits every child before its parent, because children have larger ids,
  // so each parent reads final child states.
  for (std::size_t id = nodes_.size(); id-- > 0;)
    if (!nodes_[id].children.empty()) nodes_[id].state = FromChildren(nodes_[id]);
}

bool CategoryTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || role != Qt::CheckStateRole || !style_.checkBoxes) return false;
  const int id = Id(index);
  Node& node = nodes_[static_cast<std::size_t>(id)];
  // The view sends the check state as an int; it is cast straight to Qt::CheckState.
  const auto state = static_cast<Qt::CheckState>(value.toInt());
  if (!node.children.empty()) {
    // A parent's state is its children's: only ticking or unticking it
    // means something, and it does so to its whole subtree.
    if (state == Qt::PartiallyChecked) return false;
    // An explicit stack walks the subtree without recursion, which matters for deep trees.
    std::vector<int> stack{id};
    while (!stack.empty()) {
      Node& n = nodes_[static_cast<std::size_t>(stack.back())];
      stack.pop_back();
      n.state = state;
      stack.insert(stack.end(), n.children.begin(), n.children.end());
    }
  } else {
    // Setting a leaf to the state it already has succeeds without any signal.
    if (node.state == state) return true;
    node.state = state;
  }
  // Only the clicked row is announced here. Changes inside a subtree are announced by
  // ChecksChanged below.
  emit dataChanged(index, index, {Qt::CheckStateRole});
  // The ancestors follow, nearest first; one that keeps its state keeps its
  // ancestors' too.
  for (int p = nodes_[static_cast<std::size_t>(id)].parent; p >= 0;
       p = nodes_[static_cast<std::size_t>(p)].parent) {
    Node& parentNode = nodes_[static_cast<std::size_t>(p)];
    const Qt::CheckState s = FromChildren(parentNode);
    // An ancestor that keeps its state leaves every ancestor above it unchanged, so the walk stops
    // there.
    if (s == parentNode.state) break;
    parentNode.state = s;
    const QModelIndex pi = IndexOf(p);
    emit dataChanged(pi, pi, {Qt::CheckStateRole});
  }
  if (!nodes_[static_cast<std::size_t>(id)].children.empty()) emit ChecksChanged();
  return true;
}

// No recount is needed, because parents receive the same state as their children. Views learn of
// the change only through ChecksChanged.
void CategoryTreeModel::SetAllChecks(Qt::CheckState state) {
  if (!style_.checkBoxes || state == Qt::PartiallyChecked) return;
  for (Node& n : nodes_)
    n.state = state;
  emit ChecksChanged();
}

void CategoryTreeModel::InvertLeafChecks() {
  if (!style_.checkBoxes) return;
  for (Node& n : nodes_) {
    // Partly ticked leaves are left as they are; only ticked and unticked leaves swap.
    if (!n.children.empty()) continue;
    if (n.state == Qt::Checked)
      n.state = Qt::Unchecked;
    else if (n.state == Qt::Unchecked)
      n.state = Qt::Checked;
  }
  RecountParents();
  emit ChecksChanged();
}

void CategoryTreeModel::ForEachNode(const std::function<void(const NodeView&)>& visit) const {
  // nodes_ is already in display order, so a plain loop visits each node before its children.
  for (const Node& n : nodes_)
    visit(NodeView{n.kind, n.state, !n.children.empty(), Leading(n)});
}

void FillCategoryModel(CategoryTreeModel* model, Database& db, CategoryTreeKind kind, bool withCustomers) {
  CategoryTreeStyle style = StyleOf(kind);
  // Customers are loaded only when the kind's style allows them and the caller asks for them.
  style.withCustomers = style.withCustomers && withCustomers;
  model->Fill(LoadCategoryForest(db, style.table, style.withCustomers), style);
}

bool FillTreeOrShowFailure(CategoryTreeModel* model, Database* db, CategoryTreeKind kind, bool withCustomers,
                           QWidget* owner) {
  // The forest is loaded before Fill starts, so a failed load leaves the model as it was.
  try {
    // A missing connection is thrown as a DatabaseError, so it reaches the same failure box as a
    // failed load.
    if (!db) throw DatabaseError("数据库尚未打开");
    FillCategoryModel(model, *db, kind, withCustomers);
  } catch (const std::exception& e) {
    ShowTreeFailure(owner, kind, e);
    return false;
  }
  return true;
}

} // namespace smevo::ui
