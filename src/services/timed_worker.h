// The worker that marks one timed message as sent once its moment has come:
// it opens its own connection to the store and sets the row's FSBZ to 0.
// One short-lived worker per due row, at idle priority; failures go to the
// day log, never to a window.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

namespace smevo {

// Counts the workers started through it, so that a caller (a test, the
// command-line client before it exits) can wait until they have finished.
class WorkerTracker {
public:
  void Begin();
  void End();
  int Running() const;
  void Wait() const;
  // False when workers are still running after the timeout.
  bool WaitFor(std::chrono::milliseconds timeout) const;

private:
  mutable std::mutex mutex_;
  mutable std::condition_variable done_;
  int running_ = 0;
};

class TDSDXThread {
public:
  enum class Outcome { Updated, NoSuchRow, ConnectionFailed, Failed };

  // The row's GUID text, content and numbers (one per line). Only the GUID
  // is needed for the update; the others travel along for the log.
  TDSDXThread(std::string guid, std::string content, std::string numbers);

  // The update, on the calling thread: connect (ConnectionString), then
  // "UPDATE DXZX SET FSBZ=0 WHERE GUID=:GUID". A failed connection is logged
  // with code 1 ("连接数据库错误："), a failed update is ignored, and any
  // other escaping error is logged with code 0 ("发生错误："). Never throws.
  Outcome Execute() noexcept;

  // Runs Execute on a new detached thread at idle priority. The worker
  // releases itself when it ends; `tracker` (may be null) is told when.
  static void Start(std::string guid, std::string content, std::string numbers,
                    std::shared_ptr<WorkerTracker> tracker);

  const std::string& Guid() const { return guid_; }

private:
  std::string guid_, content_, numbers_;
};

} // namespace smevo
