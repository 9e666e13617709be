/*
 * Stores phrases in DYK, each row holding a GUID, a group code LMDM, text and a change time, and
 * builds list queries that join phrases to their groups in DYLM. InsertPhrase makes the GUID
 * itself and returns it; UpdatePhrase, FindPhrase and DeletePhrase address a row by that GUID.
 * PhraseList picks an outer or inner join by scope and adds group and content conditions.
 * PickPhrases lists the phrases in any of the given groups, or all phrases.
 */
#include "store/phrases.h"

#include "app/utils.h"
#include "store/conditions.h"

namespace smevo {
namespace {

using store_detail::Conditions;

constexpr const char* kColumns = "GUID,LMDM,XXNR,ZHXGRQ";

// The braces follow PhraseRow's field order: GUID, LMDM, XXNR, ZHXGRQ.
PhraseRow Read(const Statement& st) {
  return PhraseRow{st.Text("GUID"), st.Int("LMDM"), st.Text("XXNR"), st.Text("ZHXGRQ")};
}

} // namespace

std::string InsertPhrase(Database& db, std::int64_t group, const std::string& text) {
  // The GUID is made here rather than by the column default, so that the new
  // row is known without reading it back by its (not unique) content.
  const std::string guid = NewGuid();
  Statement st = db.Prepare("INSERT INTO DYK (GUID,LMDM,XXNR,ZHXGRQ)VALUES(:GUID,:LMDM,:XXNR,:ZHXGRQ)");
  st.Bind("GUID", guid).Bind("LMDM", group).Bind("XXNR", text).BindDateTime("ZHXGRQ", Now());
  st.Execute();
  return guid;
}

int UpdatePhrase(Database& db, const PhraseRow& row) {
  // Updates the group and text; ZHXGRQ is set to now whatever row.ZHXGRQ holds. Returns the rows
  // changed, 0 for an unknown GUID.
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

int DeletePhrase(Database& db, const std::string& guid) {
  Statement st = db.Prepare("DELETE FROM DYK WHERE (GUID=:GUID)");
  st.Bind("GUID", guid);
  return st.Execute();
}

ListQuery PhraseList(const PhraseListFilter& filter) {
  using Scope = PhraseListFilter::Scope;
  ListQuery q;
  // The roots read through an outer join, so a phrase whose group is gone
  // is listed (with an empty name); a group's lists need the group.
  const bool outer = filter.scope == Scope::All || filter.scope == Scope::Ungrouped;
  q.select = outer ? "SELECT A.GUID,A.LMDM,A.XXNR,A.ZHXGRQ,B.LMMC FROM DYK A LEFT OUTER JOIN DYLM B ON "
                     "(A.LMDM=B.LMDM)"
                   : "SELECT A.GUID,A.LMDM,A.XXNR,A.ZHXGRQ,B.LMMC FROM DYK A,DYLM B";
  Conditions c;
  // The inner form lists both tables after FROM, so the join condition must go into the WHERE
  // clause.
  if (!outer) c.Add("A.LMDM=B.LMDM");
  switch (filter.scope) {
  case Scope::WithGroup:
  case Scope::All: break;
  // Under the outer join, B.LMDM is NULL exactly when no DYLM row matches the phrase's LMDM.
  case Scope::Ungrouped: c.Add("B.LMDM IS NULL"); break;
  case Scope::Group:
    // Subgroups reach one level only. For example, with group 5, its child 7 and grandchild 9,
    // phrases of 5 and 7 are listed but not those of 9. :LMDM is bound once and used twice.
    c.Add(filter.withSubGroups ? "(A.LMDM=:LMDM)OR(A.LMDM IN (SELECT LMDM FROM DYLM WHERE (SJLMDM=:LMDM)))"
                               : "A.LMDM=:LMDM")
        .Value("LMDM", filter.group);
    break;
  }
  // The condition is added whenever contentContains is set, even if it holds an empty string.
  if (filter.contentContains)
    c.Add("A.XXNR LIKE :XXNR ESCAPE '\\'").Value("XXNR", LikeContains(*filter.contentContains));
  q.select += c.Where();
  c.BindTo(q);
  q.columns = {"GUID", "LMDM", "XXNR", "ZHXGRQ", "LMMC"};
  q.key = "GUID";
  q.order = {{"ZHXGRQ", true}};
  return q;
}

ListQuery PickPhrases(const std::vector<std::int64_t>& groups) {
  Conditions c;
  // An empty list adds no condition, so every phrase is listed, including those whose group is
  // gone (LMMC empty through the outer join).
  if (!groups.empty()) {
    // ValueList binds each code under names derived from "G" and returns the text placed inside IN
    // ( ).
    const std::string list = c.ValueList("G", groups);
    c.Add("A.LMDM IN (" + list + ")");
  }
  ListQuery q;
  q.select =
      "SELECT A.GUID,B.LMMC,A.XXNR,A.ZHXGRQ FROM DYK A LEFT OUTER JOIN DYLM B ON (A.LMDM=B.LMDM)" + c.Where();
  c.BindTo(q);
  q.columns = {"GUID", "LMMC", "XXNR", "ZHXGRQ"};
  q.key = "GUID";
  q.order = {{"ZHXGRQ", true}};
  return q;
}

} // namespace smevo
