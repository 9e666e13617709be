/*
 * Tests for SendMessages, run against a real store opened for each test and a scripted gateway
 * given to it through SendHooks. A job's recipients are cut into batches by the account limits and
 * each batch is sent or submitted as a timed message, with "-2" answers retried. The tests then
 * check one FSZT row per number, a single DXZX row that exists before the first request and is
 * completed after the last, the reply mark on the inbox row, and the prompts built from the
 * SendResult. The fixture resets the globals SendMessages reads, so each test starts from the same
 * limits.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/datetime.h"
#include "app/globals.h"
#include "day_log.h"
#include "sending/send_messages.h"
#include "store/database.h"
#include "store/dictionary.h"
#include "store/inbox.h"
#include "store/messages.h"
#include "store/schema.h"
#include "store_fixture.h"
#include "store_queries.h"

namespace smevo {
namespace {

// Consecutive 11-digit numbers from first upward. The default is passed as long long because it
// does not fit in a 32-bit int.
std::vector<std::string> MakeNumbers(int count, long long first = 13800000000LL) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i)
    out.push_back(std::to_string(first + i));
  return out;
}

using test::Count;

// How many different numbers have status rows.
std::size_t DistinctStatusNumbers(Database& db) {
  // A set collapses repeats, so a number written twice still counts once. This lets tests tell
  // duplicate rows from missing ones.
  std::set<std::string> numbers;
  for (const test::StatusRow& row : test::SearchStatusRows(db))
    numbers.insert(row.SJHM);
  return numbers.size();
}

// The one DXZX row (the test fails when there is not exactly one).
MessageRow OnlyMessage(Database& db) {
  auto rows = test::SearchMessages(db);
  EXPECT_EQ(rows.size(), 1u);
  // Gives back an empty row when none exists, so callers never index an empty vector after the
  // failed expectation.
  return rows.empty() ? MessageRow{} : rows.front();
}

// A scripted gateway: answers from a list of status codes (the last repeats)
// and records every request.
struct FakeGateway {
  // Everything one hook call passed. sendTime stays empty for immediate sends.
  struct Request {
    std::string numbers, text, id, sendTime;
  };
  // With the default single "0", every request succeeds unless a test replaces the list.
  std::vector<std::string> codes{"0"};
  std::vector<Request> requests;
  // Pauses are recorded rather than slept, so the thirty-attempt retry tests finish at once and
  // can count and measure each pause.
  std::vector<std::chrono::milliseconds> sleeps;
  std::vector<std::pair<int, int>> progress;

  TSendSMSRsp Answer(Request r) {
    requests.push_back(std::move(r));
    // The request is pushed first, so the size is at least one. The nth request gets codes[n-1]
    // until the list runs out, then the last code. With {"-2","-2","0","-9"}, requests 1 to 3 get
    // -2, -2 and 0, and every later request gets -9.
    std::size_t i = std::min(requests.size(), codes.size()) - 1;
    TSendSMSRsp rsp;
    rsp.StatusCode = codes[i];
    // "0" and "-2" get their own texts and every other code shares one. Tests match these texts in
    // FSZT.FSJG and in prompts.
    rsp.StatusText = codes[i] == "0" ? "发送成功" : codes[i] == "-2" ? "网络连接失败" : "余额不足";
    return rsp;
  }

  // The lambdas capture this, so the fake must outlive the hooks. Assigning gw_ = FakeGateway{}
  // keeps the same object, so hooks made afterwards still record into it.
  SendHooks Hooks() {
    SendHooks h;
    h.sendSms = [this](const std::string& n, const std::string& t, const std::string& id) {
      return Answer({n, t, id, ""});
    };
    h.submitTimedSms = [this](const std::string& n, const std::string& t, const std::string& id,
                              const std::string& when) {
      return Answer({n, t, id, when});
    };
    h.sleep = [this](std::chrono::milliseconds d) { sleeps.push_back(d); };
    h.progress = [this](int done, int total) { progress.emplace_back(done, total); };
    return h;
  }
};

// Members are destroyed in reverse order, so db_ is closed before home_ is destroyed.
class SendMessagesTest : public ::testing::Test {
protected:
  void SetUp() override {
    db_ = OpenStore();
    // The third limit is the batch size: 100 here gives 100+100+50 for 250 numbers, and 2 later
    // gives 2+1 for 3. It is reset here because one test changes it.
    AccountLimits = AccountLimitsT{500, 70, 100};
    UserSeparator = std::string(",");
  }
  SendJob Job(std::vector<std::string> recipients, bool timed = false) {
    SendJob job;
    job.recipients = std::move(recipients);
    job.messageText = "测试短信\r\n第二行";
    job.timed = timed;
    // The seconds are kept here but dropped in the gateway stamp ("203103051407"). They are kept
    // in DXZX.FSSJ.
    job.sendTime = FromLocal(2031, 3, 5, 14, 7, 30);
    return job;
  }
  std::string InsertInboxRow() {
    // Returns the inbox row's GUID, which tests set as the job's replyGuid.
    return test::SeedInboxMessage(*db_, "13812345678", "在吗", FromLocal(2031, 1, 1, 10, 0, 0));
  }

  test::TempHome home_;
  std::unique_ptr<Database> db_;
  FakeGateway gw_;
};

TEST_F(SendMessagesTest, CutsRecipientsIntoBatchesAndRecordsEveryNumber) {
  // 250 numbers with a batch size of 100 give three requests. Progress is reported once before the
  // first request and once after each batch, as (done, total).
  SendResult r = SendMessages(*db_, Job(MakeNumbers(250)), gw_.Hooks());

  ASSERT_EQ(gw_.requests.size(), 3u);
  const std::vector<std::size_t> sizes{100, 100, 50};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& req = gw_.requests[i];
    EXPECT_EQ(std::count(req.numbers.begin(), req.numbers.end(), ',') + 1, static_cast<long>(sizes[i]));
    EXPECT_EQ(req.id, r.messageGuid); // one identifier for the whole send
    EXPECT_EQ(req.text, "测试短信\r\n第二行");
  }
  // The third batch starts at the 201st number, 13800000000 + 200.
  EXPECT_EQ(gw_.requests[2].numbers.substr(0, 24), "13800000200,13800000201,");
  EXPECT_EQ(r.messageGuid.size(), 38u);
  EXPECT_EQ(gw_.progress, (std::vector<std::pair<int, int>>{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));
  EXPECT_TRUE(gw_.sleeps.empty());

  EXPECT_EQ(r.statusRowsWritten, 250);
  EXPECT_EQ(Count(*db_, "FSZT",
                  "XXLX=0 AND CGBZ=0 AND ZT=0 AND FSJG='发送成功' "
                  "AND XXNR='测试短信\r\n第二行' AND FSSJ IS NOT NULL"),
            250);
  EXPECT_EQ(DistinctStatusNumbers(*db_), 250u);

  auto rows = test::SearchMessages(*db_);
  ASSERT_EQ(rows.size(), 1u);
  const MessageRow& dx = rows[0];
  EXPECT_EQ(dx.FSSL, 250);
  EXPECT_EQ(dx.FSBZ, kSendSubmitted);
  EXPECT_EQ(dx.XXLX, kMsgImmediate);
  EXPECT_FALSE(dx.FSSJ.has_value());
  EXPECT_FALSE(dx.FSJG.has_value());
  // Numbers are joined with CR LF, including after the last one. That makes each entry 11 + 2 = 13
  // characters, hence 250 × 13.
  EXPECT_EQ(dx.SJHM.substr(0, 26), "13800000000\r\n13800000001\r\n");
  EXPECT_EQ(dx.SJHM.size(), 250u * 13);
  EXPECT_TRUE(r.recorded);
  EXPECT_FALSE(r.errorMessage);
}

// 99 numbers plus a repeat of the first fill exactly one batch of 100. The repeat is not removed,
// so it gets two status rows and FSSL counts 100.
TEST_F(SendMessagesTest, ExactlyOneBatchAndDuplicatesCountTwice) {
  auto numbers = MakeNumbers(99);
  numbers.push_back(numbers.front());
  SendResult r = SendMessages(*db_, Job(numbers), gw_.Hooks());
  EXPECT_EQ(gw_.requests.size(), 1u);
  EXPECT_EQ(Count(*db_, "FSZT", "SJHM='13800000000'"), 2);
  EXPECT_EQ(OnlyMessage(*db_).FSSL, 100);
  EXPECT_EQ(r.batches.size(), 1u);
}

// 150 numbers make two batches, and "-2" is answered forever. Each batch stops at 30 attempts,
// with a 1000 ms pause between attempts but none after the last, so there are 2 × 29 pauses.
TEST_F(SendMessagesTest, NetworkFailuresAreRetriedThirtyTimesThenRecordedAsFailed) {
  gw_.codes = {"-2"};
  SendResult r = SendMessages(*db_, Job(MakeNumbers(150)), gw_.Hooks());
  EXPECT_EQ(gw_.requests.size(), 60u); // 30 per batch, never more
  EXPECT_EQ(gw_.sleeps.size(), 58u);   // 29 pauses per batch
  for (auto d : gw_.sleeps)
    EXPECT_EQ(d, std::chrono::milliseconds(1000));
  EXPECT_EQ(r.failedBatches, 2);
  EXPECT_EQ(r.batches[0].attempts, 30);
  EXPECT_EQ(Count(*db_, "FSZT", "CGBZ=2 AND FSJG='网络连接失败'"), 150);
  // The message row records the submission, not its outcome.
  EXPECT_EQ(Count(*db_, "DXZX", "FSBZ=0 AND FSSL=150"), 1);
}

// Trace: batch 1 gets -2, -2, then 0, so it takes three attempts and two pauses. Batch 2, holding
// the 101st number, gets -9, which is not retried.
TEST_F(SendMessagesTest, RetryStopsAtTheFirstOtherAnswer) {
  gw_.codes = {"-2", "-2", "0", "-9"}; // batch 1: three attempts; batch 2: "-9" at once
  SendResult r = SendMessages(*db_, Job(MakeNumbers(101)), gw_.Hooks());
  ASSERT_EQ(r.batches.size(), 2u);
  EXPECT_EQ(r.batches[0].attempts, 3);
  EXPECT_EQ(r.batches[0].statusCode, "0");
  EXPECT_EQ(r.batches[1].attempts, 1);
  EXPECT_EQ(gw_.sleeps.size(), 2u);
  EXPECT_EQ(Count(*db_, "FSZT", "CGBZ=0"), 100);
  EXPECT_EQ(Count(*db_, "FSZT", "CGBZ=2 AND FSJG='余额不足'"), 1);
}

// Timed sends go through submitTimedSms with the minute stamp. DXZX keeps the full time in FSSJ
// and the send's identifier in FSJG.
TEST_F(SendMessagesTest, TimedSendSubmitsWithTheMinuteAndRecordsAPendingRow) {
  SendResult r = SendMessages(*db_, Job(MakeNumbers(3), true), gw_.Hooks());
  ASSERT_EQ(gw_.requests.size(), 1u);
  EXPECT_EQ(gw_.requests[0].sendTime, "203103051407");
  EXPECT_EQ(gw_.requests[0].id, r.messageGuid);
  EXPECT_EQ(Count(*db_, "FSZT", "XXLX=1 AND CGBZ=0"), 3);
  const MessageRow dx = OnlyMessage(*db_);
  EXPECT_EQ(dx.FSBZ, kSendTimedWaiting);
  EXPECT_EQ(dx.XXLX, kMsgTimed);
  EXPECT_EQ(dx.FSSJ, "2031-03-05 14:07:30");
  EXPECT_EQ(dx.FSJG, r.messageGuid);
  EXPECT_EQ(dx.FSSL, 3);
}

// The timed DXZX row's final flag depends on the answers: FSBZ=2 when every batch was refused,
// FSBZ=1 when at least one was accepted.
TEST_F(SendMessagesTest, TimedRowIsWrittenWhateverTheGatewayAnswered) {
  // Every batch refused: recorded, but as failed rather than waiting.
  gw_.codes = {"-7"};
  SendResult r = SendMessages(*db_, Job(MakeNumbers(3), true), gw_.Hooks());
  EXPECT_TRUE(r.recorded);
  EXPECT_EQ(Count(*db_, "DXZX", "FSBZ=2 AND XXLX=1"), 1);
  EXPECT_EQ(Count(*db_, "FSZT", "CGBZ=2"), 3);
  // One batch of two accepted: the message waits for its minute.
  DeleteMessage(*db_, OnlyMessage(*db_).GUID);
  AccountLimits = AccountLimitsT{500, 70, 2};
  gw_.requests.clear();
  // With batches of 2 and 1, the first is accepted and the second refused, so failedBatches is 1.
  gw_.codes = {"0", "-7"};
  r = SendMessages(*db_, Job(MakeNumbers(3), true), gw_.Hooks());
  EXPECT_EQ(r.failedBatches, 1);
  EXPECT_EQ(Count(*db_, "DXZX", "FSBZ=1 AND XXLX=1"), 1);
}

// A timed reply leaves the inbox row unreplied. Only the immediate send sets HFBZ, and HFSJ is
// taken from the injected clock.
TEST_F(SendMessagesTest, ImmediateReplyMarksTheInboxRowTimedDoesNot) {
  const std::string guid = InsertInboxRow();
  SendJob timed = Job(MakeNumbers(1), true);
  timed.replyGuid = guid;
  SendResult t = SendMessages(*db_, timed, gw_.Hooks());
  EXPECT_FALSE(t.replyConsumed);
  EXPECT_EQ(Count(*db_, "JSDX", "HFBZ=0 AND HFSJ IS NULL"), 1);

  SetClock([] { return FromLocal(2031, 4, 1, 9, 30, 0); });
  SendJob now = Job(MakeNumbers(1));
  now.replyGuid = guid;
  SendResult r = SendMessages(*db_, now, gw_.Hooks());
  EXPECT_TRUE(r.replyConsumed);
  EXPECT_TRUE(r.replyMarked);
  auto row = FindInboxMessage(*db_, guid);
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(row->HFBZ, kReplied);
  EXPECT_EQ(row->HFSJ, "2031-04-01 09:30:00");
}

TEST_F(SendMessagesTest, FailedMessageRowKeepsTheReplyPendingAndNamesTheError) {
  // The trigger only blocks UPDATE, so the initial INSERT of the DXZX row succeeds and only its
  // completion fails. The row stays at FSBZ=3 and the reply is not marked.
  const std::string guid = InsertInboxRow();
  // The message's row is written before the first request; its completion
  // after the last one fails.
  db_->Execute("CREATE TRIGGER FAIL_COMPLETION BEFORE UPDATE ON DXZX "
               "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  SendJob job = Job(MakeNumbers(2));
  job.replyGuid = guid;
  SendResult r = SendMessages(*db_, job, gw_.Hooks());
  EXPECT_EQ(r.statusRowsWritten, 2); // the per-number rows were still written
  EXPECT_FALSE(r.recorded);
  EXPECT_EQ(Count(*db_, "DXZX", "FSBZ=3 AND FSSL=2"), 1); // left as interrupted
  EXPECT_FALSE(r.replyConsumed);
  EXPECT_EQ(FindInboxMessage(*db_, guid)->HFBZ, 0);
  ASSERT_TRUE(r.errorType);
  EXPECT_EQ(*r.errorType, "DatabaseError");

  // The immediate form names the error type and its text. The timed form has another title and
  // gives only the stored error message. An empty result gives no prompt.
  auto box = RecordErrorPrompt(r, false);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->title, "错误...");
  EXPECT_EQ(box->icon, BoxIcon::Error);
  EXPECT_EQ(box->text.rfind(
                "发生错误：请检查您是否可以正常连接互联网?\n\n错误对象：DatabaseError\n\n错误原因：", 0),
            0u);
  auto timedBox = RecordErrorPrompt(r, true);
  ASSERT_TRUE(timedBox);
  EXPECT_EQ(timedBox->title, "提示信息...");
  EXPECT_EQ(timedBox->text, "保存数据失败：" + *r.errorMessage);
  EXPECT_FALSE(RecordErrorPrompt(SendResult{}, false));
}

TEST_F(SendMessagesTest, FailedStatusRowsDoNotStopTheSend) {
  // With FSZT gone, every status insert fails. The requests and the DXZX completion still go
  // ahead, and all 150 rows are counted as lost.
  db_->Execute("DROP TABLE FSZT");
  SendResult r = SendMessages(*db_, Job(MakeNumbers(150)), gw_.Hooks());
  EXPECT_EQ(gw_.requests.size(), 2u);
  EXPECT_EQ(r.statusRowsWritten, 0);
  EXPECT_EQ(r.statusRowsLost, 150);
  EXPECT_TRUE(r.recorded);
}

// RAISE(ABORT) fails only the one statement, so the other 148 rows commit. Each lost number is
// logged in the day log with its batch and status code, and statusRowsUnlogged stays 0.
TEST_F(SendMessagesTest, LostStatusRowsAreCountedAndTheirNumbersLogged) {
  // One row refused in each batch (the statement fails, the batch's
  // transaction goes on), as a store that cannot take a row does.
  db_->Execute("CREATE TRIGGER FAIL_TWO BEFORE INSERT ON FSZT "
               "WHEN NEW.SJHM IN ('13800000007','13800000123') "
               "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  SendResult r = SendMessages(*db_, Job(MakeNumbers(150)), gw_.Hooks());
  EXPECT_EQ(gw_.requests.size(), 2u);
  EXPECT_EQ(r.statusRowsWritten, 148);
  EXPECT_EQ(r.statusRowsLost, 2);
  EXPECT_EQ(r.statusRowsUnlogged, 0);
  EXPECT_EQ(Count(*db_, "FSZT"), 148);
  EXPECT_TRUE(r.recorded);

  const std::string log = test::DayLog();
  for (const char* line :
       {"发送记录未能写入数据库：标识{", "，第1批，状态码0（发送成功），1个号码：13800000007\r\n",
        "，第2批，状态码0（发送成功），1个号码：13800000123\r\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  EXPECT_NE(log.find(r.messageGuid), std::string::npos);

  auto box = LostRecordsPrompt(r);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->title, "提示信息...");
  EXPECT_EQ(box->icon, BoxIcon::Warning);
  EXPECT_EQ(box->text,
            "本次有2个号码的发送记录未能写入本地数据库，这些号码已记入当天的日志文件（LOG目录）。");
  // Setting statusRowsUnlogged switches the prompt to the text saying the log file also could not
  // be written.
  r.statusRowsUnlogged = 2;
  EXPECT_EQ(LostRecordsPrompt(r)->text, "本次有2个号码的发送记录未能写入本地数据库，日志文件也无法写入。");
  EXPECT_FALSE(LostRecordsPrompt(SendResult{}));
}

TEST_F(SendMessagesTest, AStoreThatCannotRecordTheSendRefusesItBeforeAnyRequest) {
  const std::string inbox = InsertInboxRow();
  auto expectRefused = [&](Database& store) {
    for (bool timed : {false, true}) {
      SCOPED_TRACE(timed ? "timed" : "immediate");
      // The gateway is reset on each pass because every pass checks that no request or progress
      // call was made.
      gw_ = FakeGateway{};
      SendJob job = Job(MakeNumbers(150), timed);
      job.replyGuid = inbox;
      SendResult r = SendMessages(store, job, gw_.Hooks());
      ASSERT_TRUE(r.storeRefused);
      EXPECT_TRUE(gw_.requests.empty());
      EXPECT_TRUE(gw_.progress.empty());
      EXPECT_TRUE(r.batches.empty());
      EXPECT_FALSE(r.recorded);
      EXPECT_FALSE(r.replyConsumed);
      EXPECT_FALSE(RecordErrorPrompt(r, timed));
      auto box = UnwritableStorePrompt(r);
      ASSERT_TRUE(box);
      EXPECT_EQ(box->title, "提示信息...");
      EXPECT_EQ(box->icon, BoxIcon::Error);
      EXPECT_EQ(box->text, "本地数据库无法写入，短信没有发送：\n\n" + *r.storeRefused +
                               "\n\n请检查磁盘空间和数据文件的权限后再发送。");
    }
  };
  {
    SCOPED_TRACE("read-only connection");
    // A SQLite URI with mode=ro opens the same file read-only, so the first write fails.
    Database readOnly("file:" + db_->Path() + "?mode=ro");
    expectRefused(readOnly);
  }
  {
    SCOPED_TRACE("the message row refused, as by a full disk");
    db_->Execute(
        "CREATE TRIGGER FAIL_DXZX BEFORE INSERT ON DXZX BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    expectRefused(*db_);
  }
  // Neither refusal left any row behind, and the inbox row is still unreplied.
  EXPECT_EQ(Count(*db_, "DXZX"), 0);
  EXPECT_EQ(Count(*db_, "FSZT"), 0);
  EXPECT_EQ(Count(*db_, "JSDX", "HFBZ=0"), 1);
  EXPECT_FALSE(UnwritableStorePrompt(SendResult{}));
}

TEST_F(SendMessagesTest, MessageRowIsWrittenBeforeTheFirstRequestAndCompletedAfterTheLast) {
  for (bool timed : {false, true}) {
    SCOPED_TRACE(timed ? "timed" : "immediate");
    const TimePoint start = FromLocal(2031, 4, 1, 9, 0, 0);
    TimePoint now = start;
    // The lambda captures now by reference, so each minute added in answer shows up in later clock
    // reads.
    SetClock([&now] { return now; });
    gw_ = FakeGateway{};
    std::vector<MessageRow> seen; // the row as each request found it
    SendHooks hooks = gw_.Hooks();
    // The DXZX row is read while each request is in flight. This shows it already exists, flagged
    // interrupted, with the full count and the start time.
    auto answer = [&, this](const std::string& numbers) {
      seen.push_back(OnlyMessage(*db_));
      now += std::chrono::minutes(1);
      return gw_.Answer({numbers, "", "", ""});
    };
    hooks.sendSms = [&](const std::string& n, const std::string&, const std::string&) { return answer(n); };
    hooks.submitTimedSms = [&](const std::string& n, const std::string&, const std::string&,
                               const std::string&) { return answer(n); };
    SendResult r = SendMessages(*db_, Job(MakeNumbers(250), timed), hooks);

    ASSERT_EQ(seen.size(), 3u);
    for (const MessageRow& row : seen) {
      EXPECT_EQ(row.FSBZ, kSendInterrupted);
      EXPECT_EQ(row.XXLX, timed ? kMsgTimed : kMsgImmediate);
      EXPECT_EQ(row.FSSL, 250);
      EXPECT_EQ(row.FSJG, r.messageGuid);
      EXPECT_EQ(row.ZHXGRQ, "2031-04-01 09:00:00");
      EXPECT_EQ(row.FSSJ, timed ? std::optional<std::string>("2031-03-05 14:07:30") : std::nullopt);
      EXPECT_EQ(row.SJHM.size(), 250u * 13);
    }
    const MessageRow done = OnlyMessage(*db_);
    EXPECT_EQ(done.GUID, seen[0].GUID); // completed, not written again
    EXPECT_EQ(done.FSBZ, timed ? kSendTimedWaiting : kSendSubmitted);
    // Three requests advance the clock three minutes, so the completion stamps 09:03 on the same
    // GUID, updating the row in place.
    EXPECT_EQ(done.ZHXGRQ, "2031-04-01 09:03:00"); // when the send ended, as before
    EXPECT_EQ(done.FSJG, timed ? std::optional<std::string>(r.messageGuid) : std::nullopt);
    EXPECT_EQ(done.FSSL, 250);
    EXPECT_TRUE(r.recorded);
    // The row is deleted so that the second pass's OnlyMessage sees only its own row.
    DeleteMessage(*db_, done.GUID);
  }
  // Clears the injected clock for later tests.
  SetClock({});
}

TEST_F(SendMessagesTest, MessageRowDeletedDuringTheSendIsWrittenWholeAtTheEnd) {
  SendHooks hooks = gw_.Hooks();
  hooks.sendSms = [this](const std::string& n, const std::string&, const std::string&) {
    // Deleting the row during the request forces the completion to write the whole row again, with
    // the immediate send's values.
    DeleteMessage(*db_, OnlyMessage(*db_).GUID); // the operator clears the history meanwhile
    return gw_.Answer({n, "", "", ""});
  };
  SendResult r = SendMessages(*db_, Job(MakeNumbers(3)), hooks);
  EXPECT_TRUE(r.recorded);
  EXPECT_EQ(Count(*db_, "DXZX", "FSBZ=0 AND XXLX=0 AND FSSL=3 AND FSJG IS NULL"), 1);
}

TEST_F(SendMessagesTest, AKilledSendLeavesItsMessageRowInterruptedWithTheFullCount) {
  const std::string path = db_->Path();
  // The parent's connection is closed so the child opens the file itself. Fast style forks without
  // re-running the test binary.
  db_.reset(); // the child process opens its own connection
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        Database own(path);
        SendHooks hooks = gw_.Hooks();
        hooks.sendSms = [this](const std::string& n, const std::string&, const std::string&) {
          // Two answered requests mean two finished batches, so the kill lands in the third. Their
          // 200 rows stay committed and the DXZX row stays interrupted.
          if (gw_.requests.size() == 2) std::raise(SIGKILL); // during the third request
          return gw_.Answer({n, "", "", ""});
        };
        SendMessages(own, Job(MakeNumbers(250)), hooks);
        std::exit(0);
      },
      ::testing::KilledBySignal(SIGKILL), "");
  db_ = OpenStore();
  const MessageRow row = OnlyMessage(*db_);
  EXPECT_EQ(row.FSBZ, kSendInterrupted);
  EXPECT_EQ(row.XXLX, kMsgImmediate);
  EXPECT_EQ(row.FSSL, 250);
  EXPECT_EQ(row.SJHM.size(), 250u * 13);
  EXPECT_TRUE(row.FSJG.has_value());             // the send's identifier
  EXPECT_EQ(Count(*db_, "FSZT", "CGBZ=0"), 200); // the two batches finished
  // The interrupted flag has a dictionary name, so history views can label rows left by a killed
  // send.
  auto name = FindDictionaryEntry(*db_, kDictSendFlag, kSendInterrupted);
  ASSERT_TRUE(name);
  EXPECT_EQ(name->ZDMC, "发送中断");
}

TEST_F(SendMessagesTest, ARowThatEndsTheBatchTransactionWritesNoRowTwice) {
  // The second number's row aborts the whole transaction, as an I/O error or a
  // full disk can: the batch is written again row by row, each row once.
  db_->Execute("CREATE TRIGGER FAIL_ONE BEFORE INSERT ON FSZT WHEN NEW.SJHM='13800000001' "
               "BEGIN SELECT RAISE(ROLLBACK, 'disk full'); END");
  SendResult r = SendMessages(*db_, Job(MakeNumbers(4)), gw_.Hooks());
  EXPECT_EQ(r.statusRowsWritten, 3);
  EXPECT_EQ(Count(*db_, "FSZT"), 3);
  EXPECT_EQ(DistinctStatusNumbers(*db_), 3u);
  EXPECT_TRUE(r.recorded);
}

TEST(SendingPrompts, RefusedRequestsNoticeCountsTheFailedNumbers) {
  SendResult r;
  // Only the refused batches count, 100 + 50 = 150 numbers. The expected text carries just the
  // first refused batch's status text.
  r.batches = {{100, 1, "0", "发送成功"}, {100, 1, "-20", "余额不足"}, {50, 30, "-2", "网络异常"}};
  auto p = RefusedRequestsPrompt(r, true);
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(p->title, "提示信息...");
  EXPECT_EQ(p->icon, BoxIcon::Warning);
  EXPECT_EQ(p->text, "本次有150个号码的定时短信未能提交到服务器：\n\n余额不足\n\n失败的号码已记入发送记录。");
  EXPECT_EQ(RefusedRequestsPrompt(r, false)->text.rfind("本次有150个号码的短信发送失败：", 0), 0u);
  // With only the accepted batch left, there is nothing to report and no prompt.
  r.batches.resize(1);
  EXPECT_FALSE(RefusedRequestsPrompt(r, true).has_value());
}

TEST(SendingPrompts, TimedSubmittedNotice) {
  SendPrompt p = TimedSubmittedPrompt();
  EXPECT_EQ(p.title, "提示信息...");
  EXPECT_EQ(p.icon, BoxIcon::Information);
  EXPECT_EQ(p.text, "这条定时短信已经提交到服务器，\n\n服务器将于指定时间完成短信发送任务！");
  // The stamp truncates the seconds rather than rounding: 14:07:59 becomes 1407.
  EXPECT_EQ(TimedSendStamp(FromLocal(2009, 3, 5, 14, 7, 59)), "200903051407");
  EXPECT_EQ(TimedSendStamp(FromLocal(2300, 1, 1, 9, 0)), "230001010900");
}

} // namespace
} // namespace smevo
