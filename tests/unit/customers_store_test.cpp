// The address book's store operations against a small fixture: the centre's
// list for each kind of tree node, the search filters (typed text matched
// literally), deleting customers with their links, the editor's save, the
// import's storing, the picker's query and renaming a group.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "app/error.h"
#include "store/customers.h"
#include "store/groups.h"
#include "store/row_source.h"
#include "store_fixture.h"

namespace smevo {
namespace {

using test::Count;
using test::SeedCustomer;
using test::SeedGroup;

// Groups A > B (B under A) and C; customers:
//   ann   in A          bob in B only      cat ungrouped
//   dan   in A, industry without a dictionary row
//   eve   in B and C
class CustomersStoreTest : public ::testing::Test {
protected:
  void SetUp() override {
    a = SeedGroup(Db(), "A");
    b = SeedGroup(Db(), "B", a);
    c = SeedGroup(Db(), "C");
    ann = SeedCustomer(Db(), "ann", "13800000001", {a});
    bob = SeedCustomer(Db(), "bob", "13800000002", {b});
    cat = SeedCustomer(Db(), "cat", "13900000003");
    CustomerRow row;
    row.KHXM = "dan";
    row.SJHM = "13800000004";
    row.HYLX = 999;
    dan = InsertCustomer(Db(), row);
    LinkCustomer(Db(), dan, a);
    eve = SeedCustomer(Db(), "eve", "15000000005", {b, c});
  }

  Database& Db() { return store.Db(); }

  // The names the centre's list shows for the filter, in list order.
  std::vector<std::string> Listed(const CustomerFilter& filter) {
    // Seeds the tree from the class comment, with B created under A. dan goes through
    // InsertCustomer and LinkCustomer so that HYLX can be set to 999. cat's number starts 139 and
    // eve's 150, which the prefix cases below rely on.
    RowSource source(Db(), CustomerList(filter));
    source.Open();
    std::vector<std::string> names;
    // The KHXM column is looked up once by name, so the query's column order does not matter here.
    const int name = source.ColumnIndex("KHXM");
    while (!source.AtEnd()) {
      RowBlock block = source.Fetch();
      for (std::size_t r = 0; r < block.Rows(); ++r)
        names.emplace_back(block.Cell(r, static_cast<std::size_t>(name)));
    }
    // Names are sorted byte-wise, so expected lists are written in that order. For example,
    // "50%_off" comes before "500 off" because '%' sorts below '0', and capitalised "O'Brien"
    // comes before the lowercase names.
    std::sort(names.begin(), names.end());
    return names;
  }

  test::StoreFixture store;
  std::int64_t a = 0, b = 0, c = 0, ann = 0, bob = 0, cat = 0, dan = 0, eve = 0;
};

TEST_F(CustomersStoreTest, TheCentreListsDirectMembersAndLeavesOutUnknownIndustries) {
  struct Case {
    const char* node;
    CustomerFilter filter;
    std::vector<std::string> names;
  };
  // dan is missing from every expected list although he is linked to A, because the list leaves
  // him out. Ticking A shows only ann: members of its child B are not pulled in.
  const std::vector<Case> cases = {
      {"所有客户", {}, {"ann", "bob", "cat", "eve"}},
      {"group A: direct members only, not B's", {.groups = {a}}, {"ann"}},
      {"group B", {.groups = {b}}, {"bob", "eve"}},
      {"未分组客户", {.ungrouped = true}, {"cat"}},
  };
  for (const Case& k : cases)
    EXPECT_EQ(Listed(k.filter), k.names) << k.node;

  // Every column of KHGL and the industry's name; newest first.
  ListQuery q = CustomerList();
  EXPECT_EQ(q.key, "KHDM");
  EXPECT_NE(std::find(q.columns.begin(), q.columns.end(), "ZDMC"), q.columns.end());
  // With the default filter, one Fetch is expected to return all four listed customers. The
  // industry name comes through the ZDMC column.
  RowSource source(Db(), q);
  source.Open();
  RowBlock block = source.Fetch();
  ASSERT_EQ(block.Rows(), 4u);
  EXPECT_EQ(block.Cell(0, static_cast<std::size_t>(source.ColumnIndex("ZDMC"))), "其他");
}

TEST_F(CustomersStoreTest, SearchFiltersCombineAndMatchTypedTextLiterally) {
  SeedCustomer(Db(), "50%_off", "13700000006");
  SeedCustomer(Db(), "500 off", "13700000007");
  SeedCustomer(Db(), "O'Brien", "13700000008");
  struct Case {
    const char* what;
    CustomerFilter filter;
    std::vector<std::string> names;
  };
  // In the "138" case, ann and bob match but dan does not, and no number matches on digits further
  // in. "000" occurs inside every number yet starts none. If '_' were a wildcard, "0_" would match
  // the "00" of "500 off" and the "0%" of "50%_off", so the empty result shows it is taken
  // literally. Industry 0 finds the capital B in O'Brien and the seeded bob.
  const std::vector<Case> cases = {
      {"number prefix, not inside", {.mobilePrefix = "138"}, {"ann", "bob"}},
      {"a prefix found only further on", {.mobilePrefix = "000"}, {}},
      {"a whole number", {.mobile = "13800000002"}, {"bob"}},
      {"a whole number, not a prefix", {.mobile = "138"}, {}},
      {"empty prefix: every number",
       {.mobilePrefix = ""},
       {"50%_off", "500 off", "O'Brien", "ann", "bob", "cat", "eve"}},
      {"name part anywhere", {.nameContains = "n"}, {"O'Brien", "ann"}},
      {"% and _ typed literally", {.nameContains = "%_"}, {"50%_off"}},
      {"_ alone is no wildcard", {.nameContains = "0_"}, {}},
      {"a quote is a quote", {.nameContains = "O'B"}, {"O'Brien"}},
      {"ticked parent and child: each member once", {.groups = {a, b}}, {"ann", "bob", "eve"}},
      {"groups and number", {.groups = {a, b}, .mobilePrefix = "150"}, {"eve"}},
      {"industry (names match in any case)", {.nameContains = "b", .industry = 0}, {"O'Brien", "bob"}},
      {"an industry nobody has", {.industry = 5}, {}},
  };
  for (const Case& k : cases)
    EXPECT_EQ(Listed(k.filter), k.names) << k.what;
}

TEST_F(CustomersStoreTest, DeletingCustomersTakesTheirLinksInOneGo) {
  // Deleting ann, bob and eve removes three KHGL rows and their four KHLB links (A, B, B and C).
  // That leaves cat, dan and dan's single link. An empty code list deletes nothing and returns 0.
  EXPECT_EQ(DeleteCustomers(Db(), {ann, bob, eve}), 3);
  EXPECT_EQ(Count(Db(), "KHGL"), 2);
  EXPECT_EQ(Count(Db(), "KHLB"), 1); // dan's
  EXPECT_EQ(DeleteCustomers(Db(), {}), 0);

  // More codes than one statement takes.
  std::vector<std::int64_t> codes;
  CustomerWriter writer(Db());
  for (int i = 0; i < 1200; ++i) {
    CustomerRow row;
    row.KHXM = "n";
    // Each number is "186" plus an eight-digit counter, so i = 0 gives 18610000000 and all 1200
    // are distinct eleven-digit mobiles. Linking each to C lets the KHLB count show the links went
    // with the batch.
    row.SJHM = "186" + std::to_string(10000000 + i);
    codes.push_back(writer.Insert(row));
    writer.Link(codes.back(), c);
  }
  EXPECT_EQ(DeleteCustomers(Db(), codes), 1200);
  EXPECT_EQ(Count(Db(), "KHLB"), 1);
  EXPECT_EQ(Count(Db(), "KHGL"), 2);
}

TEST_F(CustomersStoreTest, SavingWritesTheCustomerAndItsLinksTogether) {
  CustomerRow row;
  row.KHXM = "fay";
  row.SJHM = "13600000009";
  row.HYLX = 3;
  // The repeated C is stored once, so the sorted links come back as exactly A and C.
  const std::int64_t fay = SaveCustomer(Db(), row, {a, c, c});
  EXPECT_EQ(FindCustomer(Db(), fay)->HYLX, 3);
  std::vector<std::int64_t> groups = GroupsOfCustomer(Db(), fay);
  std::sort(groups.begin(), groups.end());
  EXPECT_EQ(groups, (std::vector<std::int64_t>{a, c}));

  // A set KHDM makes the save update that customer and return the same code. An empty group list
  // then removes its links.
  row.KHDM = fay;
  row.KHXM = "fay2";
  EXPECT_EQ(SaveCustomer(Db(), row, {}), fay);
  EXPECT_EQ(FindCustomer(Db(), fay)->KHXM, "fay2");
  EXPECT_TRUE(GroupsOfCustomer(Db(), fay).empty());

  // A customer deleted meanwhile: nothing is written, no stray links.
  row.KHDM = 424242;
  // No customer has this code, so the save throws and leaves no KHLB row: links are not written
  // apart from the customer.
  EXPECT_THROW(SaveCustomer(Db(), row, {a}), DatabaseError);
  EXPECT_EQ(Count(Db(), "KHLB", "KHDM=424242"), 0);
}

TEST_F(CustomersStoreTest, AnImportAddsNewValidNumbersOnce) {
  struct Imported {
    const char *name, *mobile, *company, *qq;
  };
  std::vector<CustomerRow> rows;
  // Of these rows, gus and hal are added. bad has ten digits and Mary's number field holds "Ann",
  // so two are invalid. "ann again" matches a stored number and "gus twice" repeats one added
  // earlier in the same batch, so two are duplicates. The first row for a number wins.
  for (const Imported& r : std::initializer_list<Imported>{
           {"gus", "13500000010", "Acme", "12345"},
           {"bad", "1350000001", "", ""},        // 10 digits
           {"ann again", "13800000001", "", ""}, // already ann's
           {"hal", "13500000011", "", ""},
           {"gus twice", "13500000010", "", ""},
           {"Mary", "Ann", "13500000012", ""}, // a name split at its blank
       }) {
    CustomerRow row;
    row.KHXM = r.name;
    row.SJHM = r.mobile;
    row.DZYJ = r.company;
    row.SFZH = r.qq;
    row.HYLX = 2;
    row.CSRQ = "1990-05-06";
    rows.push_back(row);
  }
  // Every added customer is linked to the one group passed, C.
  const CustomerImportResult result = ImportCustomerRecords(Db(), rows, {c});
  EXPECT_EQ(result.added, 2u);
  EXPECT_EQ(result.invalidNumber, 2u);
  EXPECT_EQ(result.duplicate, 2u);
  EXPECT_EQ(result.failed, 0u);

  const auto gus = FindCustomer(Db(), *CustomerCodeByMobile(Db(), "13500000010"));
  ASSERT_TRUE(gus);
  EXPECT_EQ(gus->KHXM, "gus");
  EXPECT_EQ(gus->DZYJ, "Acme");
  EXPECT_EQ(gus->SFZH, "12345");
  EXPECT_EQ(gus->HYLX, 2);
  EXPECT_EQ(gus->CSRQ, "1990-05-06");
  EXPECT_EQ(GroupsOfCustomer(Db(), gus->KHDM), std::vector<std::int64_t>{c});
  const auto hal = FindCustomer(Db(), *CustomerCodeByMobile(Db(), "13500000011"));
  EXPECT_EQ(hal->DZYJ, "");
  EXPECT_EQ(FindCustomer(Db(), ann)->KHXM, "ann"); // the existing customer unchanged
}

TEST_F(CustomersStoreTest, ThePickerListsEveryIndustryByDescendingNumber) {
  std::vector<std::string> numbers;
  // ForEachBlock is given only SJHM, so column 0 of each block is the mobile. dan's 13800000004 is
  // listed, and the group-A count of 2 includes him, so the picker keeps customers the centre's
  // list leaves out.
  RowSource(Db(), PickCustomers({}))
      .ForEachBlock(
          [&](const RowBlock& block) {
            for (std::size_t r = 0; r < block.Rows(); ++r)
              numbers.emplace_back(block.Cell(r, 0));
          },
          {"SJHM"});
  EXPECT_EQ(numbers, (std::vector<std::string>{"15000000005", "13900000003", "13800000004", "13800000002",
                                               "13800000001"}));
  EXPECT_EQ(RowSource(Db(), PickCustomers({.groups = {a}})).Count(), 2); // ann and dan
}

TEST_F(CustomersStoreTest, RenamingAGroupKeepsItsCodeAndMembers) {
  // Renaming reports one changed row and keeps the parent code and members. An unknown code
  // changes nothing and returns 0.
  EXPECT_EQ(RenameCustomerGroup(Db(), b, "B2"), 1);
  EXPECT_EQ(FindCustomerGroup(Db(), b)->LBMC, "B2");
  EXPECT_EQ(FindCustomerGroup(Db(), b)->SJLBDM, a);
  EXPECT_EQ(Listed({.groups = {b}}), (std::vector<std::string>{"bob", "eve"}));
  EXPECT_EQ(RenameCustomerGroup(Db(), 9999, "x"), 0);
}

} // namespace
} // namespace smevo
