/*
 * Builds the in-memory group forest from LBGL or DYLM rows. ReadGroups copies the rows into one
 * shape, and PlaceGroups gives each row a node in pre-order, with its parent, depth and child
 * indexes. For the compose variant, ReadCustomers then attaches the KHGL customers to their KHLB
 * groups. PlaceGroups must run first, because ReadCustomers maps group codes to the node indexes
 * it created. Nodes and customers refer to each other by index into CategoryForest's vectors, so
 * those vectors keep their order once loaded.
 */
#include "store/category_tree.h"

#include <algorithm>
#include <unordered_map>

#include "store/customers.h"
#include "store/groups.h"

namespace smevo {

namespace {

// Both tables are reduced to this one shape so placement is written once; a row whose code were 0
// would take every top-level row (parent 0) as its sub-groups.
struct GroupRow {
  std::int64_t code = 0;
  std::int64_t parent = 0;
  std::string name;
};

// Every group by ascending code.
std::vector<GroupRow> ReadGroups(Database& db, CategoryTable table) {
  std::vector<GroupRow> rows;
  // The names are moved out of the freshly read rows, which are dropped when the function returns.
  if (table == CategoryTable::CustomerGroups) {
    for (CustomerGroupRow& g : CustomerGroups(db))
      rows.push_back(GroupRow{g.LBDM, g.SJLBDM, std::move(g.LBMC)});
  } else {
    for (PhraseGroupRow& g : PhraseGroups(db))
      rows.push_back(GroupRow{g.LMDM, g.SJLMDM, std::move(g.LMMC)});
  }
  return rows;
}

// Places every group: ascending pass over all rows, each unplaced row goes to
// the top level and pulls its unplaced sub-groups under it, depth first.
void PlaceGroups(const std::vector<GroupRow>& rows, CategoryForest& forest) {
  // Sub-groups of each code, by ascending code (rows are sorted by code).
  std::unordered_map<std::int64_t, std::vector<int>> childrenOf;
  childrenOf.reserve(rows.size());
  // Every row is listed under its parent code, even a code no row has; such a list is never looked
  // up, so its rows wait for the outer pass and become top-level.
  for (int i = 0; i < static_cast<int>(rows.size()); ++i)
    childrenOf[rows[i].parent].push_back(i);
  // Static, so subGroups can return a reference for a code without sub-groups.
  static const std::vector<int> kNone;
  auto subGroups = [&](std::int64_t code) -> const std::vector<int>& {
    auto it = childrenOf.find(code);
    return it == childrenOf.end() ? kNone : it->second;
  };

  std::vector<char> visited(rows.size(), 0);
  forest.nodes.reserve(rows.size());
  // Appends the node and hooks it into its parent's children or into topLevel; the parent is
  // always placed earlier, so its depth is already set.
  auto place = [&](int row, int parentNode) {
    CategoryNode node;
    node.code = rows[row].code;
    node.name = rows[row].name;
    node.parentCode = rows[row].parent;
    node.parent = parentNode;
    node.depth = parentNode < 0 ? 0 : forest.nodes[parentNode].depth + 1;
    int index = static_cast<int>(forest.nodes.size());
    forest.nodes.push_back(std::move(node));
    if (parentNode < 0)
      forest.topLevel.push_back(index);
    else
      forest.nodes[parentNode].children.push_back(index);
    return index;
  };

  // Explicit stack instead of recursion: a long chain of groups must not
  // exhaust the thread's stack.
  struct Frame {
    int node;
    // Points into childrenOf or at kNone; childrenOf gets no insertions after it is built, so
    // these pointers stay valid while the stack grows.
    const std::vector<int>* kids;
    std::size_t next;
  };
  std::vector<Frame> stack;
  // Example: codes 2 (parent 5) and 5 (parent 0): row 2 is reached while 5 is unplaced, so it goes
  // to the top; then 5 goes to the top and skips 2 as visited. With 1 (parent 0), 2 (parent 3) and
  // 3 (parent 1), the order is 1, 3, 2 at depths 0, 1, 2.
  for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
    if (visited[row]) continue;
    // Marked before its sub-groups are walked, so a group naming itself as parent finds itself
    // visited.
    visited[row] = 1;
    int top = place(row, -1);
    stack.push_back(Frame{top, &subGroups(rows[row].code), 0});
    while (!stack.empty()) {
      Frame& frame = stack.back();
      if (frame.next >= frame.kids->size()) {
        stack.pop_back();
        continue;
      }
      // The cursor advances before the push below, which can move the vector and leave `frame`
      // dangling.
      int kid = (*frame.kids)[frame.next++];
      if (visited[kid]) continue; // placed already: itself, a cycle, or an earlier pass
      visited[kid] = 1;
      int node = place(kid, frame.node);
      stack.push_back(Frame{node, &subGroups(rows[kid].code), 0}); // invalidates `frame`
    }
  }
}

void ReadCustomers(Database& db, CategoryForest& forest) {
  {
    // CustomerNames returns ascending KHDM, which the binary search in customerOf relies on; the
    // block frees the read rows once they are copied.
    std::vector<CustomerNameRow> rows = CustomerNames(db);
    forest.customers.reserve(rows.size());
    for (CustomerNameRow& c : rows)
      forest.customers.push_back(CategoryCustomer{c.KHDM, std::move(c.SJHM), std::move(c.KHXM)});
  }
  std::unordered_map<std::int64_t, int> nodeOf;
  nodeOf.reserve(forest.nodes.size());
  // With duplicate group codes, emplace keeps the first node, so links go to that one.
  for (int i = 0; i < static_cast<int>(forest.nodes.size()); ++i)
    nodeOf.emplace(forest.nodes[i].code, i);

  auto customerOf = [&](std::int64_t code) {
    auto it = std::lower_bound(forest.customers.begin(), forest.customers.end(), code,
                               [](const CategoryCustomer& c, std::int64_t k) { return c.code < k; });
    return it != forest.customers.end() && it->code == code ? static_cast<int>(it - forest.customers.begin())
                                                            : -1;
  };

  std::vector<char> linked(forest.customers.size(), 0);
  for (const CustomerLinkRow& link : CustomerLinks(db)) {
    int customer = customerOf(link.KHDM);
    if (customer < 0) continue;
    linked[customer] = 1; // any link, even to a missing group, means "not ungrouped"
    auto node = nodeOf.find(link.LBDM);
    if (node != nodeOf.end()) forest.nodes[node->second].customers.push_back(customer);
  }
  // A customer linked twice to one group is listed once; the sorted indexes are also ascending
  // KHDM, because customers are in that order.
  for (CategoryNode& node : forest.nodes) {
    std::sort(node.customers.begin(), node.customers.end());
    node.customers.erase(std::unique(node.customers.begin(), node.customers.end()), node.customers.end());
  }
  for (int i = 0; i < static_cast<int>(forest.customers.size()); ++i)
    if (!linked[i]) forest.ungrouped.push_back(i);
}

} // namespace

// Linear scan; the first node with the code wins.
int CategoryForest::Find(std::int64_t code) const {
  for (int i = 0; i < static_cast<int>(nodes.size()); ++i)
    if (nodes[i].code == code) return i;
  return -1;
}

CategoryForest LoadCategoryForest(Database& db, CategoryTable table, bool withCustomers) {
  CategoryForest forest;
  PlaceGroups(ReadGroups(db, table), forest);
  // withCustomers has no effect for phrase groups.
  if (withCustomers && table == CategoryTable::CustomerGroups) ReadCustomers(db, forest);
  return forest;
}

} // namespace smevo
