// smevo-cli serve end to end: the real binary runs the bridge against the
// gateway stand-in and an SQLite customer database over ODBC, and is ended
// with SIGTERM while a poll is taking rows.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "customer_db.h"
#include "gateway_sim.h"
#include "serve_process.h"
#include "store/database.h"
#include "store/messages.h"
#include "store/schema.h"
#include "store_fixture.h"

namespace smevo {
namespace {

using test::Count;

class ServeTest : public ::testing::Test {
protected:
  void SetUp() override {
    sim_.CreateAccount();
    customer_ = std::make_unique<test::CustomerDb>(test::CustomerBackend::Sqlite, home_.Dir());
    home_.WriteFile("link.udl", customer_->ConnectionString() + "\n");
    home_.WriteFile("MESSENGER.INI",
                    "[MESSENGER_URL]\r\nG_URL=" + sim_.Url() + "\r\nG_FORMURL=" + sim_.BaseUrl() +
                        "\r\nG_TIMEOUT=10\r\n[USER_INFO]\r\nG_USERNAME=demo\r\nG_PASSWORD=secret\r\n"
                        "G_ISSAVE=1\r\n[MESSENGER_DXZX]\r\nTime_DXZX=1\r\nSQL_DXZX=" +
                        test::CustomerDb::OutgoingSql() + "\r\nTABLE_DXZX=inq\r\n");
  }

  test::TempHome home_;
  test::GatewaySim sim_;
  std::unique_ptr<test::CustomerDb> customer_;
};

TEST_F(ServeTest, SigtermMidPollEndsCleanlyWithEveryTakenRowSentAndRecordedWhole) {
  const int rows = 100;
  for (int i = 0; i < rows; ++i)
    customer_->AddOutgoing("1380000" + std::to_string(1000 + i) + ";1390000" + std::to_string(1000 + i),
                           "第" + std::to_string(i) + "条");
  sim_.Inject("delay", 100000, 10); // every request answers after 10 ms: the poll lasts seconds

  test::ServeProcess serve(SMEVO_CLI, home_, {"serve", "--bridge"});
  ASSERT_TRUE(serve.Started());
  // Wait until the poll has taken some rows, then end the service.
  for (int i = 0; i < 3000 && sim_.Sent()["messages"].size() < 5; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_GE(sim_.Sent()["messages"].size(), 5u) << home_.ReadFile("serve.err");
  serve.Signal(SIGTERM);
  const auto signalled = std::chrono::steady_clock::now();
  ASSERT_EQ(serve.Wait(std::chrono::seconds(60)), 0) << home_.ReadFile("serve.err");
  // Shown, not asserted: how long the exit took.
  RecordProperty("exit_ms", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                 std::chrono::steady_clock::now() - signalled)
                                                 .count()));
  EXPECT_NE(home_.ReadFile("serve.err").find("SIGTERM"), std::string::npos) << home_.ReadFile("serve.err");

  // Rows not taken stay in the customer's table; every row taken has its
  // record: sent once and whole (the message and both numbers), or — the
  // one whose request the stop cut off — interrupted, without status rows.
  const std::int64_t left = customer_->CountRows("outq");
  const std::int64_t taken = rows - left;
  EXPECT_GT(left, 0);
  Database db(home_.Dir() + "DATA/MESSENGER.DB");
  const std::int64_t completed = Count(db, "DXZX", "XXLX=2 AND FSSL=2 AND FSBZ=0");
  const std::int64_t interrupted = Count(db, "DXZX", "XXLX=2 AND FSSL=2 AND FSBZ=3");
  EXPECT_EQ(completed + interrupted, taken);
  EXPECT_LE(interrupted, 1);
  const auto sent = static_cast<std::int64_t>(sim_.Sent()["messages"].size());
  EXPECT_GE(sent, completed);
  EXPECT_LE(sent, taken);
  EXPECT_EQ(Count(db, "FSZT", "XXLX=2 AND CGBZ=0"), 2 * completed);
}

TEST_F(ServeTest, WhenEveryServiceHasEndedTheServiceExitsWithALocalFailure) {
  ::unlink((home_.Dir() + "link.udl").c_str());
  test::ServeProcess serve(SMEVO_CLI, home_, {"serve", "--bridge"});
  ASSERT_TRUE(serve.Started());
  EXPECT_EQ(serve.Wait(std::chrono::seconds(60)), 3);
  const std::string err = home_.ReadFile("serve.err");
  EXPECT_NE(err.find("发生错误：IoError：找不到数据连接文件：" + home_.Dir() + "link.udl"), std::string::npos)
      << err;
}

TEST_F(ServeTest, NothingToServeIsAUsageError) {
  test::ServeProcess serve(SMEVO_CLI, home_, {"serve"});
  ASSERT_TRUE(serve.Started());
  EXPECT_EQ(serve.Wait(std::chrono::seconds(60)), 2);
  EXPECT_NE(home_.ReadFile("serve.err").find("--bridge"), std::string::npos);
}

} // namespace
} // namespace smevo
