/*
 * Checks that codes can be read back by their natural keys on a fresh store in a temporary home.
 * addGroup writes group rows straight through SQL. CustomerGroupCode and PhraseGroupCode then look
 * a group up by name and parent, and CustomerCodeByMobile looks a customer up by mobile number.
 */
#include <gtest/gtest.h>

#include "store/codes.h"
#include "store/schema.h"
#include "test_support.h"

namespace smevo {
namespace {

TEST(StoreCodes, NewCodesAreReadBackByTheirNaturalKeys) {
  test::TempHome home;
  auto db = OpenStore();
  // Table and column names are joined into the SQL from fixed literals, while name, parent and
  // change date go in as bound parameters, so the quote in one of the names needs no escaping.
  auto addGroup = [&](const char* table, const char* nameCol, const char* parentCol, const std::string& name,
                      std::int64_t parent) {
    db->Prepare(std::string("INSERT INTO ") + table + " (" + nameCol + "," + parentCol +
                ",ZHXGRQ)VALUES(:N,:P,:Z)")
        .Bind("N", name)
        .Bind("P", parent)
        .Bind("Z", StoreNow())
        .Execute();
  };
  addGroup("LBGL", "LBMC", "SJLBDM", "华东区", 0);
  auto east = CustomerGroupCode(*db, "华东区", 0);
  ASSERT_TRUE(east.has_value());
  // The same name under another parent is another group; a quote is just a quote.
  addGroup("LBGL", "LBMC", "SJLBDM", "华东区", *east);
  addGroup("LBGL", "LBMC", "SJLBDM", "O'Brien", 0);
  auto nested = CustomerGroupCode(*db, "华东区", *east);
  ASSERT_TRUE(nested.has_value());
  EXPECT_NE(*nested, *east);
  EXPECT_TRUE(CustomerGroupCode(*db, "O'Brien", 0).has_value());
  // No group was ever inserted with parent 99, so the same name under that parent finds nothing.
  EXPECT_FALSE(CustomerGroupCode(*db, "华东区", 99).has_value());

  addGroup("DYLM", "LMMC", "SJLMDM", "节日问候", 0);
  EXPECT_TRUE(PhraseGroupCode(*db, "节日问候", 0).has_value());
  EXPECT_FALSE(PhraseGroupCode(*db, "华东区", 0).has_value());

  db->Prepare("INSERT INTO KHGL (KHXM,SJHM,HYLX,ZHXGRQ)VALUES('张三','13800000001',0,:Z)")
      .Bind("Z", StoreNow())
      .Execute();
  EXPECT_EQ(CustomerCodeByMobile(*db, "13800000001"), db->LastInsertRowId());
  EXPECT_FALSE(CustomerCodeByMobile(*db, "13800000002").has_value());
}

} // namespace
} // namespace smevo
