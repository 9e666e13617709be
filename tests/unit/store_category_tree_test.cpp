/*
 * Checks that LoadCategoryForest turns a group table into a forest in display order, with parent
 * and child indices, depths and top-level indices, and that with its third argument true it also
 * attaches customers to their groups. Groups are seeded as {code, parent code, name}. Outline
 * renders a forest as indented text, so expected trees are written as strings, and
 * ExpectConsistent checks that the links agree with placement order. The ordering cases run
 * against both the customer-group and phrase-group tables.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "app/error.h"
#include "store/category_tree.h"
#include "store/customers.h"
#include "store/groups.h"
#include "store/schema.h"
#include "store_fixture.h"

namespace smevo {
namespace {

using Group = test::GroupSeed;
using test::SeedGroupsWithCodes;

// The forest as the tree shows it, top to bottom: one line per group,
// indented by depth, customers in brackets after the group's name.
std::string Outline(const CategoryForest& f) {
  std::ostringstream out;
  for (const CategoryNode& n : f.nodes) {
    // Each level of depth adds two spaces of indentation.
    out << std::string(static_cast<std::size_t>(n.depth) * 2, ' ') << n.name;
    if (!n.customers.empty()) {
      out << " [";
      for (std::size_t i = 0; i < n.customers.size(); ++i)
        out << (i ? "," : "") << f.customers[static_cast<std::size_t>(n.customers[i])].DisplayText();
      out << "]";
    }
    out << "\n";
  }
  return out.str();
}

// Checks the links between nodes agree with the placement order.
void ExpectConsistent(const CategoryForest& f) {
  std::vector<int> top;
  for (int i = 0; i < static_cast<int>(f.nodes.size()); ++i) {
    const CategoryNode& n = f.nodes[static_cast<std::size_t>(i)];
    if (n.parent < 0) {
      top.push_back(i);
      EXPECT_EQ(n.depth, 0);
    } else {
      // A parent is always placed before its children; ASSERT stops at the first violation because
      // p would not be valid.
      ASSERT_LT(n.parent, i);
      const CategoryNode& p = f.nodes[static_cast<std::size_t>(n.parent)];
      EXPECT_EQ(n.depth, p.depth + 1);
      EXPECT_NE(std::find(p.children.begin(), p.children.end(), i), p.children.end());
    }
  }
  // topLevel holds exactly the parentless nodes, in placement order.
  EXPECT_EQ(f.topLevel, top);
}

struct TreeCase {
  const char* title;
  std::vector<Group> groups;
  const char* outline;
};

class CategoryForestOrder : public ::testing::TestWithParam<CategoryTable> {};

// Siblings follow ascending code regardless of insert order. A missing parent puts a group at the
// top. In cycles, the lowest-coded member becomes the top node and the rest hang below it. G2
// lands under G3 because G3 was already placed under G1. G5 stays at the top because its parent G6
// is placed later.
TEST_P(CategoryForestOrder, PlacesGroupsAsTheTreesShowThem) {
  const TreeCase cases[] = {
      {"empty table", {}, ""},
      {"chain and orphan", {{1, 0, "A"}, {2, 1, "B"}, {3, 2, "C"}, {4, 9, "D"}}, "A\n  B\n    C\nD\n"},
      {"siblings by ascending code, customers' order of insert ignored",
       {{5, 0, "P"}, {9, 5, "P9"}, {7, 5, "P7"}, {8, 7, "P7a"}, {6, 5, "P6"}},
       "P\n  P6\n  P7\n    P7a\n  P9\n"},
      {"higher-coded parent placed earlier under a lower-coded ancestor",
       {{1, 0, "G1"}, {3, 1, "G3"}, {2, 3, "G2"}},
       "G1\n  G3\n    G2\n"},
      {"higher-coded parent not yet placed: the child stays at the top",
       {{5, 6, "G5"}, {6, 0, "G6"}, {7, 6, "G7"}},
       "G5\nG6\n  G7\n"},
      {"group that is its own parent", {{1, 1, "Self"}, {2, 1, "Kid"}}, "Self\n  Kid\n"},
      {"two-group cycle", {{1, 2, "A"}, {2, 1, "B"}}, "A\n  B\n"},
      {"three-group cycle with a tail",
       {{1, 3, "X"}, {2, 1, "Y"}, {3, 2, "Z"}, {4, 3, "T"}},
       "X\n  Y\n    Z\n      T\n"},
      {"parent 0 and negative parent both at the top", {{1, 0, "A"}, {2, -1, "B"}}, "A\nB\n"},
  };
  for (const TreeCase& c : cases) {
    // Each case gets its own directory and therefore a fresh store.
    test::TempHome home;
    auto db = OpenStore();
    SeedGroupsWithCodes(*db, GetParam(), c.groups);
    CategoryForest f = LoadCategoryForest(*db, GetParam());
    EXPECT_EQ(Outline(f), c.outline) << c.title;
    // Every group is placed exactly once, cycles included.
    EXPECT_EQ(f.nodes.size(), c.groups.size()) << c.title << ": every group placed exactly once";
    ExpectConsistent(f);
    // Without the third argument no customers are loaded.
    EXPECT_TRUE(f.customers.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(BothTables, CategoryForestOrder,
                         ::testing::Values(CategoryTable::CustomerGroups, CategoryTable::PhraseGroups),
                         [](const auto& testInfo) {
                           // Names the instantiations so failures show which table was used.
                           return testInfo.param == CategoryTable::CustomerGroups ? "Customer" : "Phrase";
                         });

TEST(CategoryForest, NodesCarryCodesAndStoredParents) {
  test::TempHome home;
  auto db = OpenStore();
  SeedGroupsWithCodes(*db, CategoryTable::CustomerGroups, {{1, 0, "A"}, {2, 1, "B"}, {4, 9, "D"}});
  // The phrase table is a different forest.
  SeedGroupsWithCodes(*db, CategoryTable::PhraseGroups, {{1, 0, "问候"}});
  CategoryForest f = LoadCategoryForest(*db, CategoryTable::CustomerGroups);
  ASSERT_EQ(f.nodes.size(), 3u);
  // Find maps a code to a node index, or -1 when no node has that code.
  int d = f.Find(4);
  ASSERT_GE(d, 0);
  EXPECT_EQ(f.nodes[d].CodeText(), "4");
  EXPECT_EQ(f.nodes[d].parentCode, 9);
  // The stored parent code 9 is kept even though no such group exists.
  EXPECT_EQ(f.nodes[d].parent, -1);
  EXPECT_EQ(f.nodes[f.Find(2)].parent, f.Find(1));
  EXPECT_EQ(f.Find(3), -1);
  EXPECT_EQ(Outline(LoadCategoryForest(*db, CategoryTable::PhraseGroups)), "问候\n");
}

TEST(CategoryForest, LongChainLoadsWithoutDeepRecursion) {
  test::TempHome home;
  auto db = OpenStore();
  // At depth 50000, recursive placement would risk overflowing the stack.
  constexpr int kDepth = 50000;
  {
    // One transaction for the 50000 inserts.
    Database::Transaction tx(*db);
    std::vector<Group> chain;
    for (int i = 1; i <= kDepth; ++i)
      chain.push_back({i, i - 1, "g"});
    SeedGroupsWithCodes(*db, CategoryTable::CustomerGroups, chain);
    tx.Commit();
  }
  CategoryForest f = LoadCategoryForest(*db, CategoryTable::CustomerGroups);
  ASSERT_EQ(f.nodes.size(), static_cast<std::size_t>(kDepth));
  EXPECT_EQ(f.topLevel, std::vector<int>{0});
  // The last link sits at depth 49999 and carries code 50000.
  EXPECT_EQ(f.nodes.back().depth, kDepth - 1);
  EXPECT_EQ(f.nodes.back().code, kDepth);
}

TEST(CategoryForest, ComposeVariantPutsCustomersUnderEachOfTheirGroups) {
  test::TempHome home;
  auto db = OpenStore();
  SeedGroupsWithCodes(*db, CategoryTable::CustomerGroups, {{1, 0, "VIP"}, {2, 1, "金卡"}, {3, 0, "同事"}});
  // Codes ascend in insert order.
  const auto zhang = test::SeedCustomer(*db, "张三", "13800000010");
  const auto li = test::SeedCustomer(*db, "李四", "13800000011");
  test::SeedCustomer(*db, "王五", "13800000012");
  const auto zhao = test::SeedCustomer(*db, "赵六", "13800000013");
  const auto nameless = test::SeedCustomer(*db, "", "13800000014");
  // 张三 in two groups; 李四 linked to group 1 twice; 王五 in no group;
  // 赵六 linked only to a group that no longer exists; the nameless one in
  // group 1 (listed after 李四 although linked first); a link to a missing
  // customer.
  for (auto [customer, group] : std::initializer_list<std::pair<std::int64_t, std::int64_t>>{
           {nameless, 1}, {li, 1}, {zhang, 2}, {zhang, 1}, {li, 1}, {zhang, 3}, {zhao, 99}, {500, 1}})
    LinkCustomer(*db, customer, group);
  // The third argument true attaches customers to groups.
  CategoryForest f = LoadCategoryForest(*db, CategoryTable::CustomerGroups, true);
  // 张三 appears under each of his three groups. 李四 appears once despite two links to group 1. The
  // nameless customer shows the number and a trailing space. Within a group, customers follow code
  // order, not link order.
  EXPECT_EQ(Outline(f), "VIP [13800000010 张三,13800000011 李四,13800000014 ]\n"
                        "  金卡 [13800000010 张三]\n"
                        "同事 [13800000010 张三]\n");
  // 赵六 has a link, to missing group 99, so he is neither in the tree nor ungrouped. Only 王五 is
  // ungrouped.
  ASSERT_EQ(f.ungrouped.size(), 1u);
  EXPECT_EQ(f.customers[static_cast<std::size_t>(f.ungrouped[0])].DisplayText(), "13800000012 王五");
  // All five seeded customers are loaded; the link to missing customer 500 adds none.
  EXPECT_EQ(f.customers.size(), 5u);

  // Without groups every customer is ungrouped, in code order.
  for (std::int64_t customer : {zhang, li, zhao, nameless, std::int64_t{500}})
    UnlinkCustomer(*db, customer);
  for (std::int64_t group : {1, 2, 3})
    DeleteCustomerGroup(*db, group);
  CategoryForest none = LoadCategoryForest(*db, CategoryTable::CustomerGroups, true);
  EXPECT_TRUE(none.nodes.empty());
  // Once no links remain, every customer is ungrouped, listed by index in code order.
  EXPECT_EQ(none.ungrouped, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(CategoryForest, FailingQueryRaisesDatabaseError) {
  test::TempHome home;
  auto db = OpenStore();
  // Drops the table the phrase forest reads, so the load must fail.
  db->Execute("DROP TABLE DYLM");
  try {
    LoadCategoryForest(*db, CategoryTable::PhraseGroups);
    FAIL() << "expected DatabaseError";
  } catch (const DatabaseError& e) {
    EXPECT_EQ(e.TypeName(), "DatabaseError");
    // The error message names the failing table.
    EXPECT_NE(std::string(e.what()).find("DYLM"), std::string::npos) << e.what();
  }
}

} // namespace
} // namespace smevo
