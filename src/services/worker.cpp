/*
 * Implements the worker base: logging that never throws, a sleep that a stop wakes, the outage
 * backoff, PollingWorker's loop and WorkerGroup's thread bookkeeping. PollingWorker shares
 * paused_, state_ and polls_ between its thread and callers under one mutex, and calls callbacks
 * outside it. WorkerGroup threads set their entry's done flag under the group's mutex, and Reap
 * joins the finished threads after releasing it.
 */
#include "services/worker.h"

#include <pthread.h>
#include <sched.h>

#include "app/daylog.h"
#include "app/error.h"
#include "app/globals.h"
#include "store/database.h"
#include "store/schema.h"

namespace smevo {
namespace {

// Longer sleeps are cut to this (a year): the deadline must stay representable.
constexpr std::chrono::milliseconds kLongestSleep = std::chrono::hours(24 * 366);

class SteadyWorkerClock final : public WorkerClock {
public:
  // The local mutex only gives wait_for something to block on; the predicate is always false, so
  // only the stop or the timeout ends the wait. Stopping is checked afterwards, so a stop that
  // comes just as the time runs out still returns false. A zero or negative duration returns at
  // once.
  bool SleepFor(std::chrono::milliseconds duration, std::stop_token stop) override {
    if (duration > std::chrono::milliseconds::zero()) {
      std::mutex mutex;
      std::condition_variable_any wakeup;
      std::unique_lock lock(mutex);
      // Nothing but the stop request (or the time) ends the wait.
      wakeup.wait_for(lock, stop, std::min(duration, kLongestSleep), [] { return false; });
    }
    return !stop.stop_requested();
  }
};

// Callbacks belong to the caller; one that throws must not end the thread.
template <class F, class... Args> void Notify(const F& callback, Args&&... args) noexcept {
  if (!callback) return;
  try {
    callback(std::forward<Args>(args)...);
  } catch (...) {
  }
}

} // namespace

WorkerClock& RealWorkerClock() {
  static SteadyWorkerClock clock;
  return clock;
}

void WorkerLog(const WorkerCallbacks& callbacks, int code, const std::string& text) noexcept {
  try {
    WriteLog(code, text);
  } catch (...) {
    // The day log cannot be written: the callback is all that is left.
  }
  Notify(callbacks.logged, code, text);
}

void LogEscapedError(const WorkerCallbacks& callbacks, const std::exception& e) noexcept {
  try {
    // The outer try also covers building the message string, so the noexcept promise holds.
    WorkerLog(callbacks, 0, "发生错误：" + ErrorTypeName(e) + "：" + e.what());
  } catch (...) {
  }
}

std::unique_ptr<Database> OpenWorkerStore(const WorkerCallbacks& callbacks,
                                          const std::string& path) noexcept {
  try {
    return OpenStore(path.empty() ? ConnectionString.Get() : path);
  } catch (const std::exception& e) {
    try {
      WorkerLog(callbacks, 1, "连接数据库错误：" + ErrorTypeName(e) + e.what());
    } catch (...) {
    }
  } catch (...) {
    WorkerLog(callbacks, 1, "连接数据库错误：未知错误");
  }
  return nullptr;
}

void LowerToIdlePriority() noexcept {
  sched_param param{};
  // SCHED_IDLE takes only a static priority of 0.
  param.sched_priority = 0;
  (void)pthread_setschedparam(pthread_self(), SCHED_IDLE, &param);
}

// Only the first failure logs and notifies, setting the pause to 1 s; each later one doubles it:
// 1, 2, 4, 8, 16, 32, then 64 capped to 60.
void Outage::Failed(const WorkerCallbacks& callbacks, const std::string& text) {
  if (!down_) {
    down_ = true;
    pause_ = kFirstPause;
    WorkerLog(callbacks, 0, text);
    Notify(callbacks.outage, true, text);
    return;
  }
  pause_ = std::min<std::chrono::milliseconds>(pause_ * 2, kLongestPause);
}

// A no-op when not down, so it can be called after every good poll.
void Outage::Recovered(const WorkerCallbacks& callbacks, const std::string& text) {
  if (!down_) return;
  down_ = false;
  pause_ = std::chrono::milliseconds{0};
  WorkerLog(callbacks, 0, text);
  Notify(callbacks.outage, false, text);
}

Database& WorkerContext::Store() const {
  if (!store_) throw DatabaseError("this worker has no connection to the store");
  return *store_;
}

// ---------------------------------------------------------------- PollingWorker

PollingWorker::PollingWorker(PollingWorkerOptions options, Poll poll)
    : options_(std::move(options)), poll_(std::move(poll)),
      clock_(options_.clock ? *options_.clock : RealWorkerClock()), paused_(options_.startPaused),
      state_(options_.startPaused ? WorkerState::Paused : WorkerState::Sleeping) {
  // The thread starts in the body, after the initialiser list has set clock_ (from options_, which
  // is built first) and the state flags that Run reads.
  thread_ = std::jthread([this](std::stop_token stop) { Run(std::move(stop)); });
}

// Without the stop request, a paused or sleeping loop would never end and the join would hang.
PollingWorker::~PollingWorker() {
  RequestStop();
  Join();
}

// Ignored once Finished, so IsPaused keeps its last value; the notify comes after unlocking.
void PollingWorker::Resume() {
  {
    std::lock_guard lock(mutex_);
    if (state_ == WorkerState::Finished) return;
    paused_ = false;
  }
  resumed_.notify_all();
}

void PollingWorker::Pause() {
  std::lock_guard lock(mutex_);
  paused_ = true;
}

bool PollingWorker::IsPaused() const {
  std::lock_guard lock(mutex_);
  return paused_;
}

void PollingWorker::RequestStop() { thread_.request_stop(); }

void PollingWorker::Join() {
  if (thread_.joinable()) thread_.join();
}

WorkerState PollingWorker::State() const {
  std::lock_guard lock(mutex_);
  return state_;
}

std::int64_t PollingWorker::Polls() const {
  std::lock_guard lock(mutex_);
  return polls_;
}

// The callback runs outside the lock, so it may call State or IsPaused without deadlocking.
void PollingWorker::SetState(WorkerState state) {
  {
    std::lock_guard lock(mutex_);
    state_ = state;
  }
  Notify(options_.callbacks.stateChanged, state);
}

// When not paused, it returns without a state change. The stop-aware wait returns false when a
// stop ended it, and stop is checked again because a resume and a stop can arrive together.
bool PollingWorker::WaitWhilePaused(const std::stop_token& stop) {
  {
    std::lock_guard lock(mutex_);
    if (!paused_) return !stop.stop_requested();
  }
  SetState(WorkerState::Paused);
  std::unique_lock lock(mutex_);
  return resumed_.wait(lock, stop, [this] { return !paused_; }) && !stop.stop_requested();
}

// Each round sleeps (skipped first when pollFirst is set), waits out any pause, counts the poll
// and runs it. An escaped exception is logged and ends the loop. Finished and finished are
// reported last on every path, including a failed connection or a stop while paused.
void PollingWorker::Run(std::stop_token stop) {
  LowerToIdlePriority();
  std::unique_ptr<Database> store;
  // Created paused: nothing happens (not even the connection) before the
  // first resume.
  bool running = WaitWhilePaused(stop);
  if (running && options_.openStore) {
    store = OpenWorkerStore(options_.callbacks, options_.storePath);
    running = store != nullptr;
  }
  for (bool first = true; running && !stop.stop_requested(); first = false) {
    if (!first || !options_.pollFirst) {
      SetState(WorkerState::Sleeping);
      const std::chrono::milliseconds interval =
          options_.interval ? options_.interval() : std::chrono::milliseconds{};
      if (!clock_.SleepFor(interval, stop)) break;
    }
    // Paused during the last poll or the sleep: the next poll waits for the
    // resume.
    if (!WaitWhilePaused(stop)) break;
    {
      std::lock_guard lock(mutex_);
      ++polls_;
      state_ = WorkerState::Polling;
    }
    Notify(options_.callbacks.stateChanged, WorkerState::Polling);
    // When openStore is false the store is null, and Store() throws DatabaseError, ending the
    // loop.
    WorkerContext context(store.get(), stop, clock_, options_.callbacks);
    try {
      poll_(context);
    } catch (const std::exception& e) {
      LogEscapedError(options_.callbacks, e);
      running = false;
    } catch (...) {
      WorkerLog(options_.callbacks, 0, "发生错误：未知错误");
      running = false;
    }
  }
  store.reset(); // closed on the thread that opened it
  SetState(WorkerState::Finished);
  Notify(options_.callbacks.finished);
}

// ---------------------------------------------------------------- WorkerGroup

WorkerGroup::~WorkerGroup() {
  RequestStop();
  Wait();
}

void WorkerGroup::Start(Task task) {
  // Joins finished threads of earlier Starts, so the list does not grow without bound.
  Reap(); // a long-running owner keeps only the workers still running
  std::lock_guard lock(mutex_);
  // The entry exists before its thread, so the thread can capture its iterator; list iterators
  // survive other inserts and splices. If no thread can be made, the entry is erased and running_
  // is not counted.
  auto entry = workers_.emplace(workers_.end());
  try {
    // The new thread waits for the lock held here before it can report its end.
    entry->thread = std::jthread([this, entry, task = std::move(task)](std::stop_token stop) {
      LowerToIdlePriority();
      try {
        task(stop);
      } catch (...) {
        // A task reports its own failures; nothing may escape a thread.
      }
      {
        std::lock_guard done(mutex_);
        entry->done = true;
        --running_;
      }
      done_.notify_all();
    });
  } catch (...) {
    workers_.erase(entry);
    throw;
  }
  // Done under the lock the new thread needs before decrementing, so the decrement always follows
  // this increment.
  ++running_;
}

int WorkerGroup::Running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

void WorkerGroup::Wait() {
  {
    std::unique_lock lock(mutex_);
    // Joining waits for Reap, after the lock is released, because a finishing thread needs the
    // lock to set done.
    done_.wait(lock, [this] { return running_ == 0; });
  }
  Reap();
}

bool WorkerGroup::WaitFor(std::chrono::milliseconds timeout) {
  bool all;
  {
    std::unique_lock lock(mutex_);
    all = done_.wait_for(lock, timeout, [this] { return running_ == 0; });
  }
  Reap();
  return all;
}

void WorkerGroup::RequestStop() {
  std::lock_guard lock(mutex_);
  for (Entry& entry : workers_)
    if (!entry.done) entry.thread.request_stop();
}

void WorkerGroup::Reap() {
  std::list<Entry> finished;
  {
    std::lock_guard lock(mutex_);
    for (auto it = workers_.begin(); it != workers_.end();) {
      auto next = std::next(it);
      // Splicing moves nodes without invalidating the iterators that running threads hold; the
      // moved threads are joined when finished is destroyed after the lock is released.
      if (it->done) finished.splice(finished.end(), workers_, it);
      it = next;
    }
  }
  // Destroying them joins them; each has only its last instructions left.
}

} // namespace smevo
