/*
 * Keeps two tree-shaped group tables, customer groups and phrase groups, behind one set of helpers
 * that take a Forest naming the table and its code, name and parent columns. Each public function
 * only passes its table's Forest constant. Insert writes the name, parent and current time, then
 * reads the code back through CodeOf by name and parent, so the code comes from the first row with
 * that pair. Find and All read the four columns in Columns order through Read, and AsRow or All
 * turn the shared row into the header's row type. PhraseGroupsNamed is the only query written
 * directly against the phrase table.
 */
#include "store/groups.h"

#include "app/error.h"

namespace smevo {
namespace {

// The two tables differ only in their names.
struct Forest {
  // Only the identifiers in the two constants below are joined into SQL text; every value goes in
  // as a bound parameter.
  const char* table;  // LBGL / DYLM
  const char* code;   // LBDM / LMDM
  const char* name;   // LBMC / LMMC
  const char* parent; // SJLBDM / SJLMDM
};
constexpr Forest kCustomerGroups{"LBGL", "LBDM", "LBMC", "SJLBDM"};
constexpr Forest kPhraseGroups{"DYLM", "LMDM", "LMMC", "SJLMDM"};

// The table-neutral row that Find and All produce before it becomes a CustomerGroupRow or
// PhraseGroupRow.
struct AnyGroupRow {
  std::int64_t code = 0, parent = 0;
  std::string name, changed;
};

// Read depends on this order: index 0 is the code, 1 the name, 2 the parent and 3 ZHXGRQ. For
// kCustomerGroups it yields "LBDM,LBMC,SJLBDM,ZHXGRQ".
std::string Columns(const Forest& f) {
  return std::string(f.code) + "," + f.name + "," + f.parent + ",ZHXGRQ";
}

// The arguments follow AnyGroupRow's field order (code, parent, name, changed), not the select
// order, so the parent comes from index 2 and the name from index 1.
AnyGroupRow Read(const Statement& st) { return AnyGroupRow{st.Int(0), st.Int(2), st.Text(1), st.Text(3)}; }

std::optional<std::int64_t> CodeOf(Database& db, const Forest& f, const std::string& name,
                                   std::int64_t parent) {
  // The read-back by natural key; the first row found gives the code.
  Statement st = db.Prepare(std::string("SELECT ") + f.code + " FROM " + f.table + " WHERE (" + f.name +
                            "=:NAME)AND(" + f.parent + "=:PARENT)");
  st.Bind("NAME", name).Bind("PARENT", parent);
  // No match gives nullopt. There is no ORDER BY, so when several rows share a name and parent,
  // the row returned is whichever one the database yields first.
  if (!st.Step()) return std::nullopt;
  std::int64_t code = st.Int(0);
  // Only the first row is read; the statement is reset rather than stepped to its end.
  st.Reset();
  return code;
}

std::int64_t Insert(Database& db, const Forest& f, const std::string& name, std::int64_t parent) {
  Statement st = db.Prepare(std::string("INSERT INTO ") + f.table + " (" + f.name + "," + f.parent +
                            ",ZHXGRQ)VALUES(:NAME,:PARENT,:ZHXGRQ)");
  // The code column is not in the insert; the store assigns it, and it is learned only by the
  // read-back below.
  st.Bind("NAME", name).Bind("PARENT", parent).BindDateTime("ZHXGRQ", Now());
  st.Execute();
  // The lookup is by name and parent. If that parent already has a group with this name, the code
  // returned may belong to the older row.
  auto code = CodeOf(db, f, name, parent);
  // Finding nothing straight after a successful insert is reported as a DatabaseError.
  if (!code) throw DatabaseError(std::string("the new group ") + name + " cannot be read back");
  return *code;
}

std::optional<AnyGroupRow> Find(Database& db, const Forest& f, std::int64_t code) {
  Statement st = db.Prepare("SELECT " + Columns(f) + " FROM " + f.table + " WHERE (" + f.code + "=:CODE)");
  st.Bind("CODE", code);
  if (!st.Step()) return std::nullopt;
  AnyGroupRow row = Read(st);
  st.Reset();
  return row;
}

// Row must be brace-constructible as {code, name, parent, changed}, the field order of both row
// types in the header.
template <class Row> std::vector<Row> All(Database& db, const Forest& f) {
  Statement st = db.Prepare("SELECT " + Columns(f) + " FROM " + f.table + " ORDER BY " + f.code);
  std::vector<Row> rows;
  while (st.Step()) {
    AnyGroupRow r = Read(st);
    rows.push_back(Row{r.code, std::move(r.name), r.parent, std::move(r.changed)});
  }
  return rows;
}

// Only the row with this code is deleted; rows whose parent column holds this code are left in
// place. Returns the count from Execute.
int Delete(Database& db, const Forest& f, std::int64_t code) {
  Statement st = db.Prepare(std::string("DELETE FROM ") + f.table + " WHERE (" + f.code + "=:CODE)");
  st.Bind("CODE", code);
  return st.Execute();
}

int Rename(Database& db, const Forest& f, std::int64_t code, const std::string& name) {
  Statement st =
      db.Prepare(std::string("UPDATE ") + f.table + " SET " + f.name + "=:NAME WHERE (" + f.code + "=:CODE)");
  st.Bind("NAME", name).Bind("CODE", code);
  return st.Execute();
}

// The optional is taken by value so the name and date strings can be moved into the result.
template <class Row> std::optional<Row> AsRow(std::optional<AnyGroupRow> r) {
  if (!r) return std::nullopt;
  return Row{r->code, std::move(r->name), r->parent, std::move(r->changed)};
}

} // namespace

std::int64_t InsertCustomerGroup(Database& db, const std::string& name, std::int64_t parent) {
  return Insert(db, kCustomerGroups, name, parent);
}
std::optional<std::int64_t> CustomerGroupCode(Database& db, const std::string& name, std::int64_t parent) {
  return CodeOf(db, kCustomerGroups, name, parent);
}
std::optional<CustomerGroupRow> FindCustomerGroup(Database& db, std::int64_t code) {
  return AsRow<CustomerGroupRow>(Find(db, kCustomerGroups, code));
}
std::vector<CustomerGroupRow> CustomerGroups(Database& db) {
  return All<CustomerGroupRow>(db, kCustomerGroups);
}
int DeleteCustomerGroup(Database& db, std::int64_t code) { return Delete(db, kCustomerGroups, code); }
int RenameCustomerGroup(Database& db, std::int64_t code, const std::string& name) {
  return Rename(db, kCustomerGroups, code, name);
}

std::int64_t InsertPhraseGroup(Database& db, const std::string& name, std::int64_t parent) {
  return Insert(db, kPhraseGroups, name, parent);
}
std::optional<std::int64_t> PhraseGroupCode(Database& db, const std::string& name, std::int64_t parent) {
  return CodeOf(db, kPhraseGroups, name, parent);
}
std::optional<PhraseGroupRow> FindPhraseGroup(Database& db, std::int64_t code) {
  return AsRow<PhraseGroupRow>(Find(db, kPhraseGroups, code));
}
std::vector<PhraseGroupRow> PhraseGroups(Database& db) { return All<PhraseGroupRow>(db, kPhraseGroups); }
int DeletePhraseGroup(Database& db, std::int64_t code) { return Delete(db, kPhraseGroups, code); }
int RenamePhraseGroup(Database& db, std::int64_t code, const std::string& name) {
  return Rename(db, kPhraseGroups, code, name);
}
// Unlike the shared helpers, this query names the phrase table's columns directly and filters on
// the name alone, so same-named groups under every parent match, returned by ascending code.
std::vector<std::int64_t> PhraseGroupsNamed(Database& db, const std::string& name) {
  Statement st = db.Prepare("SELECT LMDM FROM DYLM WHERE (LMMC=:LMMC) ORDER BY LMDM");
  st.Bind("LMMC", name);
  std::vector<std::int64_t> codes;
  while (st.Step())
    codes.push_back(st.Int(0));
  return codes;
}

} // namespace smevo
