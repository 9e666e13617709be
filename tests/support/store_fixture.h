// The one seeded store of the tests: a fresh program home with its store
// open, seed functions that go through the store modules, and the one Count().
// The tests' searches of the tables are in store_queries.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/datetime.h"
#include "store/category_tree.h"
#include "store/database.h"
#include "test_support.h"

namespace smevo::test {

// A TempHome with the store at its usual place, opened (created and seeded
// with the dictionary).
class StoreFixture {
public:
  StoreFixture();
  Database& Db() { return *db_; }
  TempHome& Home() { return home_; }

private:
  TempHome home_;
  std::unique_ptr<Database> db_;
};

// Rows of the table, optionally those meeting `where` (SQL text written by
// the test: "XXLX=0 AND CGBZ=2").
std::int64_t Count(Database& db, std::string_view table, std::string_view where = {});

// A customer group (LBGL) or phrase group (DYLM); returns its code.
std::int64_t SeedGroup(Database& db, const std::string& name, std::int64_t parent = 0);
std::int64_t SeedPhraseGroup(Database& db, const std::string& name, std::int64_t parent = 0);

// Groups whose codes the test chooses (the store assigns codes in insert
// order; the forest's placement tests need other orders). The program itself
// never writes a code.
struct GroupSeed {
  std::int64_t code, parent;
  std::string name;
};
void SeedGroupsWithCodes(Database& db, CategoryTable table, const std::vector<GroupSeed>& groups);

// A customer (industry 0, no birthday) linked to the groups; returns KHDM.
std::int64_t SeedCustomer(Database& db, const std::string& name, const std::string& mobile,
                          const std::vector<std::int64_t>& groups = {});

// An inbox row not yet replied to; returns its GUID.
std::string SeedInboxMessage(Database& db, const std::string& number, const std::string& text,
                             TimePoint stored = Now());

// A timed message waiting for its moment, as the compose window records it
// (one recipient, written now); returns its GUID.
std::string SeedTimedMessage(Database& db, const std::string& text, const std::string& number,
                             TimePoint sendTime, const std::string& identifier);

// A DXZX row of any flag and type, recorded as a send records its row
// (written as interrupted, then completed with the flag): FSSJ and ZHXGRQ
// `when`, FSSL `count`, FSJG empty. Returns its GUID.
std::string SeedMessage(Database& db, const std::string& text, const std::string& numbers, std::int64_t count,
                        std::int64_t type, std::int64_t sendFlag, TimePoint when);

} // namespace smevo::test
