/*
 * Turns each filter into store Conditions, one clause and one bound value per set field, and runs
 * them either as a COUNT or as a GUID query ordered newest first. For DYK, DXZX and JSDX the GUIDs
 * are then handed one by one to the store's Find function, so the returned rows come from the
 * program's own readers; FSZT rows are read column by column here. A filter with no field set adds
 * no clause.
 */
#include "store_queries.h"

#include "store/conditions.h"

namespace smevo::test {
namespace {

using store_detail::Conditions;

// Each set field adds one clause whose value is bound under the named parameter, never spliced
// into the SQL text.
Conditions Where(const PhraseFilter& f) {
  Conditions c;
  if (f.group) c.Add("LMDM=:LMDM").Value("LMDM", *f.group);
  if (f.contentContains) c.Add("XXNR LIKE :XXNR ESCAPE '\\'").Value("XXNR", LikeContains(*f.contentContains));
  return c;
}

Conditions Where(const MessageFilter& f) {
  Conditions c;
  if (f.sendFlag) c.Add("FSBZ=:FSBZ").Value("FSBZ", *f.sendFlag);
  if (f.type) c.Add("XXLX=:XXLX").Value("XXLX", *f.type);
  if (f.identifier) c.Add("FSJG=:FSJG").Value("FSJG", *f.identifier);
  // Both bounds can be set on the same column, so they bind under distinct names, ZHXGRQ1 and
  // ZHXGRQ2.
  if (f.writtenFrom) c.Add("ZHXGRQ>=:ZHXGRQ1").Value("ZHXGRQ1", *f.writtenFrom);
  if (f.writtenBefore) c.Add("ZHXGRQ<:ZHXGRQ2").Value("ZHXGRQ2", *f.writtenBefore);
  // The text is turned into a pattern by LikeContains and bound; the ESCAPE clause declares
  // backslash as the escape character for that pattern.
  if (f.contentContains) c.Add("XXNR LIKE :XXNR ESCAPE '\\'").Value("XXNR", LikeContains(*f.contentContains));
  return c;
}

Conditions Where(const StatusFilter& f) {
  Conditions c;
  if (f.type) c.Add("XXLX=:XXLX").Value("XXLX", *f.type);
  if (f.sendFlag) c.Add("CGBZ=:CGBZ").Value("CGBZ", *f.sendFlag);
  if (f.number) c.Add("SJHM=:SJHM").Value("SJHM", *f.number);
  if (f.sentFrom) c.Add("FSSJ>=:FSSJ1").Value("FSSJ1", *f.sentFrom);
  if (f.sentBefore) c.Add("FSSJ<:FSSJ2").Value("FSSJ2", *f.sentBefore);
  return c;
}

Conditions Where(const InboxFilter& f) {
  Conditions c;
  if (f.replyFlag) c.Add("HFBZ=:HFBZ").Value("HFBZ", *f.replyFlag);
  if (f.sender) c.Add("SJHM=:SJHM").Value("SJHM", *f.sender);
  if (f.storedFrom) c.Add("JSSJ>=:JSSJ1").Value("JSSJ1", *f.storedFrom);
  if (f.storedBefore) c.Add("JSSJ<:JSSJ2").Value("JSSJ2", *f.storedBefore);
  if (f.contentContains) c.Add("XXNR LIKE :XXNR ESCAPE '\\'").Value("XXNR", LikeContains(*f.contentContains));
  return c;
}

std::int64_t CountWhere(Database& db, const char* table, const Conditions& c) {
  // The conditions text follows the table name directly, and its values are bound before ScalarInt
  // reads the count.
  Statement st = db.Prepare(std::string("SELECT COUNT(*) FROM ") + table + c.Where());
  c.BindTo(st);
  return store_detail::ScalarInt(st);
}

// The rows meeting the conditions in the order given, each read by the
// store's Find operation for its GUID.
template <class Find>
auto FindEach(Database& db, const char* table, const Conditions& c, const char* order, Find find) {
  // All GUIDs are collected before any Find runs, so each Find works after this statement has
  // stepped to its end.
  Statement st = db.Prepare(std::string("SELECT GUID FROM ") + table + c.Where() + " ORDER BY " + order);
  c.BindTo(st);
  std::vector<std::string> guids;
  while (st.Step())
    guids.push_back(st.Text(0));
  // The element type is what the Find's optional-like result holds; GUIDs whose Find comes back
  // empty are skipped, so the result can be shorter than the GUID list.
  std::vector<typename decltype(find(db, std::string()))::value_type> rows;
  for (const std::string& guid : guids)
    if (auto row = find(db, guid)) rows.push_back(std::move(*row));
  return rows;
}

} // namespace

std::vector<PhraseRow> SearchPhrases(Database& db, const PhraseFilter& filter) {
  return FindEach(db, "DYK", Where(filter), "ZHXGRQ DESC", FindPhrase);
}

std::int64_t CountPhrases(Database& db, const PhraseFilter& filter) {
  return CountWhere(db, "DYK", Where(filter));
}

std::vector<MessageRow> SearchMessages(Database& db, const MessageFilter& filter) {
  return FindEach(db, "DXZX", Where(filter), "ZHXGRQ DESC", FindMessage);
}

std::int64_t CountMessages(Database& db, const MessageFilter& filter) {
  return CountWhere(db, "DXZX", Where(filter));
}

std::vector<StatusRow> SearchStatusRows(Database& db, const StatusFilter& filter) {
  // The program never reads a status row back whole (the sent history lists
  // them), so the row is read here.
  const Conditions c = Where(filter);
  // Columns are read by name, so their order in this SELECT does not matter to the StatusRow built
  // below.
  Statement st = db.Prepare("SELECT GUID,XXLX,SJHM,XXNR,FSSJ,ZT,CGBZ,FSJG FROM FSZT" + c.Where() +
                            " ORDER BY FSSJ DESC");
  c.BindTo(st);
  std::vector<StatusRow> rows;
  while (st.Step())
    rows.push_back(StatusRow{st.Text("GUID"), st.Int("XXLX"), st.Text("SJHM"), st.Text("XXNR"),
                             st.Text("FSSJ"), st.Int("ZT"), st.Int("CGBZ"), st.Text("FSJG")});
  return rows;
}

std::int64_t CountStatusRows(Database& db, const StatusFilter& filter) {
  return CountWhere(db, "FSZT", Where(filter));
}

std::vector<InboxRow> SearchInbox(Database& db, const InboxFilter& filter) {
  return FindEach(db, "JSDX", Where(filter), "JSSJ DESC", FindInboxMessage);
}

std::int64_t CountInbox(Database& db, const InboxFilter& filter) {
  return CountWhere(db, "JSDX", Where(filter));
}

} // namespace smevo::test
