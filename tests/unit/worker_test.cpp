/*
 * Tests the polling worker, its real clock, the outage back-off and the worker group, all driven
 * from the test thread. A Journal collects events from worker callbacks, the fake clock and the
 * poll bodies under one mutex. Its WaitFor blocks the test until an event has been seen enough
 * times, so assertions run only once the worker thread has reached a known point. InstantClock
 * records each requested sleep and returns at once, so interval sequences can be checked without
 * real waiting. BlockUntilStop holds a poll open until destruction asks for a stop, which fixes
 * how many polls a test sees.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/datetime.h"
#include "app/daylog.h"
#include "app/error.h"
#include "app/globals.h"
#include "services/timed_worker.h"
#include "services/worker.h"
#include "store/database.h"
#include "store/dictionary.h"
#include "store/messages.h"
#include "store/schema.h"
#include "store_fixture.h"
#include "test_support.h"

namespace smevo {
namespace {

using std::chrono::milliseconds;

// What the worker did, in order, with a wait for a condition on it. The wait
// has a generous limit only so that a broken worker fails instead of hanging.
class Journal {
public:
  // The lock is released before notify_all so that woken waiters can take the mutex at once. Each
  // waiter rechecks its predicate under the lock, so an event added between waits is never missed.
  void Add(std::string event) {
    {
      std::lock_guard lock(mutex_);
      events_.push_back(std::move(event));
    }
    changed_.notify_all();
  }
  // Returns a copy, so the caller can inspect it while worker threads keep appending.
  std::vector<std::string> Events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // Used to assert exact repetition counts, such as a single "polling" state or a single logged
  // error.
  int Count(const std::string& event) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count(events_.begin(), events_.end(), event));
  }
  // True once event appears at least times times, and false only if 30 seconds pass first. Each
  // wake recounts the whole list, so WaitFor("paused", 2) needs two "paused" entries, not two
  // notifications.
  bool WaitFor(const std::string& event, int times = 1) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30),
                             [&] { return std::count(events_.begin(), events_.end(), event) >= times; });
  }

private:
  // Mutable so that the const readers Events and Count can lock it.
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> events_;
};

// Sleeps without waiting: notes the requested time and returns at once
// (false when the stop has been requested).
class InstantClock : public WorkerClock {
public:
  explicit InstantClock(Journal& journal) : journal_(journal) {}
  // Records an entry such as "sleep 60000" for a one-minute interval, so tests can check the
  // requested durations. The result tells the worker whether to go on.
  bool SleepFor(milliseconds duration, std::stop_token stop) override {
    journal_.Add("sleep " + std::to_string(duration.count()));
    return !stop.stop_requested();
  }

private:
  Journal& journal_;
};

// Blocks the calling poll until the worker is asked to stop.
void BlockUntilStop(const WorkerContext& context) {
  // The predicate is always false, so only the stop token ends the wait; the local mutex is never
  // shared with anyone.
  std::mutex mutex;
  std::condition_variable_any never;
  std::unique_lock lock(mutex);
  never.wait(lock, context.StopToken(), [] { return false; });
}

// Produces the exact strings the tests compare journals against; "?" covers a value outside the
// switch.
const char* StateName(WorkerState state) {
  switch (state) {
  case WorkerState::Paused: return "paused";
  case WorkerState::Sleeping: return "sleeping";
  case WorkerState::Polling: return "polling";
  case WorkerState::Finished: return "finished";
  }
  return "?";
}

// The lambdas capture the journal by reference, so the journal must outlive any worker holding
// these callbacks.
WorkerCallbacks JournalCallbacks(Journal& journal) {
  WorkerCallbacks callbacks;
  callbacks.stateChanged = [&journal](WorkerState state) { journal.Add(StateName(state)); };
  callbacks.logged = [&journal](int code, const std::string& text) {
    journal.Add("log " + std::to_string(code) + " " + text);
  };
  callbacks.finished = [&journal] { journal.Add("done"); };
  return callbacks;
}

class WorkerTest : public ::testing::Test {
protected:
  // Restores the default time source after tests, such as the connection-failure test, that fix
  // the clock.
  void TearDown() override { SetClock({}); }

  test::TempHome home_;
  Journal journal_;
  // Declared after journal_, so member order builds the journal before the clock that refers to
  // it.
  InstantClock clock_{journal_};
};

TEST_F(WorkerTest, RealSleepEndsAtOnceOnAStopRequest) {
  std::stop_source source;
  std::atomic<bool> slept{true};
  // slept starts true, so the later expectation passes only if SleepFor actually returned false.
  std::thread sleeper([&] { slept = RealWorkerClock().SleepFor(std::chrono::hours(1), source.get_token()); });
  source.request_stop(); // before or during the hour: either way it returns
  sleeper.join();
  EXPECT_FALSE(slept);

  std::stop_source none;
  // With no stop requested, a zero-length sleep reports that the caller should continue.
  EXPECT_TRUE(RealWorkerClock().SleepFor(milliseconds(0), none.get_token()));
  EXPECT_FALSE(RealWorkerClock().SleepFor(std::chrono::hours(1), source.get_token())); // already stopped
}

TEST_F(WorkerTest, StopDuringAnHourLongSleepEndsTheWorker) {
  PollingWorkerOptions options;
  options.interval = [] { return std::chrono::hours(1); };
  options.openStore = false;
  options.startPaused = false;
  options.callbacks = JournalCallbacks(journal_);
  // No clock option is set here, unlike the other worker tests, so the hour-long sleep is a real
  // wait.
  auto worker = std::make_unique<PollingWorker>(options, [](WorkerContext&) {});
  ASSERT_TRUE(journal_.WaitFor("sleeping"));
  // If the stop did not cut the sleep short, this reset would block for the full hour.
  worker.reset(); // requests the stop and joins: returns only if the sleep woke
  EXPECT_EQ(journal_.Events().back(), "done");
  // Exactly one polling state: the worker polled once, went to sleep, and was stopped during that
  // sleep.
  EXPECT_EQ(journal_.Count("polling"), 1);
}

TEST_F(WorkerTest, PollsAndSleepsInTheConfiguredOrderReadingTheIntervalEachTime) {
  // Each order gets its own journal and clock, so the expected sequences do not mix.
  for (bool pollFirst : {true, false}) {
    SCOPED_TRACE(pollFirst ? "poll first" : "sleep first");
    Journal journal;
    InstantClock clock(journal);
    int reads = 0; // read on the worker's thread only
    PollingWorkerOptions options;
    options.pollFirst = pollFirst;
    // Each read returns a longer interval (1000, 2000, … ms). The sleep entries therefore show
    // that the interval is read afresh before every sleep.
    options.interval = [&reads] { return milliseconds(1000 * ++reads); };
    options.openStore = false;
    options.startPaused = false;
    options.clock = &clock;
    int polls = 0;
    {
      PollingWorker worker(options, [&](WorkerContext& context) {
        journal.Add("poll");
        // The second poll blocks until the stop, so the sequence ends there when the worker is
        // destroyed at the end of the block.
        if (++polls == 2) BlockUntilStop(context);
      });
      ASSERT_TRUE(journal.WaitFor("poll", 2));
    }
    // Poll first gives poll, the first read's 1000 ms sleep, then the blocked poll. Sleep first
    // reads twice: 1000 before the first poll and 2000 before the second.
    const std::vector<std::string> expected =
        pollFirst ? std::vector<std::string>{"poll", "sleep 1000", "poll"}
                  : std::vector<std::string>{"sleep 1000", "poll", "sleep 2000", "poll"};
    EXPECT_EQ(journal.Events(), expected);
  }
}

TEST_F(WorkerTest, PauseTakesEffectOnlyBetweenPolls) {
  PollingWorkerOptions options;
  options.interval = [] { return milliseconds(60000); };
  options.openStore = false;
  options.clock = &clock_;
  options.callbacks = JournalCallbacks(journal_);
  std::mutex gateMutex;
  std::condition_variable gate;
  bool release = false;
  int polls = 0;
  PollingWorker worker(options, [&](WorkerContext& context) {
    if (++polls == 1) {
      journal_.Add("poll 1 begins");
      std::unique_lock lock(gateMutex);
      // Holds the first poll open until the test releases it, so the Pause below lands in the
      // middle of a poll.
      gate.wait(lock, [&] { return release; });
      journal_.Add("poll 1 ends");
    } else {
      journal_.Add("poll " + std::to_string(polls));
      BlockUntilStop(context);
    }
  });

  // Created paused: parked before its first poll.
  ASSERT_TRUE(journal_.WaitFor("paused"));
  EXPECT_TRUE(worker.IsPaused());
  EXPECT_EQ(worker.Polls(), 0);

  worker.Resume();
  ASSERT_TRUE(journal_.WaitFor("poll 1 begins"));
  // The pause is recorded now but honoured only after the running poll and the following sleep.
  worker.Pause(); // during the poll: it runs to its end
  {
    std::lock_guard lock(gateMutex);
    release = true;
  }
  gate.notify_all();
  // The second "paused" shows the worker parked again, which makes the exact event list below
  // final.
  ASSERT_TRUE(journal_.WaitFor("paused", 2));
  // Parked again after the sleep, the poll complete, no second poll begun.
  EXPECT_EQ(journal_.Events(), (std::vector<std::string>{"paused", "polling", "poll 1 begins", "poll 1 ends",
                                                         "sleeping", "sleep 60000", "paused"}));
  EXPECT_EQ(worker.Polls(), 1);

  worker.Resume();
  ASSERT_TRUE(journal_.WaitFor("poll 2"));
  EXPECT_EQ(worker.Polls(), 2);
  // The second poll is blocked inside BlockUntilStop, so the worker still reports Polling.
  EXPECT_EQ(worker.State(), WorkerState::Polling);
}

TEST_F(WorkerTest, StopWhilePausedEndsTheWorkerWithoutAPoll) {
  PollingWorkerOptions options;
  // No store error appears, because the store would only be opened after a resume.
  options.openStore = true; // never opened: the worker was never resumed
  options.clock = &clock_;
  options.callbacks = JournalCallbacks(journal_);
  {
    PollingWorker worker(options, [&](WorkerContext&) { journal_.Add("poll"); });
    ASSERT_TRUE(journal_.WaitFor("paused"));
  }
  // Stopping a paused worker goes straight to finished, with no poll, sleep or log in between.
  EXPECT_EQ(journal_.Events(), (std::vector<std::string>{"paused", "finished", "done"}));
}

TEST_F(WorkerTest, FailedConnectionIsLoggedWithCodeOneAndEndsTheWorker) {
  // A fixed time makes the day log's file name and its time prefix predictable.
  SetClock([] { return FromLocal(2031, 3, 5, 12, 0, 0); });
  // A regular file where a directory is expected makes opening the database under it fail.
  home_.WriteFile("blocker", "a file, not a directory");
  ConnectionString = home_.Dir() + "blocker/MESSENGER.DB";
  PollingWorkerOptions options;
  options.clock = &clock_;
  options.startPaused = false;
  options.callbacks = JournalCallbacks(journal_);
  PollingWorker worker(options, [&](WorkerContext&) { journal_.Add("poll"); });
  ASSERT_TRUE(journal_.WaitFor("done"));

  const std::vector<std::string> events = journal_.Events();
  ASSERT_EQ(events.size(), 3u);
  // rfind with position 0 tests for a prefix: code 1 and the error type are checked, and the rest
  // of the message is left open.
  EXPECT_EQ(events[0].rfind("log 1 连接数据库错误：DatabaseError", 0), 0u) << events[0];
  EXPECT_EQ(events[1], "finished");
  EXPECT_EQ(worker.Polls(), 0);
  // The day log (GBK): code 1, the time, "连接数据库错误：" and the type name.
  const std::string log = test::ReadFileBytes(DayLogPath(2031, 3, 5));
  // The first 13 bytes are the code "1" followed by the fixed clock's time, 12:00:00:000.
  EXPECT_EQ(log.substr(0, 13), "112:00:00:000");
  EXPECT_NE(log.find("\xC1\xAC\xBD\xD3\xCA\xFD\xBE\xDD\xBF\xE2\xB4\xED\xCE\xF3\xA3\xBA"
                     "DatabaseError"),
            std::string::npos);
}

TEST_F(WorkerTest, PollWorksOnItsOwnConnectionAndAnEscapedErrorEndsTheWorker) {
  // A separate connection opened by the test, used to see the worker's write after it ends.
  auto mine = OpenStore();
  PollingWorkerOptions options;
  options.clock = &clock_;
  options.startPaused = false;
  options.callbacks = JournalCallbacks(journal_);
  std::thread::id pollThread;
  PollingWorker worker(options, [&](WorkerContext& context) {
    pollThread = std::this_thread::get_id();
    InsertDictionaryEntry(context.Store(), {"99", 1, "worker"});
    throw DatabaseError("boom");
  });
  ASSERT_TRUE(journal_.WaitFor("done"));
  // Joining before reading pollThread orders the worker thread's write ahead of the read.
  worker.Join();

  EXPECT_NE(pollThread, std::this_thread::get_id());
  auto written = FindDictionaryEntry(*mine, "99", 1);
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(written->ZDMC, "worker");
  // An exception escaping the poll is logged with code 0, its type and its message, exactly once.
  EXPECT_EQ(journal_.Count("log 0 发生错误：DatabaseError：boom"), 1);
  EXPECT_EQ(worker.Polls(), 1);
  // Resume after the end leaves the state at Finished.
  worker.Resume(); // an ended worker stays ended
  EXPECT_EQ(worker.State(), WorkerState::Finished);
}

TEST_F(WorkerTest, AnOutageIsLoggedOnceEachWayAndItsPauseGrowsToAMinute) {
  std::vector<std::string> logged, reported;
  WorkerCallbacks callbacks;
  callbacks.logged = [&](int, const std::string& text) { logged.push_back(text); };
  callbacks.outage = [&](bool down, const std::string& text) {
    reported.push_back((down ? "down " : "up ") + text);
  };
  Outage outage;
  // Recovering while not down produces nothing; the final vectors confirm that no "not down" entry
  // appears.
  outage.Recovered(callbacks, "not down"); // nothing to end
  std::vector<long long> pauses;
  for (int i = 0; i < 9; ++i) {
    outage.Failed(callbacks, "gone");
    EXPECT_TRUE(outage.Down());
    pauses.push_back(outage.Pause().count());
  }
  // The pause doubles from 1000 ms and is capped at 60000: the step after 32000 would be 64000 and
  // becomes 60000.
  EXPECT_EQ(pauses, (std::vector<long long>{1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000}));
  outage.Recovered(callbacks, "back");
  // A repeated recovery adds nothing, so logged holds a single "back".
  outage.Recovered(callbacks, "back");
  EXPECT_FALSE(outage.Down());
  outage.Failed(callbacks, "gone again");
  EXPECT_EQ(outage.Pause().count(), 1000); // a new outage starts short again
  EXPECT_EQ(logged, (std::vector<std::string>{"gone", "back", "gone again"}));
  EXPECT_EQ(reported, (std::vector<std::string>{"down gone", "up back", "down gone again"}));
}

TEST_F(WorkerTest, GroupJoinsEveryWorkerBeforeItGoes) {
  auto db = OpenStore();
  std::vector<std::string> guids;
  // Seeds three timed messages due now, each with its own identifier.
  for (int i = 0; i < 3; ++i)
    guids.push_back(test::SeedTimedMessage(*db, "timed " + std::to_string(i), "13800000000", Now(),
                                           "{TIMED-" + std::to_string(i) + "}"));

  std::atomic<int> stopped{0};
  {
    WorkerGroup group;
    // Each timed worker takes its message's identifier; the two remaining arguments are empty
    // strings.
    for (const std::string& guid : guids)
      TimedMessageWorker::Start(group, guid, "", "");
    // Workers that would run until told to stop.
    for (int i = 0; i < 2; ++i)
      group.Start([&stopped](std::stop_token stop) {
        std::mutex mutex;
        std::condition_variable_any never;
        std::unique_lock lock(mutex);
        // Only the group's stop request can end this wait.
        never.wait(lock, stop, [] { return false; });
        ++stopped;
      });
    // At least the two blocking workers are still running; the timed workers may already have
    // ended.
    EXPECT_GE(group.Running(), 2);
  } // the group stops and joins them all here
  // Destroying the group requested the stop and joined, so both blocking workers counted
  // themselves first.
  EXPECT_EQ(stopped, 2);
  for (const std::string& guid : guids) {
    auto row = FindMessage(*db, guid);
    ASSERT_TRUE(row.has_value());
    // FSBZ reads 0 for every seeded message, showing that each timed worker finished before the
    // group's destruction returned.
    EXPECT_EQ(row->FSBZ, 0) << guid; // each timed worker finished its update
  }

  // Wait() joins what has been started; the group can be used again.
  WorkerGroup group;
  std::atomic<int> ran{0};
  for (int i = 0; i < 5; ++i)
    group.Start([&ran](std::stop_token) { ++ran; });
  // Wait returns only after all five have run, leaving nothing counted as running.
  group.Wait();
  EXPECT_EQ(ran, 5);
  EXPECT_EQ(group.Running(), 0);
  // The same group accepts new work after Wait.
  group.Start([&ran](std::stop_token) { ++ran; });
  group.Wait();
  EXPECT_EQ(ran, 6);
}

} // namespace
} // namespace smevo
