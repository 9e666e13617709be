/*
 * Tests the store's database layer on stores opened in a temporary home: file permissions, tables
 * and dictionary seed of a fresh store, reopening, GUID defaults, concurrent writers, date texts,
 * escaped LIKE patterns, backups, error reporting, column access and transactions. Most tests open
 * the store with OpenStore, read its path back from ConnectionString, and use it through Prepare,
 * Bind, Step and Execute. Two helpers read a file's permission bits and a single integer from a
 * query.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <set>
#include <thread>

#include "app/datetime.h"
#include "app/error.h"
#include "app/globals.h"
#include "store/database.h"
#include "store/schema.h"
#include "test_support.h"

namespace smevo {
namespace {

// Returns the permission bits masked with 0777, or -1 when stat fails, so a missing file fails the
// mode checks.
int Mode(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 0777);
}

// Returns -1 when the query yields no row, a value no count can take.
std::int64_t Count(Database& db, const std::string& sql) {
  Statement st = db.Prepare(sql);
  return st.Step() ? st.Int(0) : -1;
}

TEST(StoreSchema, FreshHomeGetsPrivateSeededStore) {
  test::TempHome home;
  auto db = OpenStore();
  const std::string path = ConnectionString.Get();
  EXPECT_EQ(path, home.Dir() + "DATA/MESSENGER.DB");
  // 0600 lets only the owner read and write the store, and the DATA directory is 0700.
  EXPECT_EQ(Mode(path), 0600);
  EXPECT_EQ(Mode(home.Dir() + "DATA"), 0700);
  EXPECT_EQ(Count(*db, "PRAGMA user_version"), kSchemaVersion);

  for (const char* table : {"KHGL", "LBGL", "KHLB", "SJZD", "DXZX", "FSZT", "JSDX", "DYK", "DYLM"}) {
    Statement st = db->Prepare("SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name=:N");
    st.Bind("N", table);
    ASSERT_TRUE(st.Step());
    EXPECT_EQ(st.Int(0), 1) << table;
  }

  struct Code {
    const char* type;
    int code;
    const char* name;
  };
  const Code codes[] = {
      {kDictSendFlag, 0, "已提交"},      {kDictSendFlag, 1, "等待发送"},    {kDictSendFlag, 2, "发送失败"},
      {kDictMessageType, 0, "即时短信"}, {kDictMessageType, 1, "定时短信"}, {kDictMessageType, 2, "短信中心"},
      {kDictMessageType, 3, "自动回复"}, {kDictReplyFlag, 0, "未回复"},     {kDictReplyFlag, 1, "已回复"},
      {kDictIndustry, 0, "其他"},
  };
  for (const Code& c : codes) {
    Statement st = db->Prepare("SELECT ZDMC FROM SJZD WHERE (ZDLX=:ZDLX)AND(ZDDM=:ZDDM)");
    st.Bind("ZDLX", c.type).Bind("ZDDM", c.code);
    ASSERT_TRUE(st.Step()) << c.type << " " << c.code;
    EXPECT_EQ(st.Text("ZDMC"), c.name);
    EXPECT_FALSE(st.Step()) << "duplicate dictionary row";
  }
  // At least five industry entries are seeded; only code 0 is checked by name.
  EXPECT_GE(Count(*db, "SELECT COUNT(*) FROM SJZD WHERE ZDLX='系统.行业类型'"), 5);

  // A received message inserted without a reply flag gets 0, which the
  // inbox's join on the dictionary finds.
  db->Prepare("INSERT INTO JSDX (SJHM, XXNR, JSSJ) VALUES (:SJHM, :XXNR, Now())")
      .Bind("SJHM", "13800138000")
      .Bind("XXNR", "你好")
      .Execute();
  Statement inbox = db->Prepare("SELECT A.HFBZ, B.ZDMC FROM JSDX A, SJZD B "
                                "WHERE (B.ZDLX='短信.回复标志')AND(A.HFBZ=B.ZDDM)");
  ASSERT_TRUE(inbox.Step());
  EXPECT_EQ(inbox.Int("HFBZ"), kNotReplied);
  EXPECT_EQ(inbox.Text("ZDMC"), "未回复");
}

// The first open deletes an industry entry and adds a group. Reopening and running EnsureSchema
// again must neither bring the deleted entry back nor drop the group, and must not duplicate the
// reply flags.
TEST(StoreSchema, ReopeningKeepsTheOperatorsDictionaryAndData) {
  test::TempHome home;
  {
    auto db = OpenStore();
    db->Execute("DELETE FROM SJZD WHERE ZDLX='系统.行业类型' AND ZDDM=1");
    db->Execute("INSERT INTO LBGL (LBMC, SJLBDM) VALUES ('客户', 0)");
  }
  auto db = OpenStore();
  EnsureSchema(*db);
  EXPECT_EQ(Count(*db, "SELECT COUNT(*) FROM SJZD WHERE ZDLX='系统.行业类型' AND ZDDM=1"), 0);
  EXPECT_EQ(Count(*db, "SELECT COUNT(*) FROM LBGL"), 1);
  EXPECT_EQ(Count(*db, "SELECT COUNT(*) FROM SJZD WHERE ZDLX='短信.回复标志'"), 2);
}

TEST(StoreSchema, GuidDefaultIsBracedUpperCaseAndUnique) {
  test::TempHome home;
  auto db = OpenStore();
  // Version 4 UUID form in upper case and braces: the third group starts with 4, the fourth with
  // 8, 9, A or B.
  const std::regex guid(R"(^\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\}$)");
  {
    Database::Transaction tx(*db);
    Statement insert = db->Prepare("INSERT INTO DXZX (XXNR, FSBZ, XXLX) VALUES ('x', 0, 0)");
    // 2000 inserts here plus one in each of three other tables give 2003 GUIDs; a set of that size
    // shows none repeats.
    for (int i = 0; i < 2000; ++i)
      insert.Execute();
    db->Execute("INSERT INTO FSZT (SJHM) VALUES ('1'); INSERT INTO JSDX (SJHM) VALUES ('1');"
                "INSERT INTO DYK (XXNR) VALUES ('1');");
    tx.Commit();
  }
  std::set<std::string> seen;
  Statement st = db->Prepare("SELECT GUID FROM DXZX UNION ALL SELECT GUID FROM FSZT "
                             "UNION ALL SELECT GUID FROM JSDX UNION ALL SELECT GUID FROM DYK");
  while (st.Step()) {
    // The lower-case column name still finds GUID, so columns are looked up by name regardless of
    // case.
    std::string g = st.Text("guid");
    EXPECT_EQ(g.size(), 38u);
    EXPECT_TRUE(std::regex_match(g, guid)) << g;
    seen.insert(g);
  }
  EXPECT_EQ(seen.size(), 2003u);

  // The text read back finds its row again as a bound parameter.
  const std::string one = *seen.begin();
  Statement find =
      db->Prepare("SELECT COUNT(*) FROM (SELECT GUID FROM DXZX UNION ALL SELECT GUID FROM FSZT "
                  "UNION ALL SELECT GUID FROM JSDX UNION ALL SELECT GUID FROM DYK) WHERE GUID=:GUID");
  find.Bind("GUID", one);
  ASSERT_TRUE(find.Step());
  EXPECT_EQ(find.Int(0), 1);
}

TEST(StoreDatabase, TwoThreadsWriteAtOnceWithoutLockErrors) {
  test::TempHome home;
  // The store is created and seeded before the threads start, so both writers only open an
  // existing file.
  OpenStore(); // create and seed first
  constexpr int kRows = 2000;
  std::string errors[2];
  auto writer = [&](int id) {
    try {
      auto db = OpenStore();
      Statement insert = db->Prepare("INSERT INTO FSZT (XXLX, SJHM, XXNR, FSSJ, ZT, CGBZ, FSJG) "
                                     "VALUES (:XXLX, :SJHM, 'x', Now(), 0, 0, '0')");
      for (int i = 0; i < kRows; ++i) {
        insert.Bind("XXLX", id).Bind("SJHM", std::to_string(i));
        insert.Execute();
      }
    } catch (const std::exception& e) {
      // Each thread writes only its own slot, so the array is shared without a lock.
      errors[id] = e.what();
    }
  };
  std::thread a(writer, 0), b(writer, 1);
  a.join();
  b.join();
  // An empty message means the thread ran all its inserts without an exception.
  EXPECT_EQ(errors[0], "");
  EXPECT_EQ(errors[1], "");
  auto db = OpenStore();
  EXPECT_EQ(Count(*db, "SELECT COUNT(*) FROM FSZT WHERE XXLX=0"), kRows);
  EXPECT_EQ(Count(*db, "SELECT COUNT(*) FROM FSZT WHERE XXLX=1"), kRows);
}

TEST(StoreDatabase, DateTextsCompareAsRangeBounds) {
  test::TempHome home;
  auto db = OpenStore();
  const TimePoint times[] = {
      FromLocal(2024, 3, 9, 23, 59, 59),  FromLocal(2024, 3, 10, 0, 0, 0), FromLocal(2024, 3, 10, 8, 5, 0),
      FromLocal(2024, 3, 15, 23, 59, 59), FromLocal(2024, 3, 16, 0, 0, 0),
  };
  Statement insert = db->Prepare("INSERT INTO DXZX (XXNR, ZHXGRQ) VALUES (:XXNR, :ZHXGRQ)");
  for (int i = 0; i < 5; ++i)
    insert.Bind("XXNR", std::to_string(i)).BindDateTime("ZHXGRQ", times[i]).Execute();

  Statement range =
      db->Prepare("SELECT XXNR, ZHXGRQ FROM DXZX WHERE (ZHXGRQ>=:D1)AND(ZHXGRQ<=:D2) ORDER BY ZHXGRQ");
  // A bare date text is a prefix of every timestamp of that day, so it sorts before them: the
  // day's midnight is included and the second before it is not. The upper bound takes 23:59:59 and
  // leaves out the next midnight, giving rows 1 to 3.
  range.Bind("D1", "2024-03-10").Bind("D2", "2024-03-15 23:59:59");
  std::vector<std::string> found;
  while (range.Step())
    found.push_back(range.Text("XXNR"));
  EXPECT_EQ(found, (std::vector<std::string>{"1", "2", "3"}));

  Statement one = db->Prepare("SELECT ZHXGRQ, FSSJ FROM DXZX WHERE XXNR='2'");
  ASSERT_TRUE(one.Step());
  EXPECT_EQ(one.Text("ZHXGRQ"), "2024-03-10 08:05:00");
  // Column names are matched regardless of case here too.
  EXPECT_EQ(one.DateTime("zhxgrq"), times[2]);
  EXPECT_EQ(one.DateTime("FSSJ"), std::nullopt); // empty send time
  EXPECT_TRUE(one.IsNull("FSSJ"));
  EXPECT_EQ(one.Text("FSSJ"), "");

  // Now() in a statement uses the program's clock.
  SetClock([] { return FromLocal(2030, 1, 2, 3, 4, 5); });
  // StoreNow formats the program's clock in the same text form the table stores.
  EXPECT_EQ(StoreNow(), "2030-01-02 03:04:05");
  db->Execute("UPDATE DXZX SET ZHXGRQ=Now() WHERE XXNR='0'");
  Statement now = db->Prepare("SELECT ZHXGRQ FROM DXZX WHERE XXNR='0'");
  ASSERT_TRUE(now.Step());
  EXPECT_EQ(now.Text(0), "2030-01-02 03:04:05");
}

TEST(StoreDatabase, BoundLikePatternMatchesTextLiterally) {
  test::TempHome home;
  auto db = OpenStore();
  const char* names[] = {"O'Brien", "50%off", "50 off", "a_b", "axb", R"(c:\d)", "c:xd", "张三丰"};
  Statement insert = db->Prepare("INSERT INTO KHGL (KHXM) VALUES (:KHXM)");
  for (const char* n : names)
    insert.Bind("KHXM", n).Execute();

  struct Case {
    std::string text;
    bool prefix;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"'", false, {"O'Brien"}},
      {"%", false, {"50%off"}},
      {"0%", false, {"50%off"}},
      {"_", false, {"a_b"}},
      {R"(\)", false, {R"(c:\d)"}},
      {R"(:\d)", false, {R"(c:\d)"}},
      {"三", false, {"张三丰"}},
      {"50", true, {"50%off", "50 off"}},
      {"%", true, {}},
      {"o'b", true, {"O'Brien"}}, // LIKE ignores ASCII case, as the lists always did
      {"", false, {"O'Brien", "50%off", "50 off", "a_b", "axb", R"(c:\d)", "c:xd", "张三丰"}},
  };
  Statement search = db->Prepare(R"(SELECT KHXM FROM KHGL WHERE KHXM LIKE :P ESCAPE '\' ORDER BY KHDM)");
  for (const Case& c : cases) {
    // The same statement is reused for every case, with only the pattern rebound.
    search.Bind("P", c.prefix ? LikePrefix(c.text) : LikeContains(c.text));
    std::vector<std::string> got;
    while (search.Step())
      got.push_back(search.Text("KHXM"));
    EXPECT_EQ(got, c.expected) << (c.prefix ? "prefix " : "contains ") << c.text;
  }
  // Worked example: %, _ and the backslash each get a backslash before them, and the result is
  // wrapped in %, which matches the statement's ESCAPE clause.
  EXPECT_EQ(LikeContains(R"(a%b_c\d)"), R"(%a\%b\_c\\d%)");
}

TEST(StoreDatabase, BackupCopiesUncheckpointedWritesIntoOneFile) {
  test::TempHome home;
  auto db = OpenStore();
  // With auto-checkpoint off, the 300 inserts stay in the -wal file, so the backup must copy them
  // from there.
  db->Execute("PRAGMA wal_autocheckpoint=0");
  Statement insert = db->Prepare("INSERT INTO KHGL (KHXM, SJHM) VALUES (:KHXM, :SJHM)");
  for (int i = 0; i < 300; ++i)
    insert.Bind("KHXM", "客户" + std::to_string(i))
        .Bind("SJHM", "1380000" + std::to_string(1000 + i))
        .Execute();
  const std::string source = ConnectionString.Get();
  ASSERT_GT(std::filesystem::file_size(source + "-wal"), 0u) << "writes should still sit in the WAL";

  const std::string dest = home.Dir() + "BACKUP/copy.MDB";
  // An older file already sits at the target to check that the backup replaces it.
  home.WriteFile("BACKUP/copy.MDB", "an older file that the backup replaces");
  db->BackupTo(dest);
  // The copy is a single file, with no -wal beside it.
  EXPECT_FALSE(std::filesystem::exists(dest + "-wal"));
  EXPECT_EQ(Mode(dest), 0600);
  {
    Database copy(dest);
    EXPECT_EQ(Count(copy, "SELECT COUNT(*) FROM KHGL"), 300);
    // The last customer's number is 1380000 followed by 1000 + 299, that is 13800001299.
    Statement last = copy.Prepare("SELECT KHXM FROM KHGL WHERE SJHM='13800001299'");
    ASSERT_TRUE(last.Step());
    EXPECT_EQ(last.Text("KHXM"), "客户299");
    EXPECT_EQ(Count(copy, "SELECT COUNT(*) FROM SJZD"), Count(*db, "SELECT COUNT(*) FROM SJZD"));
  }
  // Nothing but the target was left behind in the directory.
  int files = 0;
  // Exactly one entry, the target, shows that no temporary file stayed behind.
  for (const auto& entry : std::filesystem::directory_iterator(home.Dir() + "BACKUP")) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 1);
}

TEST(StoreDatabase, BackupRefusesToReplaceTheStoreItself) {
  test::TempHome home;
  auto db = OpenStore();
  db->Execute("INSERT INTO LBGL (LBMC, SJLBDM) VALUES ('A', 0)");
  const std::string source = ConnectionString.Get();
  // The plain path, a path through .. to the same file, and the WAL file are all refused, and the
  // store's data stays intact.
  for (const std::string& target : {source, home.Dir() + "DATA/../DATA/MESSENGER.DB", source + "-wal"}) {
    EXPECT_THROW(db->BackupTo(target), DatabaseError) << target;
  }
  EXPECT_EQ(Count(*db, "SELECT COUNT(*) FROM LBGL"), 1);
  // A target in a directory that does not exist also raises DatabaseError.
  EXPECT_THROW(db->BackupTo(home.Dir() + "no/such/dir/x.MDB"), DatabaseError);
}

TEST(StoreDatabase, FailuresRaiseDatabaseErrorWithSqliteMessage) {
  test::TempHome home;
  auto db = OpenStore();
  struct Case {
    std::function<void()> run;
    std::string fragment;
  };
  // Each case must throw a DatabaseError whose message contains the fragment; a syntax error's
  // message also carries the SQL text.
  const Case cases[] = {
      {[&] { db->Prepare("SELEC * FROM KHGL"); }, "syntax error"},
      {[&] { db->Prepare("SELEC * FROM KHGL"); }, "SELEC * FROM KHGL"},
      {[&] { db->Prepare("SELECT * FROM NOPE"); }, "no such table: NOPE"},
      {[&] { db->Execute("DELETE FROM NOPE"); }, "no such table: NOPE"},
      {[&] { db->Prepare("INSERT INTO SJZD (ZDLX, ZDDM, ZDMC) VALUES ('短信.回复标志', 0, 'x')").Execute(); },
       "UNIQUE constraint failed"},
      {[&] { db->Prepare("SELECT * FROM KHGL WHERE KHDM=:KHDM").Bind("KHMD", 1); }, ":KHMD"},
      {[&] {
         Statement st = db->Prepare("SELECT KHDM FROM KHGL");
         st.Text("KHXM");
       },
       "no such column: KHXM"},
      {[&] { db->Prepare("DELETE FROM KHGL; DELETE FROM LBGL"); }, "more than one statement"},
      {[&] { Database bad(home.Dir() + "DATA"); }, "unable to open"},
  };
  for (const Case& c : cases) {
    try {
      c.run();
      // Reached only when the case threw nothing.
      ADD_FAILURE() << "no error for " << c.fragment;
    } catch (const DatabaseError& e) {
      EXPECT_EQ(e.TypeName(), "DatabaseError");
      EXPECT_EQ(ErrorTypeName(e), "DatabaseError");
      EXPECT_NE(std::string(e.what()).find(c.fragment), std::string::npos) << e.what();
    }
  }
  // The connection is still usable after the failures.
  EXPECT_EQ(Count(*db, "SELECT COUNT(*) FROM SJZD WHERE ZDLX='短信.回复标志'"), 2);
}

TEST(StoreDatabase, ColumnsByNameAndStatementReuse) {
  test::TempHome home;
  auto db = OpenStore();
  Statement insert = db->Prepare("INSERT INTO KHGL (KHXM, SJHM, HYLX) VALUES (:KHXM, :SJHM, :HYLX)");
  insert.Bind("KHXM", "甲").Bind("SJHM", "13800000001").Bind("HYLX", 3).Execute();
  std::int64_t first = db->LastInsertRowId();
  // The prepared insert is reused with new bindings, and BindNull stores NULL for HYLX.
  insert.Bind("KHXM", "乙").Bind("SJHM", "13800000002").BindNull("HYLX");
  EXPECT_EQ(insert.Execute(), 1);
  EXPECT_EQ(db->LastInsertRowId(), first + 1);

  Statement st = db->Prepare("SELECT * FROM KHGL ORDER BY KHDM");
  ASSERT_TRUE(st.Step());
  EXPECT_EQ(st.Int("khdm"), first);
  EXPECT_EQ(st.Text("Khxm"), "甲");
  EXPECT_EQ(st.Int("HYLX"), 3);
  EXPECT_EQ(st.Text("DZYJ"), ""); // NULL reads as ""
  ASSERT_TRUE(st.Step());
  EXPECT_TRUE(st.IsNull("HYLX"));
  EXPECT_EQ(st.Int("HYLX"), 0); // NULL reads as 0
  EXPECT_FALSE(st.Step());
  EXPECT_EQ(db->Prepare("UPDATE KHGL SET BZ='x'").Execute(), 2);
  // Changes reports the rows touched by the last statement, the same two the update returned.
  EXPECT_EQ(db->Changes(), 2);
}

TEST(StoreDatabase, TransactionRollsBackUnlessCommitted) {
  test::TempHome home;
  auto db = OpenStore();
  {
    // Leaving the scope without Commit rolls the insert back.
    Database::Transaction tx(*db);
    db->Execute("INSERT INTO DYLM (LMMC, SJLMDM) VALUES ('a', 0)");
  }
  EXPECT_EQ(Count(*db, "SELECT COUNT(*) FROM DYLM"), 0);
  {
    Database::Transaction tx(*db);
    db->Execute("INSERT INTO DYLM (LMMC, SJLMDM) VALUES ('b', 0)");
    tx.Commit();
  }
  EXPECT_EQ(Count(*db, "SELECT COUNT(*) FROM DYLM"), 1);
}

} // namespace
} // namespace smevo
