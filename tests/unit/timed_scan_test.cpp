/*
 * Exercises the timed scan against a temporary store with the clock pinned. Rows are seeded with a
 * flag, a type and a send time, RunTimedScan runs one tick, and each due row gets its own worker,
 * which drops that row's flag from 1 to 0. Tick pins the clock, runs the scan and joins the
 * workers before Flag reads the rows back, so every check sees finished work. Other tests cover
 * the clamped timer period, the shape of a due row, one worker run on its own, and the paths where
 * the store cannot be opened.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/datetime.h"
#include "app/daylog.h"
#include "app/globals.h"
#include "services/timed_scan.h"
#include "services/timed_worker.h"
#include "store/database.h"
#include "store/messages.h"
#include "store_fixture.h"
#include "test_support.h"

namespace smevo {
namespace {

using std::chrono::minutes;
using std::chrono::seconds;

class TimedScanTest : public ::testing::Test {
protected:
  // Each test starts from a five-minute period; a test may lower it, as the week-old row's test
  // does.
  void SetUp() override { TimedScanMinutes = 5; }
  // Clears the pinned clock so the next test does not inherit a fixed time.
  void TearDown() override { SetClock({}); }

  // A DXZX row for two numbers, FSSJ `when`; returns its GUID.
  std::string Insert(const std::string& name, int fsbz, int xxlx, TimePoint when) {
    const std::string guid = test::SeedMessage(db(), name, "13812345678;13912345678", 2, xxlx, fsbz, when);
    guids_[name] = guid;
    return guid;
  }
  std::int64_t Flag(const std::string& name) {
    const auto guid = guids_.find(name);
    // -1 marks a name that was never inserted, or a row that cannot be found, apart from both real
    // flag values 0 and 1.
    if (guid == guids_.end()) return -1;
    const std::optional<MessageRow> row = FindMessage(db(), guid->second);
    return row ? row->FSBZ : -1;
  }
  // Runs one tick of the timer at `when` and waits for its workers.
  TimedScanResult Tick(TimePoint when) {
    SetClock([when] { return when; });
    TimedScanResult r = RunTimedScan();
    // Workers run on other threads, so reading flags before this wait would race with their
    // updates.
    EXPECT_TRUE(r.workers->WaitFor(std::chrono::seconds(30)));
    EXPECT_FALSE(r.error) << *r.error;
    return r;
  }

  Database& db() { return store_.Db(); }
  test::TempHome& home() { return store_.Home(); }

  test::StoreFixture store_;
  std::map<std::string, std::string> guids_; // by content
  const TimePoint tick_ = FromLocal(2031, 3, 5, 12, 0, 0);
};

TEST_F(TimedScanTest, EveryWaitingRowWhoseMinuteHasComeIsMarked) {
  const std::string at3 = Insert("3 minutes before", 1, 1, tick_ - minutes(3));
  const std::string atTick = Insert("at the tick", 1, 1, tick_);
  Insert("5 minutes before", 1, 1, tick_ - minutes(5));
  Insert("7 minutes before", 1, 1, tick_ - minutes(7));
  // One second past the tick is not yet due; it is the single row that the tick five minutes later
  // picks up.
  Insert("after the tick", 1, 1, tick_ + seconds(1));
  // Type 0 is not taken by the scan, and a row whose flag is already 0 starts no worker, so only 4
  // of the 7 rows are due.
  Insert("immediate", 1, 0, tick_ - minutes(1));
  Insert("already done", 0, 1, tick_ - minutes(2));

  TimedScanResult r = Tick(tick_);
  EXPECT_EQ(r.started.size(), 4u); // one worker per due row
  EXPECT_NE(std::find(r.started.begin(), r.started.end(), at3), r.started.end());
  EXPECT_NE(std::find(r.started.begin(), r.started.end(), atTick), r.started.end());

  // Rows older than one scan period are due too: their minute may have
  // passed while the program was closed.
  const std::map<std::string, std::int64_t> expected{
      {"3 minutes before", 0}, {"at the tick", 0}, {"5 minutes before", 0}, {"7 minutes before", 0},
      {"after the tick", 1},   {"immediate", 1},   {"already done", 0}};
  for (const auto& [name, flag] : expected)
    EXPECT_EQ(Flag(name), flag) << name;

  // The next tick picks up the row after the first one and nothing twice.
  TimedScanResult next = Tick(tick_ + minutes(5));
  EXPECT_EQ(next.started.size(), 1u);
  EXPECT_EQ(Flag("after the tick"), 0);
  EXPECT_EQ(Flag("immediate"), 1);
}

TEST_F(TimedScanTest, AMessageDueWhileNoScanRanIsMarkedByTheNextOne) {
  Insert("due last week", 1, 1, tick_ - std::chrono::hours(24 * 7));
  // With a one-minute period the week-old row is still taken, and the tick one minute later finds
  // nothing left to start.
  TimedScanMinutes = 1;
  EXPECT_EQ(Tick(tick_).started.size(), 1u);
  EXPECT_EQ(Flag("due last week"), 0);
  EXPECT_TRUE(Tick(tick_ + minutes(1)).started.empty());
}

TEST(TimedScanPeriod, ClampedToWhatTheTimerCarries) {
  // 35791 minutes is 2147460000 ms, the largest whole minute that fits a signed 32-bit count.
  // 35792 would be 2147520000, past 2147483647, so it and larger inputs clamp to that value, while
  // 0 and negatives rise to one minute.
  struct Case {
    int minutes, ms;
  } cases[] = {{1, 60000},
               {5, 300000},
               {0, 60000},
               {-3, 60000},
               {35791, 2147460000},
               {35792, 2147460000},
               {2147483647, 2147460000}};
  for (const auto& c : cases)
    EXPECT_EQ(TimedScanIntervalMs(c.minutes), c.ms) << c.minutes;
}

TEST_F(TimedScanTest, DueRowsCarryContentAndOneNumberPerLine) {
  Insert("内容", 1, 1, tick_ - minutes(1));
  auto rows = FindDueTimedMessages(db(), tick_);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].content, "内容");
  // The seeded numbers are joined by ';' in the row but come back one per line, separated by CRLF.
  EXPECT_EQ(rows[0].numbers, "13812345678\r\n13912345678");
  EXPECT_EQ(rows[0].guid.front(), '{');
}

TEST_F(TimedScanTest, WorkerUpdatesOnlyItsOwnRow) {
  const std::string a = Insert("a", 1, 1, tick_);
  Insert("b", 1, 1, tick_);
  // The worker is given only a GUID; the other row inserted for the same time must keep flag 1.
  EXPECT_EQ(TimedMessageWorker(a, "", "").Execute(), TimedMessageWorker::Outcome::Updated);
  EXPECT_EQ(Flag("a"), 0);
  EXPECT_EQ(Flag("b"), 1);
  // A GUID that is no row's (or an attempt to widen the statement) changes nothing.
  EXPECT_EQ(TimedMessageWorker("{X} OR 1=1", "", "").Execute(), TimedMessageWorker::Outcome::NoSuchRow);
  EXPECT_EQ(Flag("b"), 1);
}

TEST_F(TimedScanTest, WorkerLogsAFailedConnectionWithCodeOne) {
  SetClock([this] { return tick_; });
  home().WriteFile("blocker", "a file, not a directory");
  // The path runs through a regular file, so opening the store fails and the worker reports
  // ConnectionFailed instead of throwing.
  ConnectionString = home().Dir() + "blocker/MESSENGER.DB";
  EXPECT_EQ(TimedMessageWorker("{A}", "", "").Execute(), TimedMessageWorker::Outcome::ConnectionFailed);
  const std::string log = test::ReadFileBytes(DayLogPath(2031, 3, 5));
  ASSERT_FALSE(log.empty());
  // The line starts with code 1 and then the pinned time 12:00:00 with 000 ms, the same code,
  // clock and text layout the day log tests check.
  EXPECT_EQ(log.substr(0, 13), "112:00:00:000");
  // The day log is GBK: "连接数据库错误：" followed by the type name.
  EXPECT_NE(log.find("\xC1\xAC\xBD\xD3\xCA\xFD\xBE\xDD\xBF\xE2\xB4\xED\xCE\xF3\xA3\xBA"
                     "DatabaseError"),
            std::string::npos);
}

TEST_F(TimedScanTest, ScanStartsItsWorkersIntoTheCallersGroup) {
  Insert("due", 1, 1, tick_ - minutes(1));
  SetClock([this] { return tick_; });
  auto owner = std::make_shared<WorkerGroup>();
  TimedScanResult r = RunTimedScan(owner);
  // The result holds the caller's own group, so the caller can wait on workers that the scan
  // started.
  EXPECT_EQ(r.workers, owner);
  EXPECT_EQ(r.started.size(), 1u);
  owner->Wait(); // the owner joins them, not the result
  EXPECT_EQ(owner->Running(), 0);
  EXPECT_EQ(Flag("due"), 0);
}

TEST_F(TimedScanTest, FailedScanStartsNothingAndDoesNotThrow) {
  home().WriteFile("blocker", "a file, not a directory");
  ConnectionString = home().Dir() + "blocker/MESSENGER.DB";
  TimedScanResult r = RunTimedScan();
  EXPECT_TRUE(r.started.empty());
  // With no store the scan reports an error instead of throwing, and Wait on a result that started
  // no workers still returns.
  EXPECT_TRUE(r.error);
  r.Wait();
}

} // namespace
} // namespace smevo
