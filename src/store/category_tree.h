// Customer groups (LBGL) and phrase groups (DYLM) are stored as forests: each
// row has a code, a name and its parent's code (0 at the top). This module
// reads such a table into a plain in-memory forest in the exact order the
// group trees show it; a widget turns the forest into tree items.
//
// Placement rules (the order every group tree shows):
//   * Groups are visited by ascending code. A group not yet placed is placed
//     at the top level, then its sub-groups are placed under it, depth first,
//     siblings by ascending code; every group is placed exactly once (a
//     "visited" set).
//   * So a group appears under its parent whenever the parent was placed
//     before the ascending pass reached the group (always so when the
//     parent's code is lower). A group whose parent does not exist, or whose
//     parent has a higher code and was not placed earlier under a lower-coded
//     ancestor, appears at the top level.
//   * A group that names itself as parent, or a cycle of groups, is placed
//     once; loading always ends.
//   * Compose variant: under each group its customers come first (ascending
//     KHDM, each once even if linked twice), then its sub-groups. Customers
//     with no KHLB row at all are "ungrouped". A customer linked to several
//     groups is listed under each of them. Links to missing customers are
//     ignored.
//
// Cost: one query per table read (LBGL or DYLM; plus KHGL and KHLB for the
// compose variant, all through the groups and customers modules), then
// linear-time work in memory. How a tree looks (roots, pictures, check boxes)
// is the windows' business: src/ui/common/category_tree_style.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/database.h"

namespace smevo {

// Which forest to read.
enum class CategoryTable {
  CustomerGroups, // LBGL: LBDM, LBMC, SJLBDM
  PhraseGroups,   // DYLM: LMDM, LMMC, SJLMDM
};

// A customer shown in the compose window's tree (KHGL row).
struct CategoryCustomer {
  std::int64_t code = 0; // KHDM
  std::string mobile;    // SJHM
  std::string name;      // KHXM
  // The tree item's text: SJHM, one blank, KHXM.
  std::string DisplayText() const { return mobile + " " + name; }
};

// One group node.
struct CategoryNode {
  std::int64_t code = 0;       // LBDM / LMDM: the value the item's packet carries (as decimal text)
  std::string name;            // LBMC / LMMC: the item's text
  std::int64_t parentCode = 0; // SJLBDM / SJLMDM as stored (may name a missing group)
  int parent = -1;             // index in CategoryForest::nodes of the node it is shown under; -1 = top level
  int depth = 0;               // 0 for top-level groups, parent's depth + 1 below
  std::vector<int> children;   // indexes into CategoryForest::nodes, in display order
  std::vector<int> customers;  // compose variant: indexes into CategoryForest::customers, display order;
                               // shown before the sub-groups
  std::string CodeText() const { return std::to_string(code); }
};

// The whole forest.
//
// `nodes` is in placement order, which is also display order read top to
// bottom (pre-order): every node comes after its parent, and appending each
// node as the last child of its parent's item (or of the top level / the
// all-items root) rebuilds the tree exactly. So a widget can fill itself with
// one loop:
//
//   for (const CategoryNode& n : forest.nodes) {
//     Item* under = n.parent < 0 ? topOrAllRoot : items[n.parent];
//     Item* item = addChild(under, n.name, n.CodeText());
//     items.push_back(item);
//     for (int c : n.customers) addChild(item, forest.customers[c].DisplayText());
//   }
//   // variants with roots: then the no-group root, with forest.ungrouped under it.
struct CategoryForest {
  std::vector<CategoryNode> nodes;
  std::vector<int> topLevel;               // indexes of nodes with parent -1, in display order
  std::vector<CategoryCustomer> customers; // compose variant: every customer, ascending KHDM
  std::vector<int> ungrouped;              // compose variant: customers without any KHLB row, ascending KHDM

  // Index of the node with this code, or -1.
  int Find(std::int64_t code) const;
};

// Reads the forest. withCustomers (customer groups only) also reads KHGL and
// KHLB for the compose window's tree. Throws DatabaseError when a query fails.
CategoryForest LoadCategoryForest(Database& db, CategoryTable table, bool withCustomers = false);

} // namespace smevo
