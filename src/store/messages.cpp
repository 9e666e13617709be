/*
 * Writes and reads DXZX send records and FSZT per-number status rows, and builds the list queries
 * over both tables. A tracked send is inserted with FSBZ set to kSendInterrupted and an identifier
 * in FSJG; CompleteSendingMessage later matches that identifier while the flag is unchanged. A
 * service message moves from InsertPendingServiceMessage to MarkServiceMessageTaken (which sets
 * FSSJ) to CompleteServiceMessage, each step requiring the kSendInterrupted flag. Timed rows wait
 * with FSBZ=1 and XXLX=1 until DueTimedMessages returns them and MarkTimedSent sets FSBZ to 0.
 * ServiceMessageInsert and StatusRowInsert each keep one prepared statement and its parameter
 * indexes for repeated inserts.
 */
#include "store/messages.h"

#include "store/conditions.h"
#include "store/schema.h"

namespace smevo {
namespace {

using store_detail::Conditions;

constexpr const char* kMessageColumns = "GUID,XXNR,SJHM,FSBZ,XXLX,FSSJ,ZHXGRQ,FSSL,FSJG";

// Turns NULL into nullopt, so an unset column stays distinct from empty text.
std::optional<std::string> NullableText(const Statement& st, const char* column) {
  if (st.IsNull(column)) return std::nullopt;
  return st.Text(column);
}

MessageRow ReadMessage(const Statement& st) {
  MessageRow row;
  row.GUID = st.Text("GUID");
  row.XXNR = st.Text("XXNR");
  row.SJHM = st.Text("SJHM");
  row.FSBZ = st.Int("FSBZ");
  row.XXLX = st.Int("XXLX");
  row.FSSJ = NullableText(st, "FSSJ");
  row.ZHXGRQ = st.Text("ZHXGRQ");
  row.FSSL = st.Int("FSSL");
  row.FSJG = NullableText(st, "FSJG");
  return row;
}

std::vector<MessageRow> ReadMessages(Statement& st) {
  std::vector<MessageRow> rows;
  while (st.Step())
    rows.push_back(ReadMessage(st));
  return rows;
}

} // namespace

// An immediate message is inserted with FSBZ and XXLX fixed at 0; FSSJ and FSJG are left out of
// the insert.
void InsertImmediateMessage(Database& db, const std::string& text, const std::string& numbers,
                            std::int64_t count, TimePoint written) {
  Statement st = db.Prepare("INSERT INTO DXZX (XXNR,SJHM,FSBZ,XXLX,ZHXGRQ,FSSL) "
                            "VALUES(:XXNR,:SJHM,0,0,:ZHXGRQ,:FSSL)");
  st.Bind("XXNR", text).Bind("SJHM", numbers).BindDateTime("ZHXGRQ", written).Bind("FSSL", count);
  st.Execute();
}

// XXLX is fixed at 1. FSSJ holds the scheduled time, and FSJG the identifier that
// DeleteWaitingTimedMessage later matches.
void InsertTimedMessage(Database& db, const std::string& text, const std::string& numbers, std::int64_t count,
                        std::int64_t sendFlag, TimePoint sendTime, TimePoint written,
                        const std::string& identifier) {
  Statement st = db.Prepare("INSERT INTO DXZX (XXNR,SJHM,FSBZ,XXLX,FSSJ,ZHXGRQ,FSSL,FSJG) "
                            "VALUES(:XXNR,:SJHM,:FSBZ,1,:FSSJ,:ZHXGRQ,:FSSL,:FSJG)");
  st.Bind("XXNR", text)
      .Bind("SJHM", numbers)
      .Bind("FSBZ", sendFlag)
      .BindDateTime("FSSJ", sendTime)
      .BindDateTime("ZHXGRQ", written)
      .Bind("FSSL", count)
      .Bind("FSJG", identifier);
  st.Execute();
}

// FSSJ and ZHXGRQ are both set to `sent`.
void InsertServiceMessage(Database& db, const std::string& text, const std::string& numbers,
                          std::int64_t count, std::int64_t type, std::int64_t sendFlag, TimePoint sent) {
  Statement st = db.Prepare("INSERT INTO DXZX (XXNR,SJHM,FSBZ,XXLX,FSSJ,ZHXGRQ,FSSL) "
                            "VALUES(:XXNR,:SJHM,:FSBZ,:XXLX,:FSSJ,:ZHXGRQ,:FSSL)");
  st.Bind("XXNR", text)
      .Bind("SJHM", numbers)
      .Bind("FSBZ", sendFlag)
      .Bind("XXLX", type)
      .BindDateTime("FSSJ", sent)
      .BindDateTime("ZHXGRQ", sent)
      .Bind("FSSL", count);
  st.Execute();
}

// The SQL is the same as InsertServiceMessage's. The parameter indexes are looked up once here, so
// Execute binds by position without a name lookup per row.
ServiceMessageInsert::ServiceMessageInsert(Database& db)
    : st_(db.Prepare("INSERT INTO DXZX (XXNR,SJHM,FSBZ,XXLX,FSSJ,ZHXGRQ,FSSL) "
                     "VALUES(:XXNR,:SJHM,:FSBZ,:XXLX,:FSSJ,:ZHXGRQ,:FSSL)")),
      text_(st_.ParameterIndex("XXNR")), numbers_(st_.ParameterIndex("SJHM")),
      flag_(st_.ParameterIndex("FSBZ")), type_(st_.ParameterIndex("XXLX")), sent_(st_.ParameterIndex("FSSJ")),
      written_(st_.ParameterIndex("ZHXGRQ")), count_(st_.ParameterIndex("FSSL")) {}

void ServiceMessageInsert::Execute(const std::string& text, const std::string& numbers, std::int64_t count,
                                   std::int64_t type, std::int64_t sendFlag, TimePoint sent) {
  // The time is formatted once and bound to both FSSJ and ZHXGRQ. `moment` stays alive until the
  // Execute below.
  const std::string moment = FormatDateTime(sent);
  // Reset first so the reused statement can run again; every parameter is then rebound.
  st_.Reset();
  st_.BindAt(text_, std::string_view(text))
      .BindAt(numbers_, std::string_view(numbers))
      .BindAt(flag_, sendFlag)
      .BindAt(type_, type)
      .BindAt(sent_, std::string_view(moment))
      .BindAt(written_, std::string_view(moment))
      .BindAt(count_, count);
  st_.Execute();
}

void InsertSendingMessage(Database& db, const std::string& text, const std::string& numbers,
                          std::int64_t count, std::int64_t type, std::optional<TimePoint> sendTime,
                          TimePoint written, const std::string& identifier) {
  Statement st = db.Prepare("INSERT INTO DXZX (XXNR,SJHM,FSBZ,XXLX,FSSJ,ZHXGRQ,FSSL,FSJG) "
                            "VALUES(:XXNR,:SJHM,:FSBZ,:XXLX,:FSSJ,:ZHXGRQ,:FSSL,:FSJG)");
  // The row starts as kSendInterrupted, and CompleteSendingMessage only updates rows that still
  // carry that flag.
  st.Bind("XXNR", text).Bind("SJHM", numbers).Bind("FSBZ", kSendInterrupted).Bind("XXLX", type);
  // Without a send time, FSSJ is stored as NULL.
  if (sendTime)
    st.BindDateTime("FSSJ", *sendTime);
  else
    st.BindNull("FSSJ");
  st.BindDateTime("ZHXGRQ", written).Bind("FSSL", count).Bind("FSJG", identifier);
  st.Execute();
}

int CompleteSendingMessage(Database& db, const std::string& identifier, std::int64_t sendFlag,
                           TimePoint written, bool keepIdentifier) {
  // Matches on the identifier and the kSendInterrupted flag. Every row with that identifier still
  // in that state is updated; a repeated call finds none and returns 0.
  Statement st = db.Prepare("UPDATE DXZX SET FSBZ=:FSBZ,ZHXGRQ=:ZHXGRQ,FSJG=:FSJG "
                            "WHERE (FSJG=:IDENTIFIER)AND(FSBZ=:SENDING)");
  st.Bind("FSBZ", sendFlag).BindDateTime("ZHXGRQ", written);
  // With keepIdentifier false, FSJG becomes NULL, so later lookups by this identifier no longer
  // find the row.
  if (keepIdentifier)
    st.Bind("FSJG", identifier);
  else
    st.BindNull("FSJG");
  st.Bind("IDENTIFIER", identifier).Bind("SENDING", kSendInterrupted);
  return st.Execute();
}

void InsertPendingServiceMessage(Database& db, const std::string& guid, const std::string& text,
                                 const std::string& numbers, std::int64_t count, std::int64_t type,
                                 const std::string& identifier, TimePoint written) {
  // The caller supplies the GUID, and FSSJ is left unset, which is what UntakenServiceMessages
  // looks for.
  Statement st = db.Prepare("INSERT INTO DXZX (GUID,XXNR,SJHM,FSBZ,XXLX,ZHXGRQ,FSSL,FSJG) "
                            "VALUES(:GUID,:XXNR,:SJHM,:FSBZ,:XXLX,:ZHXGRQ,:FSSL,:FSJG)");
  st.Bind("GUID", guid)
      .Bind("XXNR", text)
      .Bind("SJHM", numbers)
      .Bind("FSBZ", kSendInterrupted)
      .Bind("XXLX", type)
      .BindDateTime("ZHXGRQ", written)
      .Bind("FSSL", count)
      .Bind("FSJG", identifier);
  st.Execute();
}

int MarkServiceMessageTaken(Database& db, const std::string& guid, TimePoint moment) {
  // Updates only while the row still has kSendInterrupted; returns 0 for a completed or unknown
  // GUID.
  Statement st = db.Prepare("UPDATE DXZX SET FSSJ=:FSSJ WHERE (GUID=:GUID)AND(FSBZ=:SENDING)");
  st.BindDateTime("FSSJ", moment).Bind("GUID", guid).Bind("SENDING", kSendInterrupted);
  return st.Execute();
}

std::vector<MessageRow> UntakenServiceMessages(Database& db, std::int64_t type) {
  Statement st =
      db.Prepare(std::string("SELECT ") + kMessageColumns +
                 " FROM DXZX WHERE (XXLX=:XXLX)AND(FSBZ=:SENDING)AND(FSSJ IS NULL) ORDER BY ZHXGRQ");
  st.Bind("XXLX", type).Bind("SENDING", kSendInterrupted);
  return ReadMessages(st);
}

int CompleteServiceMessage(Database& db, const std::string& guid, std::int64_t sendFlag, TimePoint sent) {
  // Completion clears FSJG and sets FSSJ and ZHXGRQ to `sent`, but only for a row still flagged
  // kSendInterrupted.
  Statement st = db.Prepare("UPDATE DXZX SET FSBZ=:FSBZ,FSSJ=:FSSJ,ZHXGRQ=:ZHXGRQ,FSJG=NULL "
                            "WHERE (GUID=:GUID)AND(FSBZ=:SENDING)");
  st.Bind("FSBZ", sendFlag)
      .BindDateTime("FSSJ", sent)
      .BindDateTime("ZHXGRQ", sent)
      .Bind("GUID", guid)
      .Bind("SENDING", kSendInterrupted);
  return st.Execute();
}

std::optional<MessageRow> FindMessage(Database& db, const std::string& guid) {
  Statement st = db.Prepare(std::string("SELECT ") + kMessageColumns + " FROM DXZX WHERE (GUID=:GUID)");
  st.Bind("GUID", guid);
  if (!st.Step()) return std::nullopt;
  MessageRow row = ReadMessage(st);
  st.Reset();
  return row;
}

int DeleteMessage(Database& db, const std::string& guid) {
  Statement st = db.Prepare("DELETE FROM DXZX WHERE (GUID=:GUID)");
  st.Bind("GUID", guid);
  return st.Execute();
}

// The bound is inclusive (FSSJ <= upTo), and there is no ORDER BY, so the order of due rows is not
// fixed. The flag and type are written as literal 1 here.
std::vector<MessageRow> DueTimedMessages(Database& db, TimePoint upTo) {
  Statement st = db.Prepare(std::string("SELECT ") + kMessageColumns +
                            " FROM DXZX WHERE (FSBZ=1)AND(XXLX=1)AND(FSSJ<=:JSSJ)");
  st.BindDateTime("JSSJ", upTo);
  return ReadMessages(st);
}

int MarkTimedSent(Database& db, const std::string& guid) {
  // There is no flag or type check: any row with this GUID gets FSBZ=0.
  Statement st = db.Prepare("UPDATE DXZX SET FSBZ=0 WHERE GUID=:GUID");
  st.Bind("GUID", guid);
  return st.Execute();
}

int DeleteWaitingTimedMessage(Database& db, const std::string& identifier) {
  // Deletes only the rows with this identifier that are still kSendTimedWaiting and of type
  // kMsgTimed; returns the count.
  Statement st = db.Prepare("DELETE FROM DXZX WHERE (FSJG=:FSJG)AND(FSBZ=:FSBZ)AND(XXLX=:XXLX)");
  st.Bind("FSJG", identifier).Bind("FSBZ", kSendTimedWaiting).Bind("XXLX", kMsgTimed);
  return st.Execute();
}

// ZT is always inserted as 0, and GUID is not supplied. Parameter indexes are looked up once, as
// in ServiceMessageInsert.
StatusRowInsert::StatusRowInsert(Database& db)
    : st_(db.Prepare("INSERT INTO FSZT (XXLX,SJHM,XXNR,FSSJ,ZT,CGBZ,FSJG) "
                     "VALUES(:XXLX,:SJHM,:XXNR,:FSSJ,0,:CGBZ,:FSJG)")),
      type_(st_.ParameterIndex("XXLX")), number_(st_.ParameterIndex("SJHM")),
      text_(st_.ParameterIndex("XXNR")), sent_(st_.ParameterIndex("FSSJ")), flag_(st_.ParameterIndex("CGBZ")),
      statusText_(st_.ParameterIndex("FSJG")) {}

// Binds everything except the number, so one call serves a batch of Execute(number) calls that
// each bind only the number.
void StatusRowInsert::SetBatch(std::int64_t type, std::string_view text, TimePoint sent,
                               std::int64_t sendFlag, std::string_view statusText) {
  st_.Reset();
  st_.BindAt(type_, type)
      .BindAt(text_, text)
      .BindAt(sent_, std::string_view(FormatDateTime(sent)))
      .BindAt(flag_, sendFlag)
      .BindAt(statusText_, statusText);
}

// SetBatch must have run first; only the number changes between executions.
void StatusRowInsert::Execute(std::string_view number) {
  st_.Reset(); // bindings stay
  st_.BindAt(number_, number);
  st_.Execute();
}

// A one-row convenience: SetBatch followed by a single Execute.
void StatusRowInsert::Execute(std::int64_t type, const std::string& number, const std::string& text,
                              TimePoint sent, std::int64_t sendFlag, const std::string& statusText) {
  SetBatch(type, text, sent, sendFlag, statusText);
  Execute(number);
}

int DeleteStatusRow(Database& db, const std::string& guid) {
  Statement st = db.Prepare("DELETE FROM FSZT WHERE (GUID=:GUID)");
  st.Bind("GUID", guid);
  return st.Execute();
}

// ------------------------------------------------------------ the lists

namespace {

// The A.<column> contains the fragment (bound as :<name>); no condition for
// an empty fragment.
void AddContains(Conditions& c, const char* column, const char* name, const std::string& fragment) {
  if (fragment.empty()) return;
  c.Add(std::string("A.") + column + " LIKE :" + name + " ESCAPE '\\'").Value(name, LikeContains(fragment));
}

// A.<column> within the days (bound as :<name>1 and :<name>2).
void AddRange(Conditions& c, const char* column, const char* name, const DayRange& days) {
  // For example, AddRange(c, "FSSJ", "ZHXGRQ", days) adds A.FSSJ>=:ZHXGRQ1 and A.FSSJ<:ZHXGRQ2, a
  // half-open range. Two ranges in one query need different names, as TimedMessageList's CJSJ and
  // DSSJ are.
  c.Add(std::string("A.") + column + ">=:" + name + "1").Value(std::string(name) + "1", days.from);
  c.Add(std::string("A.") + column + "<:" + name + "2").Value(std::string(name) + "2", days.before);
}

// The conditions that join a row to the names of its flag (column `flag`)
// and type in the dictionary (B and C).
Conditions NamedFlagAndType(const char* flag) {
  Conditions c;
  // These are inner joins, so a row whose flag or type has no dictionary entry drops out of the
  // list.
  c.Add(std::string("A.") + flag + "=B.ZDDM").Add("B.ZDLX='短信.发送标志'");
  c.Add("A.XXLX=C.ZDDM").Add("C.ZDLX='系统.短信类型'");
  return c;
}

} // namespace

ListQuery SentByNumberList(const DayRange& days, const std::string& number, const std::string& content) {
  // FSZT carries its flag in CGBZ and its time in FSSJ; the range is bound under the ZHXGRQ names.
  Conditions c = NamedFlagAndType("CGBZ");
  AddRange(c, "FSSJ", "ZHXGRQ", days);
  AddContains(c, "SJHM", "SJHM", number);
  AddContains(c, "XXNR", "XXNR", content);
  ListQuery q;
  q.select = "SELECT A.* FROM ( SELECT A.*,B.ZDMC AS FSMC,C.ZDMC AS DXMC FROM FSZT A ,SJZD B,SJZD C" +
             c.Where() + ") A ";
  c.BindTo(q);
  q.columns = {"FSMC", "DXMC", "SJHM", "XXNR", "FSSJ", "FSJG", "GUID"};
  q.key = "GUID";
  q.order = {{"FSSJ", true}};
  return q;
}

// Without days, no date condition is added and every sent record matches.
ListQuery SentByContentList(const std::optional<DayRange>& days, const std::string& content) {
  Conditions c = NamedFlagAndType("FSBZ");
  if (days) AddRange(c, "ZHXGRQ", "ZHXGRQ", *days);
  AddContains(c, "XXNR", "XXNR", content);
  ListQuery q;
  q.select = "SELECT A.* FROM ( SELECT A.*,B.ZDMC AS FSMC,C.ZDMC AS DXMC FROM DXZX A ,SJZD B,SJZD C" +
             c.Where() + ") A ";
  c.BindTo(q);
  q.columns = {"FSMC", "DXMC", "FSSL", "XXNR", "ZHXGRQ", "FSJG", "GUID", "SJHM"};
  q.key = "GUID";
  q.order = {{"ZHXGRQ", true}};
  return q;
}

ListQuery TimedMessageList(const std::optional<DayRange>& created, const std::optional<DayRange>& scheduled) {
  Conditions c;
  // Only waiting timed rows, using the literal values that DueTimedMessages also uses.
  c.Add("A.FSBZ=1").Add("A.XXLX=1");
  // The two ranges use distinct parameter names (CJSJ, DSSJ), so both can apply at once.
  if (created) AddRange(c, "ZHXGRQ", "CJSJ", *created);
  if (scheduled) AddRange(c, "FSSJ", "DSSJ", *scheduled);
  ListQuery q;
  q.select = "SELECT A.* FROM DXZX A" + c.Where();
  c.BindTo(q);
  q.columns = {"FSSJ", "ZHXGRQ", "XXNR", "SJHM", "FSJG", "GUID"};
  q.key = "GUID";
  q.order = {{"FSSJ", true}};
  return q;
}

ClearedHistory ClearSentHistory(Database& db, const DayRange& days) {
  ClearedHistory cleared;
  // Both deletes run inside one transaction that is committed only after both have executed.
  Database::Transaction tx(db);
  Statement messages = db.Prepare(
      "DELETE FROM DXZX WHERE (ZHXGRQ>=:ZHXGRQ1)AND(ZHXGRQ<:ZHXGRQ2)AND((FSBZ IS NULL)OR(FSBZ<>:WAITING))");
  messages.Bind("ZHXGRQ1", days.from).Bind("ZHXGRQ2", days.before).Bind("WAITING", kSendTimedWaiting);
  cleared.messages = messages.Execute();
  Statement status = db.Prepare("DELETE FROM FSZT WHERE (FSSJ>=:ZHXGRQ1)AND(FSSJ<:ZHXGRQ2)");
  status.Bind("ZHXGRQ1", days.from).Bind("ZHXGRQ2", days.before);
  cleared.statusRows = status.Execute();
  tx.Commit();
  return cleared;
}

} // namespace smevo
