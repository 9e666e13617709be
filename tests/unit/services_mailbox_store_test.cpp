// Storing fetched messages in the inbox: one transaction for the batch, the
// rows the store refuses written whole to the day log, never lost silently.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/datetime.h"
#include "app/utils.h"
#include "day_log.h"
#include "services/mailbox.h"
#include "store/inbox.h"
#include "store/messages.h"
#include "store/schema.h"
#include "store_fixture.h"
#include "store_queries.h"

namespace smevo {
namespace {

using test::Count;

// Four messages; the third holds every character the log line must escape.
std::vector<ReceivedMessage> Messages() {
  // The third message has CR, LF, a tab, a backslash, a four-byte UTF-8 character and an ESC
  // sequence, which covers every escaping rule on one line.
  return {
      {"13800000001", "收到，谢谢", "2031-01-01 10:00:00", "10657"},
      {"13800000002", "明天见", "2031-01-01 10:01:00", "10657"},
      {"13800000003", "第一行\r\n第二行\t制表\\反斜杠 \xF0\x9F\x98\x80 \x1B[2J", "2031-01-01 10:02:00",
       "106571"},
      {"13800000004", "好的", "2031-01-01 10:03:00", "10657"},
  };
}

const char* kThirdLogged = "未能存入收件箱的短信\t13800000003\t2031-01-01 10:02:00\t106571\t"
                           "第一行\\r\\n第二行\\t制表\\\\反斜杠 \\u{1F600} \\x1B[2J\r\n";

// StoreFixture gives each test its own fresh store.
class StoreRepliesTest : public ::testing::Test {
protected:
  Database& db() { return store_.Db(); }
  test::StoreFixture store_;
};

TEST_F(StoreRepliesTest, StoresTheBatchWithOneMomentAndTheDefaultReplyFlag) {
  // A pinned clock makes the batch's single store moment predictable; SetClock({}) restores the
  // real clock afterwards.
  SetClock([] { return FromLocal(2031, 1, 1, 10, 5, 0); });
  StoreResult r = StoreReplies(db(), Messages());
  SetClock({});
  EXPECT_EQ(r.stored, 4);
  EXPECT_EQ(r.notStored, 0);
  // All four rows share the one moment and start unreplied (HFBZ=0, no HFSJ).
  EXPECT_EQ(Count(db(), "JSDX", "JSSJ='2031-01-01 10:05:00' AND HFBZ=0 AND HFSJ IS NULL"), 4);
  test::InboxFilter f;
  f.sender = "13800000003";
  auto rows = test::SearchInbox(db(), f);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].XXNR, Messages()[2].content); // the store keeps the text exactly
  EXPECT_EQ(rows[0].YHSJ, "2031-01-01 10:02:00");
  EXPECT_EQ(rows[0].SPCODE, "106571");
  // Nothing is logged when every row is stored.
  EXPECT_EQ(test::DayLog(), "");
  // An empty batch stores nothing.
  EXPECT_EQ(StoreReplies(db(), {}).stored, 0);
}

TEST(StoreReplies, RefusedRowsGoWholeToTheDayLogAndTheRestIsStoredOnce) {
  struct Case {
    const char* name;
    // Prepares the failure. It returns a second connection to write through, or null to write to
    // the fixture's own store.
    std::function<std::unique_ptr<Database>(Database&)> breakStore; // null: the fixture's store
    std::vector<std::string> stored;
  } cases[] = {
      {"one row refused, the transaction goes on",
       [](Database& db) {
         // RAISE(ABORT) fails only this insert, and the surrounding transaction stays open.
         db.Execute("CREATE TRIGGER FAIL_THIRD BEFORE INSERT ON JSDX WHEN NEW.SJHM='13800000003' "
                    "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
         return nullptr;
       },
       {"13800000001", "13800000002", "13800000004"}},
      {"one row ends the transaction: the rest again one by one",
       [](Database& db) {
         // RAISE(ROLLBACK) undoes the whole transaction, including the first two rows already
         // inserted. Expecting those rows stored once each shows they are written again
         // individually.
         db.Execute("CREATE TRIGGER FAIL_THIRD BEFORE INSERT ON JSDX WHEN NEW.SJHM='13800000003' "
                    "BEGIN SELECT RAISE(ROLLBACK, 'disk full'); END");
         return nullptr;
       },
       {"13800000001", "13800000002", "13800000004"}},
      {"read-only store",
       [](Database& db) { return std::make_unique<Database>("file:" + db.Path() + "?mode=ro"); },
       {}},
      {"no inbox table",
       [](Database& db) {
         db.Execute("DROP TABLE JSDX");
         return nullptr;
       },
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::StoreFixture fresh;
    // The trigger cases return null, so target is the fixture's store.
    std::unique_ptr<Database> other = c.breakStore(fresh.Db());
    Database& target = other ? *other : fresh.Db();
    StoreResult r = StoreReplies(target, Messages());
    // For the trigger cases, lost = 4 − 3 = 1. For the read-only and dropped-table cases, lost =
    // 4.
    const int lost = 4 - static_cast<int>(c.stored.size());
    EXPECT_EQ(r.stored, static_cast<int>(c.stored.size()));
    EXPECT_EQ(r.notStored, lost);
    // The day log is writable here, so no refused row is lost.
    EXPECT_EQ(r.notLogged, 0);
    // With JSDX dropped there is no inbox to search.
    if (std::string(c.name) != "no inbox table") {
      std::vector<std::string> numbers;
      for (const InboxRow& row : test::SearchInbox(fresh.Db()))
        numbers.push_back(row.SJHM);
      std::sort(numbers.begin(), numbers.end());
      // Sorting and comparing proves each stored row appears once, even after the row-by-row
      // retry.
      EXPECT_EQ(numbers, c.stored); // each once
    }
    const std::string log = test::DayLog();
    // A summary line carries the count of lost messages.
    EXPECT_NE(log.find("收件箱写入失败，" + std::to_string(lost) + "条短信未能存入"), std::string::npos)
        << log;
    // The third message is refused in every case, so its full record must appear.
    EXPECT_NE(log.find(kThirdLogged), std::string::npos) << log;
    for (const ReceivedMessage& m : Messages()) {
      const bool wasStored = std::find(c.stored.begin(), c.stored.end(), m.number) != c.stored.end();
      // A number appears among the refused records exactly when its message was not stored.
      EXPECT_EQ(log.find("未能存入收件箱的短信\t" + m.number) != std::string::npos, !wasStored) << m.number;
    }
  }
}

TEST_F(StoreRepliesTest, UnstoredMessagesAreStillCountedWhenTheDayLogRefusesThemToo) {
  // Every insert fails, so all four messages must be saved elsewhere.
  db().Execute("CREATE TRIGGER FAIL_ALL BEFORE INSERT ON JSDX BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  // LOG is a file: the day log cannot be opened.
  const std::filesystem::path logDir = store_.Home().Dir() + "LOG";
  std::filesystem::remove_all(logDir);
  // A plain file named LOG where the log directory should be makes opening the day log fail.
  store_.Home().WriteFile("LOG", "");
  ::testing::internal::CaptureStderr();
  StoreResult r = StoreReplies(db(), Messages());
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(r.stored, 0);
  EXPECT_EQ(r.notStored, 4);
  // notLogged counts the messages that failed both the store and the log.
  EXPECT_EQ(r.notLogged, 4);
  // The last place left: standard error, each message whole.
  EXPECT_NE(err.find("未能存入收件箱也未能写入日志的短信\t13800000003\t2031-01-01 10:02:00\t106571\t"
                     "第一行\\r\\n第二行\\t制表\\\\反斜杠 \\u{1F600} \\x1B[2J\n"),
            std::string::npos)
      << err;
  // Each of the four numbers appears as its own tab-delimited field.
  for (const ReceivedMessage& m : Messages())
    EXPECT_NE(err.find("\t" + m.number + "\t"), std::string::npos) << m.number;
}

TEST_F(StoreRepliesTest, EachStoredMessageKeepsItsPendingCopyAndReplyInItsTransaction) {
  StoreFollowUps followUps;
  followUps.copy = true;
  followUps.replyText = "[信息已收到]";
  // The identifier is stored as FSJG on each queued reply.
  followUps.identifier = "{POLL}";
  // The third message is refused: it gets neither its row nor its pending work.
  db().Execute("CREATE TRIGGER FAIL_THIRD BEFORE INSERT ON JSDX WHEN NEW.SJHM='13800000003' "
               "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  // Passing followUps makes each stored row also queue a customer copy and an auto-reply.
  StoreResult r = StoreReplies(db(), Messages(), &followUps);
  EXPECT_EQ(r.stored, 3);
  std::vector<std::string> copies;
  for (const InboxRow& row : QueuedCustomerCopies(db()))
    copies.push_back(row.SJHM);
  std::sort(copies.begin(), copies.end());
  // Only the three stored messages got copies.
  EXPECT_EQ(copies, (std::vector<std::string>{"13800000001", "13800000002", "13800000004"}));
  std::vector<std::string> replies;
  for (const MessageRow& m : UntakenServiceMessages(db(), kMsgAutoReply)) {
    replies.push_back(m.SJHM);
    EXPECT_EQ(m.XXNR, "[信息已收到]");
    // Replies are queued as kSendInterrupted, with the configured text.
    EXPECT_EQ(m.FSBZ, kSendInterrupted);
    EXPECT_EQ(m.FSJG, "{POLL}");
  }
  std::sort(replies.begin(), replies.end());
  // There is one reply for each copied message and no others.
  EXPECT_EQ(replies, copies);
  // A copy made leaves the queue; a deleted inbox row takes its copy along.
  EXPECT_EQ(CustomerCopyDone(db(), QueuedCustomerCopies(db())[0].GUID), 1);
  DeleteInboxMessage(db(), QueuedCustomerCopies(db())[0].GUID);
  EXPECT_EQ(QueuedCustomerCopies(db()).size(), 1u);
  // JSFZ ends with a single row, matching the one copy still queued.
  EXPECT_EQ(Count(db(), "JSFZ"), 1);
}

TEST(MailboxLog, EscapeForLogKeepsEveryCharacterRecoverable) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"普通文本 abc 123", "普通文本 abc 123"},
      {"a\\b", "a\\\\b"},
      {"\r\n\t", "\\r\\n\\t"},
      {"\x01\x1B\x7F", "\\x01\\x1B\\x7F"},
      {"\xF0\x9F\x98\x80", "\\u{1F600}"},
      {"\xC2\x85", "\\u{85}"}, // a C1 control character
      {"\xFF", "\\xFF"},       // not UTF-8
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(EscapeForLog(c.in), c.out) << c.in;
}

} // namespace
} // namespace smevo
