#include "store/phrases.h"

#include "store/conditions.h"

namespace smevo {
namespace {

using store_detail::Conditions;

constexpr const char* kColumns = "GUID,LMDM,XXNR,ZHXGRQ";

PhraseRow Read(const Statement& st) {
  return PhraseRow{st.Text("GUID"), st.Int("LMDM"), st.Text("XXNR"), st.Text("ZHXGRQ")};
}

Conditions Where(const PhraseFilter& f) {
  Conditions c;
  if (f.group) c.Add("LMDM=:LMDM").Value("LMDM", *f.group);
  if (f.contentContains) c.Add("XXNR LIKE :XXNR ESCAPE '\\'").Value("XXNR", LikeContains(*f.contentContains));
  return c;
}

} // namespace

void InsertPhrase(Database& db, std::int64_t group, const std::string& text) {
  Statement st = db.Prepare("INSERT INTO DYK (LMDM,XXNR,ZHXGRQ)VALUES(:LMDM,:XXNR,:ZHXGRQ)");
  st.Bind("LMDM", group).Bind("XXNR", text).BindDateTime("ZHXGRQ", Now());
  st.Execute();
}

int UpdatePhrase(Database& db, const PhraseRow& row) {
  Statement st = db.Prepare("UPDATE DYK SET LMDM=:LMDM,XXNR=:XXNR,ZHXGRQ=:ZHXGRQ WHERE (GUID=:GUID)");
  st.Bind("LMDM", row.LMDM).Bind("XXNR", row.XXNR).BindDateTime("ZHXGRQ", Now()).Bind("GUID", row.GUID);
  return st.Execute();
}

std::optional<PhraseRow> FindPhrase(Database& db, const std::string& guid) {
  Statement st = db.Prepare(std::string("SELECT ") + kColumns + " FROM DYK WHERE (GUID=:GUID)");
  st.Bind("GUID", guid);
  if (!st.Step()) return std::nullopt;
  PhraseRow row = Read(st);
  st.Reset();
  return row;
}

std::vector<PhraseRow> SearchPhrases(Database& db, const PhraseFilter& filter) {
  Conditions c = Where(filter);
  Statement st =
      db.Prepare(std::string("SELECT ") + kColumns + " FROM DYK" + c.Where() + " ORDER BY ZHXGRQ DESC");
  c.BindTo(st);
  std::vector<PhraseRow> rows;
  while (st.Step())
    rows.push_back(Read(st));
  return rows;
}

std::int64_t CountPhrases(Database& db, const PhraseFilter& filter) {
  Conditions c = Where(filter);
  Statement st = db.Prepare("SELECT COUNT(*) FROM DYK" + c.Where());
  c.BindTo(st);
  return store_detail::ScalarInt(st);
}

int DeletePhrase(Database& db, const std::string& guid) {
  Statement st = db.Prepare("DELETE FROM DYK WHERE (GUID=:GUID)");
  st.Bind("GUID", guid);
  return st.Execute();
}

} // namespace smevo
