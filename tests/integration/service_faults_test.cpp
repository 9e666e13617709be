// The unattended services under the faults an operator's server meets:
// `smevo-cli serve` runs as a process against the gateway stand-in and the
// customer's database (an SQLite file, and a private PostgreSQL cluster),
// and every test checks the accounting of the rows and messages — sent,
// recorded, interrupted, left — never the timings.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/gbk.h"
#include "customer_db.h"
#include "gateway_sim.h"
#include "serve_process.h"
#include "store/database.h"
#include "store/inbox.h"
#include "store/messages.h"
#include "store/schema.h"
#include "store_fixture.h"
#include "store_queries.h"
#include "test_support.h"

namespace smevo {
namespace {

using test::CustomerBackend;
using test::CustomerDb;
using test::InboxFilter;
using test::MessageFilter;
using test::SearchInbox;
using test::SearchMessages;
using test::ServeProcess;

using Clock = std::chrono::steady_clock;

// Polls `done` every 100 ms for at most `limit` (a guard, not a measurement;
// a check that throws, such as reading a store not made yet, counts as not done).
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(180)) {
  auto check = [&] {
    try {
      return done();
    } catch (const std::exception&) {
      return false;
    }
  };
  const auto until = Clock::now() + limit;
  while (Clock::now() < until) {
    if (check()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return check();
}

std::string Content(int i) { return "第" + std::to_string(i) + "条"; }
std::string Mobile(int i) { return "1380000" + std::to_string(1000 + i); }

// One home served by `smevo-cli serve`, linked to the customer's database.
struct ServedHome {
  ServedHome(const test::GatewaySim& sim, const CustomerDb& customer, const std::string& extra = {}) {
    home.WriteFile("link.udl", customer.ConnectionString() + "\n");
    home.WriteFile("MESSENGER.INI",
                   test::ServeSettings(sim.Url(), sim.BaseUrl(), CustomerDb::OutgoingSql(), "inq", extra));
  }
  std::unique_ptr<ServeProcess> Serve(const std::vector<std::string>& args) const {
    return std::make_unique<ServeProcess>(SMEVO_CLI, home, args);
  }
  // Started and set up to take SIGTERM (it has written its first line).
  std::unique_ptr<ServeProcess> ServeStarted(const std::vector<std::string>& args) const {
    const std::size_t before = Starts();
    auto serve = Serve(args);
    EXPECT_TRUE(WaitFor([&] { return Starts() > before || !serve->Running(); })) << Err();
    return serve;
  }
  std::size_t Starts() const {
    const std::string err = Err();
    std::size_t n = 0;
    for (std::size_t at = err.find("SIGINT/SIGTERM 结束"); at != std::string::npos;
         at = err.find("SIGINT/SIGTERM 结束", at + 1))
      ++n;
    return n;
  }
  std::string Err() const { return home.ReadFile("serve.err"); }
  std::string Store() const { return home.Dir() + "DATA/MESSENGER.DB"; }
  test::TempHome home;
};

// What became of the customer's rows "第0条" ... across the homes' stores
// and the gateway.
struct Accounting {
  int sentTwice = 0;         // rows the gateway received more than once
  int sentWithoutRecord = 0; // rows sent with no local record
  int recordedTwice = 0;     // rows with more than one record
  int completedNotSent = 0;  // rows recorded as sent that the gateway never received
  int lost = 0;              // rows neither in the table nor recorded
  int interrupted = 0;       // rows recorded as interrupted
  int completed = 0;         // rows recorded as sent
  int left = 0;              // rows still in the customer's table
  int pendingInTable = 0;    // rows in the table that also have a record
};

Accounting CountRows(int rows, const test::GatewaySim& sim, CustomerDb& customer,
                     const std::vector<std::string>& stores) {
  std::map<std::string, int> sent, records, completed, interrupted, inTable;
  const nlohmann::json gateway = sim.Sent();
  for (const auto& m : gateway["messages"])
    ++sent[m["content"].get<std::string>()];
  for (const std::string& path : stores) {
    Database db(path);
    MessageFilter bridged;
    bridged.type = kMsgBridge;
    for (const MessageRow& row : SearchMessages(db, bridged)) {
      ++records[row.XXNR];
      if (row.FSBZ == kSendSubmitted) ++completed[row.XXNR];
      if (row.FSBZ == kSendInterrupted) ++interrupted[row.XXNR];
    }
  }
  for (const std::string& row : customer.Rows("select msgcontent from outq"))
    ++inTable[row];
  Accounting a;
  for (int i = 0; i < rows; ++i) {
    const std::string c = Content(i);
    a.sentTwice += sent[c] > 1;
    a.sentWithoutRecord += sent[c] > 0 && records[c] == 0;
    a.recordedTwice += records[c] > 1;
    a.completedNotSent += completed[c] > 0 && sent[c] == 0;
    a.lost += inTable[c] == 0 && records[c] == 0;
    a.interrupted += interrupted[c] > 0;
    a.completed += completed[c] > 0;
    a.left += inTable[c] > 0;
    a.pendingInTable += inTable[c] > 0 && records[c] > 0;
  }
  return a;
}

std::string Describe(const Accounting& a) {
  return "sent twice " + std::to_string(a.sentTwice) + ", sent without record " +
         std::to_string(a.sentWithoutRecord) + ", recorded twice " + std::to_string(a.recordedTwice) +
         ", completed not sent " + std::to_string(a.completedNotSent) + ", lost " + std::to_string(a.lost) +
         ", interrupted " + std::to_string(a.interrupted) + ", completed " + std::to_string(a.completed) +
         ", left " + std::to_string(a.left) + ", pending in table " + std::to_string(a.pendingInTable);
}

class ServiceFaults : public ::testing::TestWithParam<CustomerBackend> {
protected:
  void SetUp() override {
    if (GetParam() == CustomerBackend::Postgres) {
      std::string why;
      cluster_ = test::SharedPgCluster(&why);
      if (!cluster_) GTEST_SKIP() << why;
    }
    sim_.CreateAccount();
    customer_ = std::make_unique<CustomerDb>(GetParam(), dir_.Dir(), cluster_);
  }
  void AddRows(int rows) {
    for (int i = 0; i < rows; ++i)
      customer_->AddOutgoing(Mobile(i), Content(i));
  }
  // Serves the home until every one of `rows` rows is recorded and none is
  // under way (`interrupted` left by earlier faults), then stops it.
  void Drain(const ServedHome& h, int rows, int interrupted) {
    auto serve = h.ServeStarted({"serve", "--bridge"});
    EXPECT_TRUE(WaitFor([&] {
      const Accounting a = CountRows(rows, sim_, *customer_, {h.Store()});
      return a.left == 0 && a.interrupted == interrupted && a.completed + a.interrupted == rows;
    })) << h.Err();
    serve->Signal(SIGTERM);
    EXPECT_EQ(serve->Wait(std::chrono::seconds(30)), 0) << h.Err();
  }

  test::TempHome dir_; // the SQLite customer file
  test::PgCluster* cluster_ = nullptr;
  test::GatewaySim sim_;
  std::unique_ptr<CustomerDb> customer_;
};

INSTANTIATE_TEST_SUITE_P(Drivers, ServiceFaults,
                         ::testing::Values(CustomerBackend::Sqlite, CustomerBackend::Postgres),
                         [](const ::testing::TestParamInfo<CustomerBackend>& param) {
                           return std::string(param.param == CustomerBackend::Sqlite ? "Sqlite" : "Postgres");
                         });

TEST_P(ServiceFaults, TwoBridgesOnOneTableSendEveryRowOnce) {
  const int rows = 200;
  AddRows(rows);
  sim_.Inject("delay", 100000, 2); // both polls overlap for a while
  ServedHome a(sim_, *customer_), b(sim_, *customer_);
  auto serveA = a.ServeStarted({"serve", "--bridge"});
  auto serveB = b.ServeStarted({"serve", "--bridge"});
  ASSERT_TRUE(WaitFor([&] {
    const Accounting acc = CountRows(rows, sim_, *customer_, {a.Store(), b.Store()});
    return acc.left == 0 && acc.completed == rows;
  })) << a.Err()
      << b.Err();
  serveA->Signal(SIGTERM);
  serveB->Signal(SIGTERM);
  EXPECT_EQ(serveA->Wait(std::chrono::seconds(30)), 0) << a.Err();
  EXPECT_EQ(serveB->Wait(std::chrono::seconds(30)), 0) << b.Err();

  const Accounting acc = CountRows(rows, sim_, *customer_, {a.Store(), b.Store()});
  SCOPED_TRACE(Describe(acc));
  {
    Database storeA(a.Store());
    RecordProperty("rows_sent_by_first", static_cast<int>(test::Count(storeA, "DXZX", "FSBZ=0")));
  }
  EXPECT_EQ(acc.sentTwice, 0);
  EXPECT_EQ(acc.recordedTwice, 0);
  EXPECT_EQ(acc.lost, 0);
  EXPECT_EQ(acc.completed, rows);
  EXPECT_EQ(acc.interrupted, 0);
  EXPECT_EQ(static_cast<int>(sim_.Sent()["messages"].size()), rows);
}

TEST_P(ServiceFaults, KillsAtRandomMomentsLoseAndRepeatNothing) {
  const int rows = 150;
  const int kills = 20;
  AddRows(rows);
  sim_.Inject("delay", 1000000, 25); // a poll lasts long enough to be cut anywhere
  ServedHome h(sim_, *customer_);
  std::mt19937 random(20261213u + static_cast<unsigned>(GetParam()));
  // Every other kill falls at a random moment after the start (before the
  // first poll or in it); the others at a random moment after the poll has
  // sent something, whatever the machine's load.
  std::uniform_int_distribution<int> early(0, 1500), late(0, 300);
  for (int k = 0; k < kills; ++k) {
    const std::size_t sentBefore = sim_.Sent()["messages"].size();
    auto serve = h.Serve({"serve", "--bridge"});
    ASSERT_TRUE(serve->Started());
    if (k % 2 == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(early(random)));
    } else {
      WaitFor(
          [&] { return sim_.Sent()["messages"].size() > sentBefore || customer_->CountRows("outq") == 0; },
          std::chrono::seconds(30));
      std::this_thread::sleep_for(std::chrono::milliseconds(late(random)));
    }
    serve->Kill();
  }
  const Accounting killed = CountRows(rows, sim_, *customer_, {h.Store()});
  SCOPED_TRACE("after the kills: " + Describe(killed));
  EXPECT_EQ(killed.sentTwice, 0);
  EXPECT_EQ(killed.sentWithoutRecord, 0);
  EXPECT_EQ(killed.recordedTwice, 0);
  EXPECT_EQ(killed.completedNotSent, 0);
  EXPECT_EQ(killed.lost, 0);
  EXPECT_LE(killed.interrupted, kills);
  EXPECT_GT(rows - killed.left, 0) << "no kill fell after a row was taken";

  // A record written just before its row was taken is taken over by the row.
  const int stillInterrupted = killed.interrupted - killed.pendingInTable;
  Drain(h, rows, stillInterrupted);
  const Accounting after = CountRows(rows, sim_, *customer_, {h.Store()});
  SCOPED_TRACE("after a clean run: " + Describe(after));
  RecordProperty("interrupted_by_kills", killed.interrupted);
  // A record left pending beside its row is taken over; nothing is left.
  EXPECT_EQ(after.left, 0);
  EXPECT_EQ(after.lost, 0);
  EXPECT_EQ(after.recordedTwice, 0);
  EXPECT_EQ(after.interrupted, stillInterrupted);
  EXPECT_EQ(after.completed + after.interrupted, rows);
}

// The customer's database goes away in the middle of a poll and comes back.
TEST_P(ServiceFaults, TheBridgeOutlivesARestartOfTheCustomersDatabase) {
  if (GetParam() != CustomerBackend::Postgres) GTEST_SKIP() << "a server that stops is PostgreSQL's case";
  const int rows = 60;
  AddRows(rows);
  sim_.Inject("delay", 100000, 20);
  ServedHome h(sim_, *customer_);
  auto serve = h.Serve({"serve", "--bridge"});
  ASSERT_TRUE(WaitFor([&] { return sim_.Sent()["messages"].size() >= 5; })) << h.Err();
  cluster_->StopServer();
  // Several retries fail meanwhile; the service keeps running.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_TRUE(serve->Running()) << h.Err();
  cluster_->StartServer();
  customer_->Reconnect();
  ASSERT_TRUE(WaitFor([&] {
    const Accounting a = CountRows(rows, sim_, *customer_, {h.Store()});
    return a.left == 0 && a.completed == rows;
  })) << h.Err();
  serve->Signal(SIGTERM);
  EXPECT_EQ(serve->Wait(std::chrono::seconds(30)), 0) << h.Err();

  const Accounting acc = CountRows(rows, sim_, *customer_, {h.Store()});
  SCOPED_TRACE(Describe(acc));
  EXPECT_EQ(acc.sentTwice, 0);
  EXPECT_EQ(acc.lost, 0);
  EXPECT_EQ(acc.recordedTwice, 0);
  EXPECT_EQ(acc.completed + acc.interrupted, rows);
  EXPECT_EQ(acc.interrupted, 0);
  const std::string err = h.Err();
  EXPECT_NE(err.find("企业短信中心暂时无法访问客户数据库"), std::string::npos) << err;
  EXPECT_NE(err.find("企业短信中心已恢复"), std::string::npos) << err;
}

// The receiver killed at random moments: every message the gateway handed
// over is in the inbox once; every copy and automatic reply is made (a copy
// cut off by the kill may be made twice; a reply is never sent twice).
TEST_P(ServiceFaults, KilledReceiversLoseNoMessage) {
  const int messages = 100;
  const int kills = 20;
  for (int i = 0; i < messages; ++i)
    sim_.Inbound("demo", Mobile(i), Content(i), "", "10657");
  sim_.Inject("delay", 1000000, 10);
  ServedHome h(sim_, *customer_, "[MESSENGER_JSDX]\r\nAUTO_HFDX=1\r\n");
  std::mt19937 random(7u + static_cast<unsigned>(GetParam()));
  std::uniform_int_distribution<int> early(0, 1500), late(0, 300);
  for (int k = 0; k < kills; ++k) {
    const std::size_t sentBefore = sim_.Sent()["messages"].size();
    auto serve = h.Serve({"serve", "--receive"});
    ASSERT_TRUE(serve->Started());
    if (k % 2 == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(early(random)));
    } else {
      // Until this run has sent a reply, or a few seconds when it has none
      // left to send (a reply cut off by an earlier kill is not repeated).
      WaitFor([&] { return sim_.Sent()["messages"].size() > sentBefore || sentBefore >= messages; },
              std::chrono::seconds(5));
      std::this_thread::sleep_for(std::chrono::milliseconds(late(random)));
    }
    serve->Kill();
  }
  // A clean run makes what is still pending.
  {
    auto serve = h.ServeStarted({"serve", "--receive"});
    ASSERT_TRUE(WaitFor([&] {
      Database db(h.Store());
      return test::Count(db, "JSFZ") == 0 && UntakenServiceMessages(db, kMsgAutoReply).empty() &&
             test::Count(db, "JSDX") == messages;
    })) << h.Err();
    serve->Signal(SIGTERM);
    EXPECT_EQ(serve->Wait(std::chrono::seconds(30)), 0) << h.Err();
  }
  Database db(h.Store());
  std::map<std::string, int> inbox, copies, replies, recorded;
  for (const InboxRow& row : SearchInbox(db))
    ++inbox[row.XXNR];
  for (const std::string& row : customer_->Rows("select msgcontent from inq"))
    ++copies[row];
  const nlohmann::json gateway = sim_.Sent();
  for (const auto& m : gateway["messages"])
    for (const auto& n : m["numbers"])
      ++replies[n.get<std::string>()];
  MessageFilter autoReplies;
  autoReplies.type = kMsgAutoReply;
  int interrupted = 0;
  for (const MessageRow& m : SearchMessages(db, autoReplies)) {
    ++recorded[m.SJHM];
    interrupted += m.FSBZ == kSendInterrupted;
  }
  int copiedTwice = 0;
  for (int i = 0; i < messages; ++i) {
    SCOPED_TRACE(Content(i));
    EXPECT_EQ(inbox[Content(i)], 1);
    EXPECT_GE(copies[Content(i)], 1);
    copiedTwice += copies[Content(i)] > 1;
    EXPECT_LE(replies[Mobile(i)], 1);
    EXPECT_EQ(recorded[Mobile(i)], 1);
  }
  EXPECT_LE(copiedTwice, kills);
  EXPECT_LE(interrupted, kills);
  RecordProperty("copied_twice", copiedTwice);
  RecordProperty("replies_interrupted", interrupted);
}

// A fault that waiting mends, in the customer's database: a table missing
// or locked. The copies wait in the store, the service stops at once on
// SIGTERM, and the copies are made once the table takes them.
TEST_P(ServiceFaults, CopiesWaitForTheCustomersTableAndAStopDoesNotWaitForALock) {
  struct Case {
    const char* name;
    bool lockTable; // else the table is missing
    const char* service;
  };
  std::vector<Case> cases = {{"reply table missing", false, "--receive"}};
  if (GetParam() == CustomerBackend::Postgres) {
    cases.push_back({"reply table locked", true, "--receive"});
    cases.push_back({"outgoing table locked", true, "--bridge"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool bridge = std::string(c.service) == "--bridge";
    customer_ = std::make_unique<CustomerDb>(GetParam(), dir_.Dir(), cluster_);
    sim_.Reset();
    sim_.CreateAccount();
    for (int i = 0; i < 5; ++i) {
      if (bridge)
        customer_->AddOutgoing(Mobile(i), Content(i));
      else
        sim_.Inbound("demo", Mobile(i), Content(i), "", "10657");
    }
    std::unique_ptr<OdbcConnection> locker;
    if (c.lockTable) {
      locker = std::make_unique<OdbcConnection>(customer_->ConnectionString());
      locker->Execute("begin");
      locker->Execute(std::string("lock table ") + (bridge ? "outq" : "inq") + " in access exclusive mode");
    } else {
      customer_->Execute("drop table inq");
    }
    ServedHome h(sim_, *customer_);
    auto serve = h.Serve({"serve", c.service});
    if (c.lockTable) {
      // Wait until the service is blocked on the lock.
      ASSERT_TRUE(WaitFor([&] {
        return customer_->Rows("select count(*) from pg_locks where not granted") !=
               std::vector<std::string>{"0"};
      })) << h.Err();
    } else {
      ASSERT_TRUE(WaitFor([&] {
        return h.Err().find("接收短信无法写入客户数据库，5条短信待写入") != std::string::npos;
      })) << h.Err();
    }
    const auto signalled = Clock::now();
    serve->Signal(SIGTERM);
    // Ended while the lock is still held: the stop waits for no statement.
    EXPECT_EQ(serve->Wait(std::chrono::seconds(20)), 0) << h.Err();
    RecordProperty(
        std::string("exit_ms_") + (c.lockTable ? (bridge ? "bridge_lock" : "receiver_lock") : "missing"),
        static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - signalled).count()));
    // Shown, not asserted: whether the cancel ended the statement or the grace ran out.
    RecordProperty(std::string("exit_without_join_") +
                       (c.lockTable ? (bridge ? "bridge" : "receiver") : "missing"),
                   h.Err().find("直接退出") != std::string::npos ? 1 : 0);
    {
      Database db(h.Store());
      if (bridge) {
        EXPECT_EQ(test::Count(db, "DXZX"), 0);
      } else {
        EXPECT_EQ(test::Count(db, "JSDX"), 5);
        EXPECT_EQ(test::Count(db, "JSFZ"), 5);
      }
    }
    EXPECT_EQ(sim_.Sent()["messages"].size(), 0u);

    // Mended: the next start makes what waited, once.
    if (locker) {
      locker->Execute("rollback");
      locker.reset();
    } else {
      customer_->Execute(
          "create table inq (SPCode varchar(30), mobile varchar(30), msgcontent varchar(1000))");
    }
    auto again = h.ServeStarted({"serve", c.service});
    ASSERT_TRUE(WaitFor([&] {
      if (!bridge) return customer_->CountRows("inq") == 5;
      Database db(h.Store());
      return customer_->CountRows("outq") == 0 && test::Count(db, "DXZX", "XXLX=2 AND FSBZ=0") == 5;
    })) << h.Err();
    again->Signal(SIGTERM);
    EXPECT_EQ(again->Wait(std::chrono::seconds(20)), 0) << h.Err();
    Database db(h.Store());
    EXPECT_EQ(test::Count(db, "JSFZ"), 0);
    if (bridge) {
      EXPECT_EQ(test::Count(db, "DXZX", "XXLX=2 AND FSBZ=0"), 5);
    }
  }
}

// The store refuses writes while the service runs: a trigger that raises,
// and a full file system (a small tmpfs, where this machine lets the test
// mount one). Nothing is taken or fetched that cannot be recorded: the rows
// stay in the customer's table, a message fetched anyway goes whole to the
// day log or standard error, and a clean run afterwards loses nothing.
TEST_P(ServiceFaults, AStoreThatRefusesWritesLosesNothing) {
  if (GetParam() != CustomerBackend::Sqlite) GTEST_SKIP() << "the local store's fault, one driver is enough";
  enum class Fault { Trigger, FullDisk };
  for (Fault fault : {Fault::Trigger, Fault::FullDisk}) {
    for (const char* service : {"--bridge", "--receive"}) {
      const bool bridge = std::string(service) == "--bridge";
      SCOPED_TRACE(std::string(fault == Fault::Trigger ? "trigger " : "full disk ") + service);
      customer_ = std::make_unique<CustomerDb>(GetParam(), dir_.Dir(), cluster_);
      sim_.Reset();
      sim_.CreateAccount();
      ServedHome h(sim_, *customer_, "[MESSENGER_JSDX]\r\nAUTO_HFDX=1\r\n");
      std::vector<std::string> mounts;
      if (fault == Fault::FullDisk) {
        bool mounted = true;
        for (const char* dir : {"DATA", "LOG"}) {
          const std::string path = h.home.Dir() + dir;
          std::filesystem::create_directories(path);
          if (::mount("tmpfs", path.c_str(), "tmpfs", 0, "size=2m") != 0) {
            mounted = false;
            break;
          }
          mounts.push_back(path);
        }
        if (!mounted) {
          for (const std::string& m : mounts)
            ::umount(m.c_str());
          std::printf("[  SKIPPED ] full disk: this machine does not let the test mount a tmpfs\n");
          continue;
        }
      }
      // The store, then a first run (for the receiver, its first poll).
      OpenStore(h.Store());
      {
        auto first = h.ServeStarted({"serve", service});
        if (!bridge) {
          ASSERT_TRUE(WaitFor([&] { return sim_.Requests()["requests"].size() >= 2; })) << h.Err();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        if (fault == Fault::FullDisk) {
          // Filled while the service runs; killed so that it starts again
          // on the files as they are.
          for (const std::string& m : mounts) {
            std::ofstream filler(m + "/filler", std::ios::binary);
            const std::string block(4096, 'x');
            while (filler.write(block.data(), block.size()))
              ;
          }
          first->Kill();
        } else {
          first->Signal(SIGTERM);
          EXPECT_EQ(first->Wait(std::chrono::seconds(20)), 0);
          Database db(h.Store());
          db.Execute(
              "CREATE TRIGGER REFUSE_DXZX BEFORE INSERT ON DXZX BEGIN SELECT RAISE(ABORT, 'refused'); END");
          db.Execute(
              "CREATE TRIGGER REFUSE_JSDX BEFORE INSERT ON JSDX BEGIN SELECT RAISE(ABORT, 'refused'); END");
        }
      }
      const int items = 3;
      for (int i = 0; i < items; ++i) {
        if (bridge)
          customer_->AddOutgoing(Mobile(i), Content(i));
        else
          sim_.Inbound("demo", Mobile(i), Content(i), "", "10657");
      }
      {
        const std::size_t requestsBefore = sim_.Requests()["requests"].size();
        auto serve = h.Serve({"serve", service});
        // Until the service has met the refusal (or ended on it): the
        // bridge says so; the receiver has asked for the messages.
        WaitFor(
            [&] {
              return !serve->Running() || h.Err().find("本地数据库无法写入") != std::string::npos ||
                     (!bridge && sim_.Requests()["requests"].size() >= requestsBefore + 2);
            },
            std::chrono::seconds(30));
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        serve->Signal(SIGTERM);
        serve->Wait(std::chrono::seconds(20));
      }
      const std::string dayLogs = [&] {
        std::string all;
        if (std::filesystem::is_directory(h.home.Dir() + "LOG"))
          for (const auto& f : std::filesystem::directory_iterator(h.home.Dir() + "LOG"))
            all += test::ReadFileBytes(f.path().string());
        return all;
      }();
      const std::string err = h.Err();
      // Mend the store and run again.
      for (const std::string& m : mounts) {
        std::filesystem::remove(m + "/filler");
      }
      if (fault == Fault::Trigger) {
        Database db(h.Store());
        db.Execute("DROP TRIGGER REFUSE_DXZX");
        db.Execute("DROP TRIGGER REFUSE_JSDX");
      }
      if (bridge) {
        const Accounting during = CountRows(items, sim_, *customer_, {h.Store()});
        SCOPED_TRACE(Describe(during));
        EXPECT_EQ(during.sentWithoutRecord, 0);
        EXPECT_EQ(during.lost, 0);
        Drain(h, items, during.interrupted - during.pendingInTable);
        const Accounting after = CountRows(items, sim_, *customer_, {h.Store()});
        SCOPED_TRACE(Describe(after));
        EXPECT_EQ(after.sentTwice, 0);
        EXPECT_EQ(after.lost, 0);
        EXPECT_EQ(after.completed + after.interrupted, items);
      } else {
        // What the gateway still holds comes with a clean run. Then each
        // message is in the inbox, or whole in the day log (GBK) written
        // during the fault, or on standard error.
        auto serve = h.ServeStarted({"serve", service});
        auto placed = [&](int i) {
          Database db(h.Store());
          const bool stored = test::Count(db, "JSDX", "XXNR='" + Content(i) + "'") == 1;
          const bool logged = GbkToUtf8Lossy(dayLogs).find("\t" + Mobile(i) + "\t") != std::string::npos;
          const bool onStderr = err.find("\t" + Mobile(i) + "\t") != std::string::npos;
          return stored || logged || onStderr;
        };
        WaitFor([&] { return placed(0) && placed(1) && placed(2); }, std::chrono::seconds(30));
        serve->Signal(SIGTERM);
        EXPECT_EQ(serve->Wait(std::chrono::seconds(20)), 0) << h.Err();
        for (int i = 0; i < items; ++i)
          EXPECT_TRUE(placed(i)) << Content(i) << "\n" << err;
      }
      for (const std::string& m : mounts)
        ::umount2(m.c_str(), MNT_DETACH);
    }
  }
}

} // namespace
} // namespace smevo
