// The send routine against the gateway stand-in on loopback: real requests,
// real store, the same path the compose window and the command-line client take.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/datetime.h"
#include "app/globals.h"
#include "gateway_sim.h"
#include "sending/send_checks.h"
#include "sending/send_messages.h"
#include "services/session.h"
#include "services/timed_scan.h"
#include "store/database.h"
#include "store/messages.h"
#include "store/schema.h"
#include "store_fixture.h"
#include "store_queries.h"

namespace smevo {
namespace {

using test::Count;

// Builds count distinct numbers from 13800000000 upward, putting a full-width comma after even
// indexes and a newline after odd ones, so the number box mixes both separators; for 3 it gives
// "13800000000，13800000001\n13800000002，", with a trailing separator.
std::string NumberBoxText(int count) {
  std::string box;
  for (int i = 0; i < count; ++i)
    box += std::to_string(13800000000LL + i) + (i % 2 ? "\n" : "，");
  return box;
}

class SendSimTest : public ::testing::Test {
protected:
  void LogIn(test::SimAccount account) {
    sim_.CreateAccount(account);
    sim_.PointSettingsAt();
    TSendAuthUserRsp rsp = LoginAndApply(account.user, account.password, false);
    ASSERT_EQ(rsp.StatusCode, "0") << rsp.StatusText;
    db_ = OpenStore();
  }
  // Runs the send button's checks answering every question with OK, then sends.
  SendResult Send(const std::string& box, const std::string& text, bool timed = false, TimePoint when = {}) {
    SendPreparation prep = PrepareSend(SendRequest::FromAccount(box, text, timed, when));
    EXPECT_TRUE(WalkPrompts(prep, [](const SendPrompt&) { return true; }).proceed);
    SendHooks hooks;
    // Recording instead of sleeping keeps the retry test fast and lets it count the waits between
    // attempts.
    hooks.sleep = [this](std::chrono::milliseconds d) { sleeps_.push_back(d); };
    return SendMessages(*db_, prep.Job(), hooks);
  }

  test::TempHome home_;
  test::GatewaySim sim_;
  std::unique_ptr<Database> db_;
  std::vector<std::chrono::milliseconds> sleeps_;
};

// With batches of 100, as the expected sizes show, 250 numbers split into 100, 100 and 50, all
// carrying one message GUID.
TEST_F(SendSimTest, TwoHundredFiftyRecipientsGoOutInThreeRequests) {
  test::SimAccount account;
  account.balance = 10000;
  account.separator = ",";
  LogIn(account);

  SendResult r = Send(NumberBoxText(250), "会议改到下午三点");
  auto sent = sim_.Sent()["messages"];
  ASSERT_EQ(sent.size(), 3u);
  const std::vector<std::size_t> sizes{100, 100, 50};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(sent[i]["kind"], "sms");
    EXPECT_EQ(sent[i]["numbers"].size(), sizes[i]); // split at the account's separator
    EXPECT_EQ(sent[i]["identify"], r.messageGuid);
    EXPECT_EQ(sent[i]["content"], "会议改到下午三点");
  }
  // The third batch starts at index 200, so its first number is 13800000000 + 200.
  EXPECT_EQ(sent[2]["numbers"][0], "13800000200");
  EXPECT_EQ(Count(*db_, "FSZT", "CGBZ=0 AND XXLX=0"), 250);
  EXPECT_EQ(Count(*db_, "DXZX", "FSSL=250 AND FSBZ=0 AND XXLX=0"), 1);
  EXPECT_EQ(Count(*db_, "DXZX"), 1);
  // 10000 − 250 = 9750.
  EXPECT_EQ(Balance.Get(), "9750"); // each reply refreshed the balance
  EXPECT_TRUE(sleeps_.empty());
}

TEST_F(SendSimTest, ExactlyOneHundredRecipientsIsOneRequest) {
  LogIn({});
  Send(NumberBoxText(100), "通知");
  EXPECT_EQ(sim_.Sent()["messages"].size(), 1u);
}

// Every send request is dropped, so each batch uses up all its attempts.
TEST_F(SendSimTest, DeadGatewayGetsThirtyAttemptsPerBatch) {
  LogIn({});
  sim_.Inject("drop", 1000);
  SendResult r = Send(NumberBoxText(120), "通知");
  int sendRequests = 0;
  const auto requests = sim_.Requests();
  for (const auto& req : requests["requests"])
    if (req["soap_action"].get<std::string>().find("SendSMSReq") != std::string::npos) ++sendRequests;
  EXPECT_EQ(sendRequests, 60); // two batches, 30 attempts each
  // 29 waits per batch, because there is none after a batch's last attempt: 2 × 29 = 58.
  EXPECT_EQ(sleeps_.size(), 58u);
  EXPECT_EQ(r.failedBatches, 2);
  EXPECT_EQ(r.batches[0].statusCode, "-2");
  EXPECT_EQ(Count(*db_, "FSZT", "CGBZ=2"), 120);
  std::set<std::string> texts;
  // All 120 status rows carry one result text, the one the first batch reported.
  for (const test::StatusRow& row : test::SearchStatusRows(*db_))
    texts.insert(row.FSJG);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(*texts.begin(), r.batches[0].statusText);
  EXPECT_FALSE(texts.begin()->empty());
  EXPECT_EQ(Count(*db_, "DXZX", "FSBZ=0 AND FSSL=120"), 1);
}

// A balance of 150 covers the first batch of 100 but not the second, so the batches end
// differently.
TEST_F(SendSimTest, RefusedBatchIsRecordedAsFailedAndTheNextGoesOn) {
  test::SimAccount account;
  account.balance = 150; // enough for the first batch only
  LogIn(account);
  SendPreparation prep = PrepareSend(SendRequest::FromAccount(NumberBoxText(200), "通知"));
  ASSERT_TRUE(prep.Refused()); // the button refuses: 150 < 200
  EXPECT_EQ(prep.Refusal()->text,
            "您的账户余额不足，请充值! 当前你的短信余额为：150条，此次短信发送需扣费200条。");

  // Sent anyway (as after a stale balance), the gateway remains the judge.
  SendResult r = SendMessages(*db_, prep.Job());
  // The job still splits 200 numbers into two batches, and a refused first batch does not stop the
  // second from being tried.
  ASSERT_EQ(r.batches.size(), 2u);
  EXPECT_EQ(r.batches[0].statusCode, "0");
  EXPECT_NE(r.batches[1].statusCode, "0");
  EXPECT_EQ(Count(*db_, "FSZT", "CGBZ=0"), 100);
  EXPECT_EQ(Count(*db_, "FSZT", "CGBZ=2"), 100);
}

TEST_F(SendSimTest, TimedSendIsSubmittedRecordedAndLaterMarkedByTheScan) {
  LogIn({});
  const TimePoint when = FromLocal(2031, 6, 1, 8, 30, 0);
  SendResult r = Send(NumberBoxText(3), "明早八点半开会", true, when);
  EXPECT_FALSE(RecordErrorPrompt(r, true));

  auto timed = sim_.Timed()["timed"];
  ASSERT_EQ(timed.size(), 1u);
  EXPECT_EQ(timed[0]["identify"], r.messageGuid);
  // The send time reaches the gateway as year, month, day, hour and minute run together.
  EXPECT_EQ(timed[0]["send_time"], "203106010830");
  EXPECT_EQ(timed[0]["numbers"].size(), 3u);
  EXPECT_EQ(Count(*db_, "FSZT", "XXLX=1 AND CGBZ=0"), 3);
  auto rows = test::SearchMessages(*db_);
  ASSERT_EQ(rows.size(), 1u);
  // Local rows say the message waits for its moment, and FSJG holds the GUID sent to the gateway.
  EXPECT_EQ(rows[0].FSBZ, kSendTimedWaiting);
  EXPECT_EQ(rows[0].XXLX, kMsgTimed);
  EXPECT_EQ(rows[0].FSSJ, "2031-06-01 08:30:00");
  EXPECT_EQ(rows[0].FSJG, r.messageGuid);
  const std::string rowGuid = rows[0].GUID;

  // Two minutes after its moment the timer's scan marks it as sent.
  TimedScanMinutes = 5;
  // The clock is set two minutes past the moment so that the scan, running with a five-minute
  // window, finds the row due.
  SetClock([when] { return when + std::chrono::minutes(2); });
  TimedScanResult scan = RunTimedScan();
  scan.Wait();
  // Restoring the real clock before the checks keeps the altered clock from reaching later tests.
  SetClock({});
  EXPECT_EQ(scan.started, std::vector<std::string>{rowGuid});
  EXPECT_EQ(FindMessage(*db_, rowGuid)->FSBZ, kSendSubmitted);
}

TEST_F(SendSimTest, InboxReplyIsMarkedOnceByAnImmediateSend) {
  LogIn({});
  const std::string guid =
      test::SeedInboxMessage(*db_, "13800000000", "几点开会？", FromLocal(2031, 1, 1, 10, 0, 0));

  SendPreparation prep = PrepareSend(SendRequest::FromAccount("13800000000", "三点"));
  // Passing the inbox GUID to the job links the send to that received message, which is then
  // marked as replied with a reply time.
  SendResult r = SendMessages(*db_, prep.Job(guid));
  EXPECT_TRUE(r.replyConsumed);
  EXPECT_EQ(Count(*db_, "JSDX", "HFBZ=1 AND HFSJ IS NOT NULL"), 1);
}

} // namespace
} // namespace smevo
