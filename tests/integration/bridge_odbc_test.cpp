// The enterprise SMS centre bridge and the receiver against the gateway
// stand-in and a customer database reached through ODBC: an SQLite file
// (SQLite ODBC driver) and a private PostgreSQL cluster (psqlODBC).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "app/datetime.h"
#include "app/globals.h"
#include "customer_db.h"
#include "day_log.h"
#include "gateway/gateway.h"
#include "gateway_sim.h"
#include "odbc/link_file.h"
#include "services/bridge.h"
#include "services/receiver.h"
#include "services/session.h"
#include "store/messages.h"
#include "store/schema.h"
#include "store_fixture.h"
#include "store_queries.h"

namespace smevo {
namespace {

using test::Count;
using test::CustomerBackend;
using test::CustomerDb;

// Sleeps that return at once; counts them.
class CountingClock : public WorkerClock {
public:
  // Records each requested wait in milliseconds and returns at once; it returns false when a stop
  // is requested, which is how a worker learns to end its wait.
  bool SleepFor(std::chrono::milliseconds duration, std::stop_token stop) override {
    sleeps.push_back(duration.count());
    return !stop.stop_requested();
  }
  // Every duration passed to SleepFor, in call order, so tests can compare the exact retry waits.
  std::vector<long long> sleeps;
};

// Returns the shared PostgreSQL cluster, or null with the reason in why when none can be used.
test::PgCluster* Cluster(std::string* why) { return test::SharedPgCluster(why); }

// Counts occurrences of needle, overlapping ones included, because each search resumes one
// character after the last hit; for example, "aaa" holds "aa" twice.
int CountLines(const std::string& text, const std::string& needle) {
  int n = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
    ++n;
  return n;
}

// Polls every 5 ms for up to 2000 rounds, about ten seconds, then checks one last time so a
// condition met during the final sleep still counts.
bool WaitUntil(const std::function<bool()>& done) {
  for (int i = 0; i < 2000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

// Runs the same bridge and receiver tests against each customer database backend reached through
// ODBC.
class OdbcServicesTest : public ::testing::TestWithParam<CustomerBackend> {
protected:
  // A PostgreSQL run is skipped, with the cluster's reason, when no cluster is available.
  void SetUp() override {
    const test::PgCluster* cluster = nullptr;
    if (GetParam() == CustomerBackend::Postgres) {
      std::string why;
      cluster = Cluster(&why);
      if (!cluster) GTEST_SKIP() << why;
    }
    customer_ = std::make_unique<CustomerDb>(GetParam(), store_.Home().Dir(), cluster);
    // The bridge and receiver find the customer database only through the link file, so it is
    // written before any poll.
    WriteLinkFile(customer_->ConnectionString());
    test::SimAccount account;
    // An account limit of three numbers per request and a comma separator are what the oversize
    // and joining checks below rely on.
    account.maxUserCount = 3;
    account.separator = ",";
    sim_.CreateAccount(account);
    sim_.PointSettingsAt();
    // Logging in applies the account's settings, which is what sets UserSeparator to the comma
    // checked next.
    ASSERT_EQ(LoginAndApply("demo", "secret", false).StatusCode, "0");
    ASSERT_EQ(UserSeparator.Get(), ",");
    BridgeSql = CustomerDb::OutgoingSql();
    BridgeReplyTable = "inq";
  }
  // Clears the balance listener that the retry test installs, so it cannot fire in later tests.
  void TearDown() override { SetBalanceListener({}); }

  // Each call builds a fresh context on the shared store, stop token, counting clock and
  // callbacks, so separate polls do not share a context.
  WorkerContext Context() { return WorkerContext(&store_.Db(), stop_.get_token(), clock_, callbacks_); }
  Database& db() { return store_.Db(); }

  test::StoreFixture store_;
  test::GatewaySim sim_;
  std::unique_ptr<CustomerDb> customer_;
  CountingClock clock_;
  std::stop_source stop_;
  WorkerCallbacks callbacks_;
};

INSTANTIATE_TEST_SUITE_P(Drivers, OdbcServicesTest,
                         ::testing::Values(CustomerBackend::Sqlite, CustomerBackend::Postgres),
                         [](const ::testing::TestParamInfo<CustomerBackend>& param) {
                           // Gives each instantiation a readable suffix instead of a numeric
                           // index.
                           return std::string(param.param == CustomerBackend::Sqlite ? "Sqlite" : "Postgres");
                         });

TEST_P(OdbcServicesTest, BridgeTakesSendsAndRecordsEachRowOfThePoll) {
  // The three rows hold exactly three numbers, four numbers (one over the limit) and one number.
  customer_->AddOutgoing("13800000001;13800000002;13800000003", "第一条");             // exactly MaxUserCount
  customer_->AddOutgoing("13800000004;13800000005;13800000006;13800000007", "第二条"); // one more
  customer_->AddOutgoing("13800000008", "第三条");

  WorkerContext context = Context();
  BridgePollResult r = DatabaseBridge::Poll(context);
  EXPECT_TRUE(r.locked);
  // All three rows are taken, but only two are sent; the four-number row fails as oversized.
  EXPECT_EQ(r.taken, 3);
  EXPECT_EQ(r.sent, 2);
  EXPECT_EQ(r.failed, 1);
  EXPECT_EQ(r.oversized, 1);
  // The oversized row is removed from outq too, so it is not retried on the next poll.
  EXPECT_EQ(customer_->CountRows("outq"), 0);

  // One request per row that fits, the numbers joined by the account's
  // separator, every request of the poll with the poll's identifier.
  auto sent = sim_.Sent()["messages"];
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0]["numbers"], nlohmann::json({"13800000001", "13800000002", "13800000003"}));
  EXPECT_EQ(sent[0]["content"], "第一条");
  EXPECT_EQ(sent[1]["numbers"], nlohmann::json({"13800000008"}));
  EXPECT_EQ(sent[0]["identify"], r.identifier);
  EXPECT_EQ(sent[1]["identify"], r.identifier);

  test::MessageFilter bridged;
  bridged.type = kMsgBridge;
  auto rows = test::SearchMessages(db(), bridged);
  ASSERT_EQ(rows.size(), 3u);
  std::map<std::string, MessageRow> byText;
  for (auto& row : rows)
    byText[row.XXNR] = row;
  // Numbers arrive separated by semicolons and are stored joined by the account's comma.
  EXPECT_EQ(byText["第一条"].SJHM, "13800000001,13800000002,13800000003");
  EXPECT_EQ(byText["第一条"].FSSL, 3);
  EXPECT_EQ(byText["第一条"].FSBZ, kSendSubmitted);
  EXPECT_TRUE(byText["第一条"].FSSJ.has_value());
  EXPECT_EQ(byText["第二条"].FSSL, 4);
  EXPECT_EQ(byText["第二条"].FSBZ, kSendFailed);
  EXPECT_EQ(byText["第三条"].FSSL, 1);
  // FSZT gets one status row per number: three successes for the first message and four failures
  // whose reason names the limit of three.
  EXPECT_EQ(Count(db(), "FSZT", "XXLX=2 AND CGBZ=0 AND XXNR='第一条'"), 3);
  EXPECT_EQ(Count(db(), "FSZT", "XXLX=2 AND CGBZ=2 AND XXNR='第二条' AND FSJG LIKE '%超过每次最多3个%'"), 4);
  EXPECT_EQ(Count(db(), "FSZT", "XXLX=2 AND CGBZ=0 AND SJHM='13800000008'"), 1);

  // Nothing left: the next poll takes nothing and sends nothing.
  WorkerContext again = Context();
  EXPECT_EQ(DatabaseBridge::Poll(again).taken, 0);
  EXPECT_EQ(sim_.Sent()["messages"].size(), 2u);
}

// The rows a deletable cursor returns are fixed when it is opened, and deleting a row another
// connection already removed reports false.
TEST_P(OdbcServicesTest, ADeletableCursorHoldsOnlyTheRowsOfItsOpeningAndTellsARowAlreadyGone) {
  customer_->AddOutgoing("13800000001", "a");
  customer_->AddOutgoing("13800000002", "deleted by another reader");
  customer_->AddOutgoing("13800000003", "c");
  OdbcConnection reader(customer_->ConnectionString());
  OdbcStatement rows(reader, OdbcCursor::Deletable);
  rows.ExecuteDirect(CustomerDb::OutgoingSql());
  customer_->AddOutgoing("13800000004", "written after the opening");
  customer_->Execute("delete from outq where mobile='13800000002'");
  std::vector<bool> deleted;
  while (rows.Fetch())
    deleted.push_back(rows.DeleteCurrentRow());
  rows.Close();
  // Row 4 was added after the opening and is never fetched; row 2 was deleted elsewhere, so only
  // rows 1 and 3 report a deletion.
  EXPECT_EQ(deleted, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(customer_->Rows("select mobile, msgcontent from outq"),
            std::vector<std::string>{"13800000004|written after the opening"});
}

// Before taking a row, a poll writes its pending record; a record left for a row that still exists
// is reused, and one whose row is gone is closed as interrupted.
TEST_P(OdbcServicesTest, EachRowIsRecordedBeforeItIsTakenAndARefusedRecordLeavesTheRow) {
  for (int i = 1; i <= 3; ++i)
    customer_->AddOutgoing("1380000000" + std::to_string(i), "第" + std::to_string(i) + "条");
  // What a poll killed earlier left: a record written just before its row
  // was taken (the row is still there) and one whose row it took.
  InsertPendingServiceMessage(db(), "{EARLIER-1}", "第1条", "13800000001", 1, kMsgBridge, "{OLD}", Now());
  InsertPendingServiceMessage(db(), "{EARLIER-9}", "第9条", "13800000009", 1, kMsgBridge, "{OLD}", Now());

  // The store refuses new records: nothing more is taken, nothing sent.
  db().Execute("CREATE TRIGGER REFUSE BEFORE INSERT ON DXZX BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  WorkerContext refused = Context();
  BridgePollResult r = DatabaseBridge::Poll(refused);
  EXPECT_TRUE(r.storeRefused);
  EXPECT_NE(r.storeError.find("disk full"), std::string::npos) << r.storeError;
  // Row 1 is still taken and sent because its record already exists; the poll stops at row 2,
  // which would need a new record, leaving two rows.
  EXPECT_EQ(r.taken, 1); // the row whose record was already written
  EXPECT_EQ(r.sent, 1);
  EXPECT_EQ(customer_->CountRows("outq"), 2);
  EXPECT_EQ(sim_.Sent()["messages"].size(), 1u);

  db().Execute("DROP TRIGGER REFUSE");
  WorkerContext context = Context();
  // With inserts allowed again, the remaining two rows are recorded, taken and sent, bringing the
  // requests to three.
  r = DatabaseBridge::Poll(context);
  EXPECT_FALSE(r.storeRefused);
  EXPECT_EQ(r.taken, 2);
  EXPECT_EQ(customer_->CountRows("outq"), 0);
  EXPECT_EQ(sim_.Sent()["messages"].size(), 3u);
  // One record per row, each sent once; the record whose row was gone
  // stays as an interrupted send.
  EXPECT_EQ(Count(db(), "DXZX", "XXLX=2 AND FSBZ=0"), 3);
  // Row 1 has only one record, so {EARLIER-1} was reused rather than duplicated.
  EXPECT_EQ(Count(db(), "DXZX", "XXLX=2 AND XXNR='第1条'"), 1);
  EXPECT_EQ(Count(db(), "DXZX", "GUID='{EARLIER-1}' AND FSBZ=0 AND FSJG IS NULL"), 1);
  // The orphaned record is closed with FSBZ 3 and a send time.
  EXPECT_EQ(Count(db(), "DXZX", "GUID='{EARLIER-9}' AND FSBZ=3 AND FSSJ IS NOT NULL"), 1);
  EXPECT_TRUE(UntakenServiceMessages(db(), kMsgBridge).empty());
  EXPECT_EQ(Count(db(), "FSZT", "XXLX=2 AND CGBZ=0"), 3);
}

TEST_P(OdbcServicesTest, ReceiverStoresCopiesAndAnswersEveryMessage) {
  // Three inbound messages, two on one service code and one on another, with automatic replies
  // turned on.
  sim_.Inbound("demo", "13800000001", "收到，谢谢", "2031-01-01 10:00:00", "10657");
  sim_.Inbound("demo", "13800000002", "明天见", "2031-01-01 10:01:00", "10657");
  sim_.Inbound("demo", "13800000003", "好的", "2031-01-01 10:02:00", "10658");
  AutoReply = 1;
  AutoReplyText.Set("[信息已收到]");

  WorkerContext context = Context();
  ReceivePollResult r = Receiver::Poll(context);
  EXPECT_EQ(r.received, 3);
  EXPECT_EQ(r.stored, 3);
  EXPECT_EQ(r.copied, 3);
  EXPECT_EQ(r.replied, 3);
  EXPECT_EQ(r.errors, 0);
  EXPECT_EQ(Count(db(), "JSDX"), 3);
  // Each received message is copied into the reply table with its service code, number and text.
  EXPECT_EQ(customer_->Rows("select SPCode, mobile, msgcontent from inq order by mobile"),
            (std::vector<std::string>{"10657|13800000001|收到，谢谢", "10657|13800000002|明天见",
                                      "10658|13800000003|好的"}));
  auto sent = sim_.Sent()["messages"];
  ASSERT_EQ(sent.size(), 3u);
  for (const auto& m : sent) {
    EXPECT_EQ(m["content"], "[信息已收到]");
    // All automatic replies of one poll share one identifier.
    EXPECT_EQ(m["identify"], sent[0]["identify"]);
  }
  // Replies are recorded as message type 3, one number each, submitted with a send time.
  EXPECT_EQ(Count(db(), "DXZX", "XXLX=3 AND FSSL=1 AND FSBZ=0 AND FSSJ IS NOT NULL"), 3);
  EXPECT_EQ(Count(db(), "FSZT", "XXLX=3 AND CGBZ=0"), 3);
  EXPECT_EQ(Count(db(), "JSDX", "HFBZ=0"), 3); // an automatic reply does not mark the message replied
}

// ---------------------------------------------------------------- SQLite only

class OdbcSqliteTest : public OdbcServicesTest {};
// Re-runs only on SQLite the fixture's tests that depend on SQLite behaviour.
INSTANTIATE_TEST_SUITE_P(Sqlite, OdbcSqliteTest, ::testing::Values(CustomerBackend::Sqlite));

// Each case makes the bridge worker end on its first poll after logging exactly one error line,
// with no record left and both rows untouched.
TEST_P(OdbcSqliteTest, FailuresThatEndTheBridgeAreLoggedOnceAndTakeNothing) {
  struct Case {
    const char* name;
    std::string sql;
    bool removeLink = false;
    const char* says = "发生错误："; // what the one line tells
  };
  const std::vector<Case> cases = {
      {"no link.udl", CustomerDb::OutgoingSql(), true},
      {"wrong statement", "select mobile, msgcontent from no_such_table"},
      {"empty statement", "  "},
      {"no mobile", "select id, msgcontent from outq"},
      {"no msgcontent", "select id, mobile from outq"},
      // SQLite deletes through a cursor only with the table's integer key.
      {"not deletable", "select mobile, msgcontent from outq", false,
       "必须包含该表的整数主键（INTEGER PRIMARY KEY）或 rowid"},
  };
  customer_->AddOutgoing("13800000001", "a");
  customer_->AddOutgoing("13800000002", "b");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the first case removes the link file, and it is written back at the end of that case.
    if (c.removeLink) ::unlink(LinkFilePath().c_str());
    BridgeSql = c.sql;
    const std::string logBefore = test::DayLog();
    // The counting clock makes any wait inside the worker return at once.
    auto bridge = DatabaseBridge::Make({}, &clock_);
    // Starting succeeds, and BridgeStarted is set, even though the first poll will end the worker.
    ASSERT_TRUE(StartBridge(*bridge));
    EXPECT_TRUE(BridgeStarted);
    ASSERT_TRUE(WaitUntil([&] { return bridge->State() == WorkerState::Finished; }));
    EXPECT_FALSE(BridgeRunning(*bridge));
    EXPECT_FALSE(StartBridge(*bridge)); // an ended bridge cannot run again
    EXPECT_FALSE(BridgeStarted);
    // Only the log text added since this case began is examined, by cutting off the earlier
    // length.
    const std::string added = test::DayLog().substr(logBefore.size());
    EXPECT_EQ(CountLines(added, "发生错误："), 1) << added;
    EXPECT_NE(added.find(c.says), std::string::npos) << added;
    EXPECT_EQ(Count(db(), "DXZX"), 0); // the row's pending record went with it
    EXPECT_EQ(customer_->CountRows("outq"), 2);
    if (c.removeLink) WriteLinkFile(customer_->ConnectionString());
  }
  EXPECT_EQ(sim_.Sent()["messages"].size(), 0u);
  EXPECT_EQ(Count(db(), "DXZX"), 0);
}

TEST_P(OdbcSqliteTest, ABridgeLockHeldElsewhereSkipsThePoll) {
  customer_->AddOutgoing("13800000001", "a");
  // The bridge lock is a file in the application directory, locked here with flock as if another
  // process held it.
  const std::string path = AppDir.Get() + ".bridge.lock";
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  WorkerContext context = Context();
  // An exclusive lock on a separate open of the same file conflicts even within one process, so
  // the poll reports that it did not lock and leaves the row.
  EXPECT_FALSE(DatabaseBridge::Poll(context).locked);
  EXPECT_EQ(customer_->CountRows("outq"), 1);
  ::close(fd);
  WorkerContext again = Context();
  BridgePollResult r = DatabaseBridge::Poll(again);
  EXPECT_TRUE(r.locked);
  EXPECT_EQ(r.sent, 1);
  EXPECT_EQ(customer_->CountRows("outq"), 0);
}

TEST_P(OdbcSqliteTest, ACopyThatCannotBeWrittenWaitsInTheStoreUntilTheTableTakesIt) {
  customer_->Execute("create table y (a integer)");
  struct Case {
    const char* table;
    int logged;  // error lines in the day log
    int pending; // copies waiting afterwards
  };
  // No table set: nothing to copy into, each message says so. A table the
  // database refuses: the copies wait for the next poll (the worker logs
  // the outage once).
  const Case cases[] = {{"", 2, 0}, {"x; DROP TABLE y", 0, 2}, {"no_such_table", 0, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    BridgeReplyTable = c.table;
    sim_.Inbound("demo", "13800000001", "一", "", "10657");
    sim_.Inbound("demo", "13800000002", "二", "", "10657");
    const std::string logBefore = test::DayLog();
    // JSDX keeps growing across cases, so only the increase of two per case is checked.
    const std::int64_t inboxBefore = Count(db(), "JSDX");
    WorkerContext context = Context();
    ReceivePollResult r = Receiver::Poll(context);
    EXPECT_EQ(r.stored, 2);
    EXPECT_EQ(r.copied, 0);
    // copyError is set exactly when the copies were kept waiting.
    EXPECT_EQ(r.copyError.empty(), c.pending == 0);
    EXPECT_EQ(Count(db(), "JSDX") - inboxBefore, 2);
    EXPECT_EQ(CountLines(test::DayLog().substr(logBefore.size()), "发生错误："), c.logged);
    EXPECT_EQ(Count(db(), "JSFZ"), c.pending);
  }
  // Table y still exists and is empty, so the name with a semicolon was never run as a statement.
  EXPECT_EQ(customer_->CountRows("y"), 0); // still there
  EXPECT_EQ(customer_->CountRows("inq"), 0);

  // The table mended: the next poll makes every copy still waiting, once.
  BridgeReplyTable = "inq";
  WorkerContext context = Context();
  ReceivePollResult r = Receiver::Poll(context);
  // No new inbound messages arrive, yet the four waiting copies are written, and each is written
  // once.
  EXPECT_EQ(r.received, 0);
  EXPECT_EQ(r.copied, 4);
  EXPECT_EQ(Count(db(), "JSFZ"), 0);
  EXPECT_EQ(customer_->CountRows("inq"), 4);
}

TEST_P(OdbcSqliteTest, AReplyTheGatewayCannotTakeIsTriedThirtyTimes) {
  sim_.Inbound("demo", "13800000001", "一", "", "10657");
  sim_.Inbound("demo", "13800000002", "二", "", "10657");
  AutoReply = 1;
  // Once the first reply went through, the connection drops for the next 30 requests.
  bool injected = false;
  // The listener fires on the balance update after the first reply and makes the gateway drop the
  // next 30 requests.
  SetBalanceListener([&](const std::string&) {
    if (!injected) sim_.Inject("drop", 30);
    injected = true;
  });
  WorkerContext context = Context();
  ReceivePollResult r = Receiver::Poll(context);
  EXPECT_EQ(r.replied, 1);
  EXPECT_EQ(r.replyFailed, 1);
  // Thirty tries of the second reply leave 29 one-second waits between them.
  EXPECT_EQ(clock_.sleeps, std::vector<long long>(29, 1000));
  // The reply that never got through is recorded as failed in both DXZX and FSZT.
  EXPECT_EQ(Count(db(), "DXZX", "XXLX=3 AND FSBZ=2 AND SJHM='13800000002'"), 1);
  EXPECT_EQ(Count(db(), "FSZT", "XXLX=3 AND CGBZ=2 AND SJHM='13800000002'"), 1);
  EXPECT_EQ(sim_.Sent()["messages"].size(), 1u);
}

TEST(OdbcModule, IdentifiersAreQuotedAndDriversListed) {
  // The name is trimmed and wrapped in double quotes by default.
  EXPECT_EQ(QuoteOdbcIdentifier(" inq "), "\"inq\"");
  EXPECT_EQ(QuoteOdbcIdentifier("x; DROP TABLE y"), "\"x; DROP TABLE y\"");
  // A dotted name is quoted part by part, and an embedded double quote is doubled.
  EXPECT_EQ(QuoteOdbcIdentifier("shop.in\"q"), "\"shop\".\"in\"\"q\"");
  EXPECT_EQ(QuoteOdbcIdentifier("inq", "`"), "`inq`");
  // An empty quote string leaves the name bare, but then a name with a semicolon is refused.
  EXPECT_EQ(QuoteOdbcIdentifier("inq", ""), "inq");
  // Empty, blank, empty-part and multi-line names all throw OdbcError.
  for (const char* bad : {"", "  ", "a..b", "a\nb"})
    EXPECT_THROW(QuoteOdbcIdentifier(bad), OdbcError) << bad;
  EXPECT_THROW(QuoteOdbcIdentifier("x; y", ""), OdbcError);

  bool sqlite = false;
  // The driver list must include SQLite3 with a Driver= path among its attributes.
  for (const OdbcDriver& d : ListOdbcDrivers())
    sqlite = sqlite || (d.name == "SQLite3" && d.attributes.find("Driver=") != std::string::npos);
  EXPECT_TRUE(sqlite);
}

TEST(OdbcModule, TrialConnectionsReportTheDatabaseOrTheDriversMessage) {
  test::TempHome home;
  OdbcTestResult ok = TestOdbcConnection("Driver=SQLite3;Database=" + home.Dir() + "t.db");
  EXPECT_TRUE(ok.ok);
  // A good trial connection reports the database's own version text, which starts with SQLite 3.
  EXPECT_EQ(ok.message.rfind("SQLite 3", 0), 0u) << ok.message;
  OdbcTestResult bad = TestOdbcConnection("Driver=NoSuchDriver;Database=x");
  EXPECT_FALSE(bad.ok);
  // A failed trial carries the driver manager's message, which names the missing driver.
  EXPECT_NE(bad.message.find("NoSuchDriver"), std::string::npos) << bad.message;
  try {
    OdbcConnection c("Driver=SQLite3;Database=" + home.Dir() + "t.db");
    c.Execute("select * from nowhere");
    ADD_FAILURE();
  } catch (const OdbcError& e) {
    // Statement errors surface as OdbcError with the driver's text in what().
    EXPECT_EQ(e.TypeName(), "OdbcError");
    EXPECT_NE(std::string(e.what()).find("no such table"), std::string::npos) << e.what();
  }
}

TEST(OdbcModule, TheLinkFileIsOwnerOnlyAndHoldsOneConnectionString) {
  test::TempHome home;
  EXPECT_FALSE(LinkFileExists());
  // With no link file, ReadLinkFile throws IoError while ReadLinkFileText returns an empty string.
  EXPECT_THROW(ReadLinkFile(), IoError);
  EXPECT_EQ(ReadLinkFileText(), "");
  WriteLinkFile("  Driver=SQLite3;Database=/tmp/x.db  ");
  EXPECT_EQ(LinkFilePath(), home.Dir() + "link.udl");
  struct stat st {};
  ASSERT_EQ(::stat(LinkFilePath().c_str(), &st), 0);
  // The written link file is readable and writable by its owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Surrounding blanks are trimmed when writing.
  EXPECT_EQ(ReadLinkFile(), "Driver=SQLite3;Database=/tmp/x.db");
  home.WriteFile("link.udl", "# the shop\r\n\r\n Driver=PostgreSQL Unicode;Server=127.0.0.1 \r\n");
  // Reading skips comment lines and blank CRLF lines and trims the remaining one.
  EXPECT_EQ(ReadLinkFile(), "Driver=PostgreSQL Unicode;Server=127.0.0.1");
  home.WriteFile("link.udl", "# nothing\n");
  // A file with only comments holds no connection string and throws.
  EXPECT_THROW(ReadLinkFile(), OdbcError);
  // A connection string with a line break, or one that is blank, is refused when writing.
  EXPECT_THROW(WriteLinkFile("a\nb"), OdbcError);
  EXPECT_THROW(WriteLinkFile(" "), OdbcError);
}

} // namespace
} // namespace smevo
