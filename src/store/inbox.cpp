/*
 * Reads and writes received messages in JSDX, and keeps JSFZ as a queue of GUIDs whose customer
 * copy is still to be made. InsertInboxMessage omits GUID from its insert. The reusable
 * InboxInsert binds a GUID (the message's own, or a new one) and returns it, so the caller can
 * pass it to QueueCustomerCopy. QueuedCustomerCopies first drops queue entries whose inbox row is
 * gone, then joins the queue to the inbox; CustomerCopyDone removes one entry. InboxList builds a
 * list query that names each reply flag from the dictionary, and ClearInbox deletes by received
 * time.
 */
#include "store/inbox.h"

#include "app/utils.h"
#include "store/conditions.h"

namespace smevo {
namespace {

using store_detail::Conditions;

constexpr const char* kColumns = "GUID,SJHM,XXNR,JSSJ,YHSJ,SPCODE,HFBZ,HFSJ";
constexpr const char* kInsert =
    "INSERT INTO JSDX (SJHM,XXNR,JSSJ,YHSJ,SPCODE)VALUES(:SJHM,:XXNR,:JSSJ,:YHSJ,:SPCODE)";
constexpr const char* kInsertWithGuid = "INSERT INTO JSDX (GUID,SJHM,XXNR,JSSJ,YHSJ,SPCODE)"
                                        "VALUES(:GUID,:SJHM,:XXNR,:JSSJ,:YHSJ,:SPCODE)";

// Columns are read by name, so this serves both the plain kColumns select and the joined queue
// query, which aliases JSDX.GUID AS GUID. A NULL HFSJ leaves the row's HFSJ at its default.
InboxRow Read(const Statement& st) {
  InboxRow row;
  row.GUID = st.Text("GUID");
  row.SJHM = st.Text("SJHM");
  row.XXNR = st.Text("XXNR");
  row.JSSJ = st.Text("JSSJ");
  row.YHSJ = st.Text("YHSJ");
  row.SPCODE = st.Text("SPCODE");
  row.HFBZ = st.Int("HFBZ");
  if (!st.IsNull("HFSJ")) row.HFSJ = st.Text("HFSJ");
  return row;
}

// JSSJ comes from `stored`, not from m.JSSJ. HFBZ and HFSJ are not inserted, and GUID is bound by
// the caller when the statement has it.
void BindInsert(Statement& st, const InboxRow& m, TimePoint stored) {
  st.Bind("SJHM", m.SJHM)
      .Bind("XXNR", m.XXNR)
      .BindDateTime("JSSJ", stored)
      .Bind("YHSJ", m.YHSJ)
      .Bind("SPCODE", m.SPCODE);
}

} // namespace

// Prepared once here and reused by every Execute, which only rebinds.
InboxInsert::InboxInsert(Database& db) : st_(db.Prepare(kInsertWithGuid)) {}

std::string InboxInsert::Execute(const InboxRow& message, TimePoint stored) {
  // An empty GUID means the caller has none, so a new one is made; the returned GUID is the one
  // actually stored.
  std::string guid = message.GUID.empty() ? NewGuid() : message.GUID;
  // Reset first so the same prepared statement can run again after a previous Execute.
  st_.Reset();
  BindInsert(st_, message, stored);
  st_.Bind("GUID", guid);
  st_.Execute();
  return guid;
}

void QueueCustomerCopy(Database& db, const std::string& guid) {
  Statement st = db.Prepare("INSERT INTO JSFZ (GUID) VALUES(:GUID)");
  st.Bind("GUID", guid);
  st.Execute();
}

std::vector<InboxRow> QueuedCustomerCopies(Database& db) {
  // Entries whose inbox row is gone have nothing left to copy.
  db.Execute("DELETE FROM JSFZ WHERE NOT EXISTS (SELECT 1 FROM JSDX WHERE JSDX.GUID=JSFZ.GUID)");
  // Queued messages come oldest received first. The JSDX.GUID AS GUID alias lets Read find the
  // column by name despite the join.
  Statement st = db.Prepare("SELECT JSDX.GUID AS GUID,SJHM,XXNR,JSSJ,YHSJ,SPCODE,HFBZ,HFSJ FROM JSFZ "
                            "JOIN JSDX ON JSDX.GUID=JSFZ.GUID ORDER BY JSSJ");
  std::vector<InboxRow> rows;
  while (st.Step())
    rows.push_back(Read(st));
  return rows;
}

// Returns the rows deleted, so 0 means the GUID was not queued.
int CustomerCopyDone(Database& db, const std::string& guid) {
  Statement st = db.Prepare("DELETE FROM JSFZ WHERE GUID=:GUID");
  st.Bind("GUID", guid);
  return st.Execute();
}

void InsertInboxMessage(Database& db, const InboxRow& message, TimePoint stored) {
  Statement st = db.Prepare(kInsert);
  BindInsert(st, message, stored);
  st.Execute();
}

int MarkInboxReplied(Database& db, const std::string& guid, TimePoint replied) {
  // Sets the reply flag to 1 and records the time; returns the rows changed (0 for an unknown
  // GUID).
  Statement st = db.Prepare("UPDATE JSDX SET HFBZ=1 ,HFSJ=:HFSJ WHERE GUID = :GUID");
  st.BindDateTime("HFSJ", replied).Bind("GUID", guid);
  return st.Execute();
}

std::optional<InboxRow> FindInboxMessage(Database& db, const std::string& guid) {
  Statement st = db.Prepare(std::string("SELECT ") + kColumns + " FROM JSDX WHERE (GUID=:GUID)");
  st.Bind("GUID", guid);
  if (!st.Step()) return std::nullopt;
  InboxRow row = Read(st);
  st.Reset();
  return row;
}

int DeleteInboxMessage(Database& db, const std::string& guid) {
  Statement st = db.Prepare("DELETE FROM JSDX WHERE (GUID=:GUID)");
  st.Bind("GUID", guid);
  return st.Execute();
}

ListQuery InboxList(const DayRange& days, const std::string& content, const std::string& number) {
  Conditions c;
  // An inner join against SJZD on the reply-flag dictionary type, so a message whose HFBZ has no
  // dictionary entry does not appear in the list.
  c.Add("A.HFBZ=B.ZDDM").Add("B.ZDLX='短信.回复标志'");
  // The two bounds form a half-open range, from <= JSSJ < before, which ClearInbox uses as well.
  c.Add("A.JSSJ>=:ZHXGRQ1").Value("ZHXGRQ1", days.from);
  c.Add("A.JSSJ<:ZHXGRQ2").Value("ZHXGRQ2", days.before);
  // An empty fragment adds no condition. Otherwise the pattern comes from LikeContains, and
  // backslash is declared as the LIKE escape character.
  if (!content.empty()) c.Add("A.XXNR LIKE :XXNR ESCAPE '\\'").Value("XXNR", LikeContains(content));
  if (!number.empty()) c.Add("A.SJHM LIKE :SJHM ESCAPE '\\'").Value("SJHM", LikeContains(number));
  ListQuery q;
  // The inner select adds the flag's name as JSMC; the outer A.* exposes it as a plain column for
  // q.columns.
  q.select = "SELECT A.* FROM ( SELECT A.*,B.ZDMC AS JSMC FROM JSDX A ,SJZD B" + c.Where() + ") A ";
  c.BindTo(q);
  q.columns = {"JSMC", "SJHM", "XXNR", "JSSJ", "HFSJ", "YHSJ", "GUID", "SPCODE"};
  q.key = "GUID";
  q.order = {{"JSSJ", true}};
  return q;
}

// Deletes by received time over the same half-open range as InboxList and returns the count. JSFZ
// entries for these rows are only pruned by the next QueuedCustomerCopies call.
int ClearInbox(Database& db, const DayRange& days) {
  Statement st = db.Prepare("DELETE FROM JSDX WHERE (JSSJ>=:ZHXGRQ1)AND(JSSJ<:ZHXGRQ2)");
  st.Bind("ZHXGRQ1", days.from).Bind("ZHXGRQ2", days.before);
  return st.Execute();
}

} // namespace smevo
