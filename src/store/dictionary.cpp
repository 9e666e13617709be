/*
 * Keeps the SJZD data dictionary of (type, code, display name) rows and seeds it with the codes
 * the program uses. Each function prepares its own Statement on the Database it is given, binds
 * named parameters and maps result rows through Read, which expects the columns in ZDLX, ZDDM,
 * ZDMC order. Seeding compares each seed row's schema version with the store's, so only newer rows
 * are added and existing (type, code) pairs are left alone.
 */
#include "store/dictionary.h"

#include "store/schema.h"

namespace smevo {
namespace {

struct SeedRow {
  const char* type;
  int code;
  const char* name;
  // Rows left at the default 1 date from the first schema version.
  int since = 1; // the schema version that added it
};

// The codes the program writes and tests, and a first list of industries
// that the operator can extend or trim on the settings page.
constexpr SeedRow kSeed[] = {
    {kDictSendFlag, kSendSubmitted, "已提交"},
    {kDictSendFlag, kSendTimedWaiting, "等待发送"},
    {kDictSendFlag, kSendFailed, "发送失败"},
    {kDictSendFlag, kSendInterrupted, "发送中断", 2},
    {kDictMessageType, kMsgImmediate, "即时短信"},
    {kDictMessageType, kMsgTimed, "定时短信"},
    {kDictMessageType, kMsgBridge, "短信中心"},
    {kDictMessageType, kMsgAutoReply, "自动回复"},
    {kDictReplyFlag, kNotReplied, "未回复"},
    {kDictReplyFlag, kReplied, "已回复"},
    {kDictIndustry, 0, "其他"},
    {kDictIndustry, 1, "零售"},
    {kDictIndustry, 2, "批发"},
    {kDictIndustry, 3, "制造"},
    {kDictIndustry, 4, "餐饮"},
    {kDictIndustry, 5, "教育"},
    {kDictIndustry, 6, "医疗"},
    {kDictIndustry, 7, "金融"},
    {kDictIndustry, 8, "房地产"},
    {kDictIndustry, 9, "政府机关"},
};

// Every SELECT here lists ZDLX, ZDDM, ZDMC in that order, which these indexes depend on.
DictionaryRow Read(const Statement& st) { return DictionaryRow{st.Text(0), st.Int(1), st.Text(2)}; }

} // namespace

void SeedDictionary(Database& db, int storeVersion) {
  // Standard SQL for "insert unless the (type, code) exists".
  Statement insert = db.Prepare("INSERT INTO SJZD (ZDLX,ZDDM,ZDMC) SELECT :ZDLX,:ZDDM,:ZDMC "
                                "WHERE NOT EXISTS (SELECT ZDDM FROM SJZD WHERE (ZDLX=:ZDLX)AND(ZDDM=:ZDDM))");
  for (const SeedRow& row : kSeed) {
    // Example: a store at version 1 gets only the version-2 row (kSendInterrupted), a new store at
    // 0 gets every row, and a store at version 2 gets none.
    if (row.since <= storeVersion) continue;
    // :ZDLX and :ZDDM each appear twice in the SQL; SQLite gives equal names one index, so one
    // bind fills both. Each pass overwrites the previous bindings.
    insert.Bind("ZDLX", row.type).Bind("ZDDM", row.code).Bind("ZDMC", row.name);
    // The reset that Step does at the end lets the same statement run again on the next pass.
    insert.Execute();
  }
}

void InsertDictionaryEntry(Database& db, const DictionaryRow& row) {
  Statement st = db.Prepare("INSERT INTO SJZD (ZDLX,ZDDM,ZDMC) VALUES(:ZDLX,:ZDDM,:ZDMC)");
  st.Bind("ZDLX", row.ZDLX).Bind("ZDDM", row.ZDDM).Bind("ZDMC", row.ZDMC);
  st.Execute();
}

std::optional<DictionaryRow> FindDictionaryEntry(Database& db, const std::string& type, std::int64_t code) {
  Statement st = db.Prepare("SELECT ZDLX,ZDDM,ZDMC FROM SJZD WHERE (ZDLX=:ZDLX)AND(ZDDM=:ZDDM)");
  st.Bind("ZDLX", type).Bind("ZDDM", code);
  if (!st.Step()) return std::nullopt;
  DictionaryRow row = Read(st);
  // Stepped only once, so the reset releases the read.
  st.Reset();
  return row;
}

std::optional<DictionaryRow> FindDictionaryEntryByName(Database& db, const std::string& type,
                                                       const std::string& name) {
  Statement st = db.Prepare("SELECT ZDLX,ZDDM,ZDMC FROM SJZD WHERE (ZDLX=:ZDLX)AND(ZDMC=:ZDMC)");
  st.Bind("ZDLX", type).Bind("ZDMC", name);
  // The query has no ORDER BY, so when several entries share a name, which one is returned is not
  // fixed. The name is bound, not spliced into the SQL.
  if (!st.Step()) return std::nullopt;
  DictionaryRow row = Read(st);
  st.Reset();
  return row;
}

std::vector<DictionaryRow> DictionaryEntries(Database& db, const std::string& type) {
  Statement st = db.Prepare("SELECT ZDLX,ZDDM,ZDMC FROM SJZD WHERE (ZDLX=:ZDLX) ORDER BY ZDDM");
  st.Bind("ZDLX", type);
  std::vector<DictionaryRow> rows;
  // The final false Step also resets the statement.
  while (st.Step())
    rows.push_back(Read(st));
  return rows;
}

int DeleteDictionaryEntry(Database& db, const std::string& type, std::int64_t code) {
  Statement st = db.Prepare("DELETE FROM SJZD WHERE (ZDLX=:ZDLX)AND(ZDDM=:ZDDM)");
  st.Bind("ZDLX", type).Bind("ZDDM", code);
  // The count of rows deleted: 0 when no entry has that type and code.
  return st.Execute();
}

} // namespace smevo
