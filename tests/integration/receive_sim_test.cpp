// "接收短信" against the gateway stand-in: the fetched messages reach the
// caller before they are stored, a store that cannot be written is found out
// before anything is fetched, and messages the store refuses are reported.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/error.h"
#include "day_log.h"
#include "gateway_sim.h"
#include "services/mailbox.h"
#include "services/session.h"
#include "store/inbox.h"
#include "store/schema.h"
#include "store_fixture.h"

namespace smevo {
namespace {

using test::Count;

class ReceiveSimTest : public ::testing::Test {
protected:
  void SetUp() override {
    sim_.CreateAccount();
    sim_.PointSettingsAt();
    ASSERT_EQ(LoginAndApply("demo", "secret", false).StatusCode, "0");
    sim_.Inbound("demo", "13800000001", "收到，谢谢", "2031-01-01 10:00:00", "10657");
    sim_.Inbound("demo", "13800000002", "明天\n见", "2031-01-01 10:01:00", "10657");
    sim_.Inbound("demo", "13800000003", "好的", "2031-01-01 10:02:00", "10657");
  }
  Database& db() { return store_.Db(); }

  test::StoreFixture store_;
  test::GatewaySim sim_;
};

TEST_F(ReceiveSimTest, FetchedMessagesReachTheCallerBeforeTheyAreStored) {
  std::vector<ReceivedMessage> seen;
  std::int64_t rowsWhenSeen = -1;
  FetchResult r = FetchAndStoreReplies(db(), [&](const std::vector<ReceivedMessage>& messages) {
    seen = messages;
    rowsWhenSeen = Count(db(), "JSDX");
  });
  ASSERT_EQ(r.reply.StatusCode, "0");
  EXPECT_EQ(rowsWhenSeen, 0);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen, r.messages);
  EXPECT_EQ(seen[1].content, "明天\n见");
  EXPECT_EQ(r.store.stored, 3);
  EXPECT_EQ(r.store.notStored, 0);
  EXPECT_EQ(Count(db(), "JSDX"), 3);
  // The gateway handed them over once.
  EXPECT_TRUE(FetchAndStoreReplies(db()).messages.empty());
}

TEST_F(ReceiveSimTest, MessagesTheStoreRefusesAreCountedAndLoggedWhole) {
  db().Execute("CREATE TRIGGER FAIL_SECOND BEFORE INSERT ON JSDX WHEN NEW.SJHM='13800000002' "
               "BEGIN SELECT RAISE(ROLLBACK, 'disk full'); END");
  FetchResult r = FetchAndStoreReplies(db());
  EXPECT_EQ(r.messages.size(), 3u);
  EXPECT_EQ(r.store.stored, 2);
  EXPECT_EQ(r.store.notStored, 1);
  EXPECT_EQ(Count(db(), "JSDX"), 2);
  EXPECT_NE(
      test::DayLog().find("未能存入收件箱的短信\t13800000002\t2031-01-01 10:01:00\t10657\t明天\\n见\r\n"),
      std::string::npos)
      << test::DayLog();
}

TEST_F(ReceiveSimTest, AStoreThatCannotBeWrittenFetchesNothing) {
  Database readOnly("file:" + db().Path() + "?mode=ro");
  bool called = false;
  try {
    FetchAndStoreReplies(readOnly, [&](const std::vector<ReceivedMessage>&) { called = true; });
    ADD_FAILURE() << "no error";
  } catch (const DatabaseError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("本地数据库无法写入，没有接收短信（短信仍在服务器上）：", 0), 0u)
        << e.what();
  }
  EXPECT_FALSE(called);
  // The gateway still holds them for a store that can take them.
  EXPECT_EQ(FetchAndStoreReplies(db()).store.stored, 3);
}

} // namespace
} // namespace smevo
