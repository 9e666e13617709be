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
  const std::vector<std::string> lines = {
      "张三,13800138000,甲公司,12345",
      "John Smith,13700137000",    // the name is split at its blank: "Smith" is no number
      "李四\t1380013800",          // ten digits
      "王五;13000130000",          // only name and number
      "赵六 13800138000 乙公司",   // the same number again
      "新名字,13900139000,丙公司", // already in the address book
      "",
  };
  const CustomerImportReport report =
      ImportCustomers(db, RecordsFromLines(lines), {3, "1990-05-06", {group1, group2}});
  const CustomerImportResult& result = report.stored;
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
  EXPECT_EQ(report.Text(),
            "共 7 条记录：新增 2 个客户，跳过 5 条（手机号码不合法 3 条，号码已存在 2 条，无法保存 0 条）\n"
            "不合法的手机号码：Smith、1380013800、（空）");
}

// Workbook rows go over as fields: a company with a blank in it stays whole
// and the QQ number is kept; numbers written in groups or with the country
// code are stored as their 11 digits, from a sheet and from a text line.
TEST(CustomerImportStore, SheetFieldsStayWholeAndWrittenNumbersAreStoredAsDigits) {
  StoreFixture f;
  Database& db = f.Db();
  std::vector<CustomerImportRecord> records = {
      {"Acme Li", "138 0013 8000", "Acme Trading Co", "10001"},
      {"王五", "+86 130-0013-0000", "", "10002"},
  };
  for (const CustomerImportRecord& r :
       RecordsFromLines({"赵六 +86 189 0018 9000 丙公司 10003", "钱七,0086 15600156000,丁公司,10004",
                         "孙八 138 0013 丁公司 10005"}))
    records.push_back(r);
  const CustomerImportReport report = ImportCustomers(db, records, {1, "1900-01-01", {}});
  EXPECT_EQ(report.stored.added, 4u);
  EXPECT_EQ(report.stored.invalidNumber, 1u);
  EXPECT_THAT(report.invalidNumbers.first, ::testing::ElementsAre("138"));
  struct Want {
    const char* number;
    const char* name;
    const char* company;
    const char* qq;
  };
  for (const Want& w :
       {Want{"13800138000", "Acme Li", "Acme Trading Co", "10001"}, Want{"13000130000", "王五", "", "10002"},
        Want{"18900189000", "赵六", "丙公司", "10003"}, Want{"15600156000", "钱七", "丁公司", "10004"}}) {
    const auto code = CustomerCodeByMobile(db, w.number);
    ASSERT_TRUE(code) << w.number;
    const CustomerRow row = *FindCustomer(db, *code);
    EXPECT_EQ(row.KHXM, w.name);
    EXPECT_EQ(row.DZYJ, w.company);
    EXPECT_EQ(row.SFZH, w.qq);
  }
}
