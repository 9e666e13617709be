// The base of the background services: threads that own their database
// connection, run at idle priority, never touch a window and are always
// joined by whoever started them.
//
// - PollingWorker: a long-lived loop of polls and sleeps (receiving replies,
//   the enterprise SMS centre bridge). Created paused, resumed and paused
//   between polls, stopped and joined by its destructor; a stop request wakes
//   its sleep at once.
// - WorkerGroup: the owner of short-lived workers (one task each, such as the
//   timed-message workers). It joins every one of them before it goes away.
//
// Sleeping goes through a WorkerClock so that tests never wait for real time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

namespace smevo {

class Database;

// Sleeping between polls. The real clock waits on a condition variable that
// a stop request wakes; a test clock may return at once or be scripted.
class WorkerClock {
public:
  virtual ~WorkerClock() = default;
  // Waits for `duration` unless `stop` is requested first. True when the
  // whole time passed, false when the wait ended because of the stop.
  virtual bool SleepFor(std::chrono::milliseconds duration, std::stop_token stop) = 0;
};

// The clock of the running program (steady time).
WorkerClock& RealWorkerClock();

// What a worker reports. Each may be empty. They are called on the worker's
// thread and must not touch widgets: the desktop wraps them so that they run
// on the user-interface thread (ui/common/worker_posting.h).
enum class WorkerState {
  Paused,   // waiting to be resumed (created paused, or paused between polls)
  Sleeping, // between two polls
  Polling,  // a poll is running
  Finished, // the loop has ended (stop, failed connection or escaped error)
};
struct WorkerCallbacks {
  // A line the worker wrote to the day log (code 0: a failed poll, 1: a
  // failed database connection).
  std::function<void(int code, const std::string& text)> logged;
  std::function<void(WorkerState state)> stateChanged;
  // The worker's loop has ended; called once, last.
  std::function<void()> finished;
  // An outage began (true, with the day-log line) or ended (false): the
  // customer's database, the gateway or the store cannot be reached for now
  // and the worker keeps trying.
  std::function<void(bool down, const std::string& text)> outage;
};

// Writes one line to the day log and tells `callbacks.logged`; never throws
// (a worker has nowhere else to report to).
void WorkerLog(const WorkerCallbacks& callbacks, int code, const std::string& text) noexcept;
// "发生错误：" + type name + "：" + message, code 0.
void LogEscapedError(const WorkerCallbacks& callbacks, const std::exception& e) noexcept;

// Opens a connection of the calling thread to the store at `path`
// (ConnectionString when empty). A failure is logged with code 1 as
// "连接数据库错误：" + type name + message, and null is returned.
std::unique_ptr<Database> OpenWorkerStore(const WorkerCallbacks& callbacks,
                                          const std::string& path = {}) noexcept;

// Moves the calling thread to the idle scheduling class (SCHED_IDLE): it runs
// only when nothing else wants the processor. Failures are ignored.
void LowerToIdlePriority() noexcept;

// What a poll sees: its connection, the stop request and a sleep that the
// stop wakes (for pauses inside a poll, such as the retry of a busy gateway).
class WorkerContext {
public:
  WorkerContext(Database* store, std::stop_token stop, WorkerClock& clock, const WorkerCallbacks& callbacks)
      : store_(store), stop_(std::move(stop)), clock_(clock), callbacks_(callbacks) {}

  // The worker's own connection, opened on this thread. Throws DatabaseError
  // when the worker was made without one.
  Database& Store() const;
  bool HasStore() const { return store_ != nullptr; }
  const std::stop_token& StopToken() const { return stop_; }
  bool StopRequested() const { return stop_.stop_requested(); }
  // False when the stop request ended the sleep early.
  bool Sleep(std::chrono::milliseconds duration) { return clock_.SleepFor(duration, stop_); }
  // A line in the day log (and the `logged` callback).
  void Log(int code, const std::string& text) const { WorkerLog(callbacks_, code, text); }
  const WorkerCallbacks& Callbacks() const { return callbacks_; }

private:
  Database* store_;
  std::stop_token stop_;
  WorkerClock& clock_;
  const WorkerCallbacks& callbacks_;
};

// A failure that waiting can mend (the customer's database or the gateway
// gone for a while): logged once when it begins and once when it ends, and
// meanwhile the worker polls again after a growing pause: 1 s, 2 s, 4 s ...
// up to 60 s. Used on the worker's thread only.
class Outage {
public:
  static constexpr std::chrono::seconds kFirstPause{1};
  static constexpr std::chrono::seconds kLongestPause{60};

  // A poll failed: the first failure is logged (code 0) and reported;
  // each one doubles the pause.
  void Failed(const WorkerCallbacks& callbacks, const std::string& text);
  // A poll went through: an outage under way is logged as over.
  void Recovered(const WorkerCallbacks& callbacks, const std::string& text);
  bool Down() const { return down_; }
  // The pause before the next try (meaningful while Down()).
  std::chrono::milliseconds Pause() const { return pause_; }

private:
  bool down_ = false;
  std::chrono::milliseconds pause_{0};
};

struct PollingWorkerOptions {
  // true: poll as soon as the worker runs, then sleep (receiving replies);
  // false: sleep first, the first poll comes one interval after the start
  // (the bridge).
  bool pollFirst = true;
  // The sleep between polls, read each time a sleep starts (a changed
  // setting applies from the next sleep).
  std::function<std::chrono::milliseconds()> interval;
  // Open a connection to the store on the worker's thread before the first
  // poll; when that fails the worker logs it (code 1) and ends.
  bool openStore = true;
  std::string storePath; // empty: ConnectionString when the connection is opened
  bool startPaused = true;
  WorkerClock* clock = nullptr; // null: RealWorkerClock()
  WorkerCallbacks callbacks;
};

// A long-lived worker: wait while paused, (sleep), poll, sleep, poll, ...
// until stopped. An error that escapes a poll is logged with code 0 and ends
// the worker for good. Pausing takes effect between polls: a poll in progress
// finishes, and no poll starts until the worker is resumed. The thread starts
// in the constructor (paused unless told otherwise); the destructor requests
// a stop and joins it.
class PollingWorker {
public:
  using Poll = std::function<void(WorkerContext& context)>;

  PollingWorker(PollingWorkerOptions options, Poll poll);
  ~PollingWorker();
  PollingWorker(const PollingWorker&) = delete;
  PollingWorker& operator=(const PollingWorker&) = delete;

  // Starts or resumes polling; does nothing once the worker has finished.
  void Resume();
  // No further poll starts until Resume (a running poll finishes first).
  void Pause();
  bool IsPaused() const;
  // Asks the loop to end: a sleep or a pause wait ends at once, a running
  // poll sees StopRequested(). Does not wait.
  void RequestStop();
  // Waits until the thread has ended (call RequestStop first, or the worker
  // must end by itself). Not from the worker's own thread.
  void Join();
  WorkerState State() const;
  // Polls begun so far.
  std::int64_t Polls() const;

private:
  void Run(std::stop_token stop);
  bool WaitWhilePaused(const std::stop_token& stop);
  void SetState(WorkerState state);

  PollingWorkerOptions options_;
  Poll poll_;
  WorkerClock& clock_;
  mutable std::mutex mutex_;
  std::condition_variable_any resumed_;
  bool paused_;
  WorkerState state_;
  std::int64_t polls_ = 0;
  std::jthread thread_; // last: started once everything above is ready
};

// Owns short-lived workers: each task runs once on its own thread at idle
// priority. Nothing is detached: Wait() and the destructor join every
// worker; the destructor first requests a stop (tasks that look at their
// stop token may end early; those that do not simply finish).
class WorkerGroup {
public:
  using Task = std::function<void(std::stop_token stop)>;

  WorkerGroup() = default;
  ~WorkerGroup();
  WorkerGroup(const WorkerGroup&) = delete;
  WorkerGroup& operator=(const WorkerGroup&) = delete;

  // Starts the task on a new thread. Throws std::system_error when no thread
  // can be made (the task then does not run).
  void Start(Task task);
  // Workers started and not yet finished.
  int Running() const;
  // Joins every worker started so far.
  void Wait();
  // The same with a limit (for tests that must not hang): false when some
  // worker was still running at the end.
  bool WaitFor(std::chrono::milliseconds timeout);
  // Asks every running worker to stop; does not wait.
  void RequestStop();

private:
  struct Entry {
    std::jthread thread;
    bool done = false;
  };
  // Joins the workers that have finished (outside the lock).
  void Reap();

  mutable std::mutex mutex_;
  std::condition_variable done_;
  std::list<Entry> workers_;
  int running_ = 0;
};

} // namespace smevo
