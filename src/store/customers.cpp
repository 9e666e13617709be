/*
 * Runs the statements on KHGL and KHLB: single-row reads and writes, searches and counts built
 * through Conditions, list queries handed to a RowSource, deletes, link replacement and the bulk
 * import. Insert statements leave KHDM to the store, and the new code is then read back by mobile
 * number. Writes that span several statements, such as SaveCustomer, DeleteCustomers and
 * ImportCustomerRecords, open a transaction; DeleteCustomers opens one only when none is already
 * open. CustomerWriter keeps three statements prepared for loops, and each of its calls resets its
 * statement before binding.
 */
#include "store/customers.h"

#include <algorithm>

#include "app/error.h"
#include "app/utils.h"
#include "store/conditions.h"
#include "store/schema.h"

namespace smevo {
namespace {

using store_detail::Conditions;

// ReadCustomer reads by column name, so this list must contain every column it names.
constexpr const char* kColumns = "KHDM,KHXM,SJHM,DZYJ,HYLX,LXDH,LXDZ,SFZH,CSRQ,BZ,ZHXGRQ";
// KHDM is not inserted, since the store assigns it; NewCustomerCode then reads it back by SJHM.
constexpr const char* kInsert = "INSERT INTO KHGL (KHXM,SJHM,DZYJ,HYLX,LXDH,LXDZ,SFZH,CSRQ,BZ,ZHXGRQ)"
                                "VALUES(:KHXM,:SJHM,:DZYJ,:HYLX,:LXDH,:LXDZ,:SFZH,:CSRQ,:BZ,:ZHXGRQ)";
constexpr const char* kCodeByMobile = "SELECT KHDM FROM KHGL WHERE (SJHM=:SJHM)";
constexpr const char* kInsertLink = "INSERT INTO KHLB (KHDM,LBDM,ZHXGRQ)VALUES(:KHDM,:LBDM,:ZHXGRQ)";

CustomerRow ReadCustomer(const Statement& st) {
  CustomerRow row;
  row.KHDM = st.Int("KHDM");
  row.KHXM = st.Text("KHXM");
  row.SJHM = st.Text("SJHM");
  row.DZYJ = st.Text("DZYJ");
  row.HYLX = st.Int("HYLX");
  row.LXDH = st.Text("LXDH");
  row.LXDZ = st.Text("LXDZ");
  row.SFZH = st.Text("SFZH");
  row.CSRQ = st.Text("CSRQ");
  row.BZ = st.Text("BZ");
  row.ZHXGRQ = st.Text("ZHXGRQ");
  return row;
}

// Binds the editable columns and ZHXGRQ = now.
void BindCustomer(Statement& st, const CustomerRow& row) {
  // Every editable column except KHDM; UpdateCustomer binds KHDM for its WHERE clause on its own.
  st.Bind("KHXM", row.KHXM)
      .Bind("SJHM", row.SJHM)
      .Bind("DZYJ", row.DZYJ)
      .Bind("HYLX", row.HYLX)
      .Bind("LXDH", row.LXDH)
      .Bind("LXDZ", row.LXDZ)
      .Bind("SFZH", row.SFZH)
      .Bind("CSRQ", row.CSRQ)
      .Bind("BZ", row.BZ)
      .BindDateTime("ZHXGRQ", Now());
}

// The first row's code, if any.
std::optional<std::int64_t> FirstCode(Statement& st) {
  // Reads column 0, so the query must select the code first, as kCodeByMobile does; the reset lets
  // a prepared lookup be bound and stepped again.
  if (!st.Step()) return std::nullopt;
  std::int64_t code = st.Int(0);
  st.Reset();
  return code;
}

// The code of a customer just inserted is learnt the way every code the store
// assigns is: by the row's natural key (lookup is kCodeByMobile), the first
// row found.
std::int64_t NewCustomerCode(Statement& lookup, const std::string& mobile) {
  lookup.Bind("SJHM", mobile);
  auto code = FirstCode(lookup);
  // An insert that succeeded but cannot be found by its number is reported as a database error.
  if (!code) throw DatabaseError("the new customer " + mobile + " cannot be read back");
  return *code;
}

// The filter's conditions on KHGL (named so in every statement), added after `c`'s
// own (CustomerList's join).
Conditions Where(const CustomerFilter& f, Conditions c = {}) {
  // Values are bound by name: the groups become LBDM0, LBDM1, ... in the IN list.
  if (!f.groups.empty()) {
    // Driven from the links of the groups (their index), so a group's few
    // members are found without visiting every customer; each customer once.
    const std::string groups = c.ValueList("LBDM", f.groups);
    c.Add("KHGL.KHDM IN (SELECT KHDM FROM KHLB WHERE (LBDM IN (" + groups + ")))");
  }
  if (f.ungrouped) c.Add("NOT EXISTS (SELECT KHDM FROM KHLB WHERE (KHLB.KHDM=KHGL.KHDM))");
  if (f.mobilePrefix) c.Add("KHGL.SJHM LIKE :SJHM ESCAPE '\\'").Value("SJHM", LikePrefix(*f.mobilePrefix));
  // SJHM_EXACT is a separate name from the prefix's SJHM, so both filters can be set together.
  if (f.mobile) c.Add("KHGL.SJHM=:SJHM_EXACT").Value("SJHM_EXACT", *f.mobile);
  // The text is turned into a pattern by LikeContains, and the ESCAPE clause makes '\' its escape
  // character.
  if (f.nameContains) c.Add("KHGL.KHXM LIKE :KHXM ESCAPE '\\'").Value("KHXM", LikeContains(*f.nameContains));
  if (f.industry) c.Add("KHGL.HYLX=:HYLX").Value("HYLX", *f.industry);
  return c;
}

void InsertLinks(Statement& link, std::int64_t customer, const std::vector<std::int64_t>& groups) {
  std::vector<std::int64_t> done;
  for (std::int64_t group : groups) {
    // Each group is linked once even if listed twice, for example [4, 4, 7] writes two rows.
    if (std::find(done.begin(), done.end(), group) != done.end()) continue;
    done.push_back(group);
    link.Reset();
    link.Bind("KHDM", customer).Bind("LBDM", group).BindDateTime("ZHXGRQ", Now());
    link.Execute();
  }
}

} // namespace

// The three statements are prepared once here and reused by every Insert and Link.
CustomerWriter::CustomerWriter(Database& db)
    : insert_(db.Prepare(kInsert)), lookup_(db.Prepare(kCodeByMobile)), link_(db.Prepare(kInsertLink)) {}

std::int64_t CustomerWriter::Insert(const CustomerRow& row) {
  // Reset first, because the statement still holds the previous execution.
  insert_.Reset();
  BindCustomer(insert_, row);
  insert_.Execute();
  return NewCustomerCode(lookup_, row.SJHM);
}

void CustomerWriter::Link(std::int64_t customer, std::int64_t group) {
  link_.Reset();
  link_.Bind("KHDM", customer).Bind("LBDM", group).BindDateTime("ZHXGRQ", Now());
  link_.Execute();
}

// A single insert that prepares its statements on each call; loops use CustomerWriter instead.
std::int64_t InsertCustomer(Database& db, const CustomerRow& row) {
  Statement st = db.Prepare(kInsert);
  BindCustomer(st, row);
  st.Execute();
  Statement lookup = db.Prepare(kCodeByMobile);
  return NewCustomerCode(lookup, row.SJHM);
}

int UpdateCustomer(Database& db, const CustomerRow& row) {
  Statement st = db.Prepare("UPDATE KHGL SET KHXM=:KHXM,SJHM=:SJHM,DZYJ=:DZYJ,HYLX=:HYLX,LXDH=:LXDH,"
                            "LXDZ=:LXDZ,SFZH=:SFZH,CSRQ=:CSRQ,BZ=:BZ,ZHXGRQ=:ZHXGRQ WHERE (KHDM=:KHDM)");
  BindCustomer(st, row);
  st.Bind("KHDM", row.KHDM);
  return st.Execute();
}

std::optional<CustomerRow> FindCustomer(Database& db, std::int64_t code) {
  Statement st = db.Prepare(std::string("SELECT ") + kColumns + " FROM KHGL WHERE (KHDM=:KHDM)");
  st.Bind("KHDM", code);
  if (!st.Step()) return std::nullopt;
  CustomerRow row = ReadCustomer(st);
  st.Reset();
  return row;
}

std::optional<std::int64_t> CustomerCodeByMobile(Database& db, const std::string& mobile) {
  Statement st = db.Prepare(kCodeByMobile);
  st.Bind("SJHM", mobile);
  return FirstCode(st);
}

std::vector<CustomerRow> SearchCustomers(Database& db, const CustomerFilter& filter) {
  Conditions c = Where(filter);
  Statement st = db.Prepare(std::string("SELECT ") + kColumns + " FROM KHGL" + c.Where() + " ORDER BY KHDM");
  c.BindTo(st);
  std::vector<CustomerRow> rows;
  while (st.Step())
    rows.push_back(ReadCustomer(st));
  return rows;
}

std::int64_t CountCustomers(Database& db, const CustomerFilter& filter) {
  Conditions c = Where(filter);
  Statement st = db.Prepare("SELECT COUNT(*) FROM KHGL" + c.Where());
  c.BindTo(st);
  return store_detail::ScalarInt(st);
}

int DeleteCustomers(Database& db, const std::vector<std::int64_t>& codes) {
  if (codes.empty()) return 0;
  // Chunks keep each statement within the store's limit of parameters; the
  // one transaction keeps customers and links together.
  constexpr std::size_t kChunk = 500;
  // Inside a caller's transaction no transaction is opened here, and the caller's commit decides.
  std::optional<Database::Transaction> tx;
  if (!db.InTransaction()) tx.emplace(db);
  int deleted = 0;
  // Example: 1200 codes run as chunks of 500, 500 and 200, each bound to KHDM0 through KHDM(n-1)
  // for that chunk.
  for (std::size_t from = 0; from < codes.size(); from += kChunk) {
    const std::size_t n = std::min(kChunk, codes.size() - from);
    const std::string list = store_detail::ParameterList("KHDM", n);
    auto run = [&](const std::string& sql) {
      Statement st = db.Prepare(sql);
      for (std::size_t i = 0; i < n; ++i)
        st.Bind("KHDM" + std::to_string(i), codes[from + i]);
      return st.Execute();
    };
    // Only the KHGL deletions are counted; the link deletions are not.
    deleted += run("DELETE FROM KHGL WHERE (KHDM IN (" + list + "))");
    run("DELETE FROM KHLB WHERE (KHDM IN (" + list + "))");
  }
  if (tx) tx->Commit();
  return deleted;
}

ListQuery CustomerList(const CustomerFilter& filter) {
  Conditions joined;
  // The join conditions come first, and the filter's conditions are appended after them; a
  // customer whose HYLX has no dictionary row of this type fails the join and is never listed.
  joined.Add("KHGL.HYLX=B.ZDDM").Add("B.ZDLX=:ZDLX").Value("ZDLX", std::string(kDictIndustry));
  const Conditions c = Where(filter, std::move(joined));
  ListQuery q;
  q.select = "SELECT KHGL.KHDM,KHGL.KHXM,KHGL.SJHM,KHGL.DZYJ,KHGL.HYLX,KHGL.LXDH,KHGL.LXDZ,KHGL.SFZH,"
             "KHGL.CSRQ,KHGL.BZ,KHGL.ZHXGRQ,B.ZDMC FROM KHGL CROSS JOIN SJZD B" +
             c.Where();
  c.BindTo(q);
  q.columns.assign(std::begin(kCustomerListColumns), std::end(kCustomerListColumns));
  // The key column names each row uniquely for the RowSource.
  q.key = "KHDM";
  // Newest first; the code orders rows changed in the same second, so the
  // order is the same at every reading. The customers are read first (CROSS
  // JOIN), through the index on (ZHXGRQ, KHDM), so the first screenful of a
  // large book comes without sorting the whole book.
  q.order = {{"ZHXGRQ", true}, {"KHDM", true}};
  return q;
}

ListQuery PickCustomers(const CustomerFilter& filter) {
  Conditions c = Where(filter);
  ListQuery q;
  q.select = "SELECT KHDM,SJHM,KHXM FROM KHGL" + c.Where();
  c.BindTo(q);
  q.columns.assign(std::begin(kPickCustomersColumns), std::end(kPickCustomersColumns));
  q.key = "KHDM";
  // Through the index on SJHM: the first screenful without sorting the book.
  q.order = {{"SJHM", true}};
  return q;
}

std::int64_t SaveCustomer(Database& db, const CustomerRow& row, const std::vector<std::int64_t>& groups) {
  Database::Transaction tx(db);
  std::int64_t code = row.KHDM;
  // KHDM 0 means a new customer; otherwise an update that touches no row means the customer was
  // deleted meanwhile.
  if (code == 0) {
    code = InsertCustomer(db, row);
  } else if (UpdateCustomer(db, row) == 0) {
    throw DatabaseError("the customer " + std::to_string(code) + " is no longer in the store");
  }
  SetCustomerGroups(db, code, groups);
  // The commit is reached only after the row and all its links are written.
  tx.Commit();
  return code;
}

std::vector<CustomerNameRow> CustomerNames(Database& db) {
  std::vector<CustomerNameRow> rows;
  // Ordered by KHDM because LoadCategoryForest searches this list by binary search.
  Statement st = db.Prepare("SELECT KHDM,SJHM,KHXM FROM KHGL ORDER BY KHDM");
  while (st.Step())
    rows.push_back(CustomerNameRow{st.Int(0), st.Text(1), st.Text(2)});
  return rows;
}

void LinkCustomer(Database& db, std::int64_t customer, std::int64_t group) {
  Statement st = db.Prepare(kInsertLink);
  st.Bind("KHDM", customer).Bind("LBDM", group).BindDateTime("ZHXGRQ", Now());
  st.Execute();
}

// Returns the number of links removed, 0 when the customer had none.
int UnlinkCustomer(Database& db, std::int64_t customer) {
  Statement st = db.Prepare("DELETE FROM KHLB WHERE (KHDM=:KHDM)");
  st.Bind("KHDM", customer);
  return st.Execute();
}

void SetCustomerGroups(Database& db, std::int64_t customer, const std::vector<std::int64_t>& groups) {
  // All the old links go before the new ones are written, so the result is exactly `groups`.
  UnlinkCustomer(db, customer);
  Statement link = db.Prepare(kInsertLink);
  InsertLinks(link, customer, groups);
}

std::vector<std::int64_t> GroupsOfCustomer(Database& db, std::int64_t customer) {
  Statement st = db.Prepare("SELECT LBDM FROM KHLB WHERE (KHDM=:KHDM)");
  st.Bind("KHDM", customer);
  std::vector<std::int64_t> codes;
  while (st.Step())
    codes.push_back(st.Int(0));
  return codes;
}

// No ORDER BY: the rows come in whatever order the store returns them.
std::vector<CustomerLinkRow> CustomerLinks(Database& db) {
  Statement st = db.Prepare("SELECT KHDM,LBDM FROM KHLB");
  std::vector<CustomerLinkRow> rows;
  while (st.Step())
    rows.push_back(CustomerLinkRow{st.Int(0), st.Int(1)});
  return rows;
}

} // namespace smevo

namespace smevo {

CustomerImportResult ImportCustomerRecords(Database& db, const std::vector<CustomerRow>& rows,
                                           const std::vector<std::int64_t>& groups) {
  CustomerImportResult result;
  Database::Transaction transaction(db);
  CustomerWriter writer(db);
  // The lookup runs inside the import's transaction, so it also sees numbers inserted earlier in
  // this import, and a repeat is counted as a duplicate.
  Statement lookup = db.Prepare(kCodeByMobile);
  for (const CustomerRow& row : rows) {
    // Invalid numbers are counted before any query runs.
    if (!IsMobileNumber(row.SJHM)) {
      ++result.invalidNumber;
      continue;
    }
    try {
      lookup.Reset();
      lookup.Bind("SJHM", row.SJHM);
      if (FirstCode(lookup)) {
        ++result.duplicate;
        continue;
      }
      const std::int64_t code = writer.Insert(row);
      for (std::int64_t group : groups)
        writer.Link(code, group);
      ++result.added;
    } catch (const DatabaseError&) {
      // A failure SQLite answers by rolling the whole transaction back ends
      // the import: nothing of it is kept.
      if (!db.InTransaction()) throw;
      ++result.failed;
    }
  }
  // All added rows and links become visible only here; a failing commit throws and nothing is
  // returned.
  transaction.Commit();
  return result;
}

} // namespace smevo
