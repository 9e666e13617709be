/*
 * Seeds rows for tests through the program's own store functions and, where those functions return
 * no key, finds the new row again through the tests' searches to return its GUID. A seed that
 * cannot find its row back throws std::runtime_error. Count is the one reader here that runs SQL
 * text written by the test directly.
 */
#include "store_fixture.h"

#include <stdexcept>

#include "app/utils.h"
#include "store/customers.h"
#include "store/groups.h"
#include "store/inbox.h"
#include "store/messages.h"
#include "store/schema.h"
#include "store_queries.h"

namespace smevo::test {

// home_ is declared before db_, so the temporary home and SMEVO_HOME exist before OpenStore runs,
// and the store is destroyed before the home's directory is removed.
StoreFixture::StoreFixture() : db_(OpenStore()) {}

std::int64_t Count(Database& db, std::string_view table, std::string_view where) {
  std::string sql = "SELECT COUNT(*) FROM " + std::string(table);
  if (!where.empty()) sql += " WHERE " + std::string(where);
  Statement st = db.Prepare(sql);
  // -1 when the query yields no row.
  std::int64_t n = st.Step() ? st.Int(0) : -1;
  st.Reset();
  return n;
}

std::int64_t SeedGroup(Database& db, const std::string& name, std::int64_t parent) {
  return InsertCustomerGroup(db, name, parent);
}

std::int64_t SeedPhraseGroup(Database& db, const std::string& name, std::int64_t parent) {
  return InsertPhraseGroup(db, name, parent);
}

void SeedGroupsWithCodes(Database& db, CategoryTable table, const std::vector<GroupSeed>& groups) {
  // One prepared statement serves every seed; each iteration rebinds all four names, so no value
  // carries over from the previous group, and ZHXGRQ gets the current clock time.
  Statement insert =
      db.Prepare(table == CategoryTable::CustomerGroups
                     ? "INSERT INTO LBGL (LBDM,LBMC,SJLBDM,ZHXGRQ) VALUES (:CODE,:NAME,:PARENT,:Z)"
                     : "INSERT INTO DYLM (LMDM,LMMC,SJLMDM,ZHXGRQ) VALUES (:CODE,:NAME,:PARENT,:Z)");
  for (const GroupSeed& g : groups) {
    insert.Bind("CODE", g.code).Bind("NAME", g.name).Bind("PARENT", g.parent).BindDateTime("Z", Now());
    insert.Execute();
  }
}

std::int64_t SeedCustomer(Database& db, const std::string& name, const std::string& mobile,
                          const std::vector<std::int64_t>& groups) {
  CustomerRow row;
  row.KHXM = name;
  row.SJHM = mobile;
  CustomerWriter writer(db);
  std::int64_t code = writer.Insert(row);
  for (std::int64_t g : groups)
    writer.Link(code, g);
  return code;
}

std::string SeedInboxMessage(Database& db, const std::string& number, const std::string& text,
                             TimePoint stored) {
  InboxRow row;
  row.SJHM = number;
  row.XXNR = text;
  InsertInboxMessage(db, row, stored);
  InboxFilter mine;
  mine.sender = number;
  // InsertInboxMessage gives back no GUID, so the sender's rows are searched, newest stored first,
  // and the first one with the same text is taken.
  for (const InboxRow& r : SearchInbox(db, mine))
    if (r.XXNR == text) return r.GUID;
  throw std::runtime_error("the seeded inbox row cannot be read back");
}

std::string SeedTimedMessage(Database& db, const std::string& text, const std::string& number,
                             TimePoint sendTime, const std::string& identifier) {
  // One recipient and kSendTimedWaiting; if several rows share the identifier, the GUID of the
  // most recently written one is returned.
  InsertTimedMessage(db, text, number, 1, kSendTimedWaiting, sendTime, Now(), identifier);
  MessageFilter mine;
  mine.identifier = identifier;
  auto rows = SearchMessages(db, mine);
  if (rows.empty()) throw std::runtime_error("the seeded timed message cannot be read back");
  return rows.front().GUID;
}

std::string SeedMessage(Database& db, const std::string& text, const std::string& numbers, std::int64_t count,
                        std::int64_t type, std::int64_t sendFlag, TimePoint when) {
  const std::string identifier = NewGuid();
  // A fresh identifier makes the search below match only this row.
  InsertSendingMessage(db, text, numbers, count, type, when, when, identifier);
  MessageFilter mine;
  mine.identifier = identifier;
  // The row is found by its identifier in FSJG, which the completed row has empty, so the search
  // has to come before CompleteSendingMessage.
  auto rows = SearchMessages(db, mine);
  if (rows.empty()) throw std::runtime_error("the seeded message cannot be read back");
  CompleteSendingMessage(db, identifier, sendFlag, when, false);
  return rows.front().GUID;
}

} // namespace smevo::test
