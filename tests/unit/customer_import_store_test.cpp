// Customer import records taken apart and stored in one transaction.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "importing/customer_import.h"
#include "store/customers.h"
#include "store_fixture.h"

using namespace smevo;
using namespace smevo::test;

TEST(CustomerImportStore, RecordsAreAddedOnceWithTheChosenValuesAndGroups) {
  StoreFixture f;
  Database& db = f.Db();
  const std::int64_t group1 = SeedGroup(db, "甲组");
  const std::int64_t group2 = SeedGroup(db, "乙组");
  const std::int64_t existing = SeedCustomer(db, "老客户", "13900139000");
  const std::vector<std::string> records = {
      "张三,13800138000,甲公司,12345",
      "John Smith,13700137000",    // the name is split at its blank: "Smith" is no number
      "李四\t1380013800",          // ten digits
      "王五;13000130000",          // only name and number
      "赵六 13800138000 乙公司",   // the same number again
      "新名字,13900139000,丙公司", // already in the address book
      "",
  };
  const CustomerImportResult result =
      ImportCustomerRecords(db, CustomerRowsFromRecords(records, 3, "1990-05-06"), {group1, group2});
  EXPECT_EQ(result.added, 2u);
  EXPECT_EQ(result.invalidNumber, 3u);
  EXPECT_EQ(result.duplicate, 2u);
  EXPECT_EQ(result.failed, 0u);

  const auto zhang = CustomerCodeByMobile(db, "13800138000");
  ASSERT_TRUE(zhang);
  const CustomerRow z = *FindCustomer(db, *zhang);
  EXPECT_EQ(z.KHXM, "张三");
  EXPECT_EQ(z.DZYJ, "甲公司");
  EXPECT_EQ(z.SFZH, "12345");
  EXPECT_EQ(z.HYLX, 3);
  EXPECT_EQ(z.CSRQ, "1990-05-06");
  EXPECT_THAT(GroupsOfCustomer(db, *zhang), ::testing::UnorderedElementsAre(group1, group2));

  const CustomerRow w = *FindCustomer(db, *CustomerCodeByMobile(db, "13000130000"));
  EXPECT_EQ(w.KHXM, "王五");
  EXPECT_EQ(w.DZYJ, ""); // not the previous record's company
  EXPECT_EQ(w.SFZH, "");

  EXPECT_EQ(FindCustomer(db, existing)->KHXM, "老客户"); // the existing customer is not changed
  EXPECT_EQ(Count(db, "KHGL"), 3);
  EXPECT_EQ(Count(db, "KHLB"), 4);
}
