/*
 * Holds one due row and marks it sent on a WorkerGroup thread. Start moves a worker into the task
 * by value, and Execute opens its own connection and runs MarkTimedSent, mapping each failure to
 * an Outcome.
 */
#include "services/timed_worker.h"

#include "store/database.h"
#include "store/messages.h"

namespace smevo {

TimedMessageWorker::TimedMessageWorker(std::string guid, std::string content, std::string numbers)
    : guid_(std::move(guid)), content_(std::move(content)), numbers_(std::move(numbers)) {}

TimedMessageWorker::Outcome TimedMessageWorker::Execute() noexcept {
  // Default-constructed callbacks are all empty, so failures reach the day log only.
  const WorkerCallbacks toDayLog;
  try {
    std::unique_ptr<Database> db = OpenWorkerStore(toDayLog);
    if (!db) return Outcome::ConnectionFailed;
    try {
      // Zero updated rows counts as NoSuchRow: the GUID matched no row that MarkTimedSent changed.
      return MarkTimedSent(*db, guid_) > 0 ? Outcome::Updated : Outcome::NoSuchRow;
    } catch (const std::exception&) {
      // The row stays pending; a later scan window may still cover it.
      return Outcome::Failed;
    }
  } catch (const std::exception& e) {
    LogEscapedError(toDayLog, e);
  } catch (...) {
    WorkerLog(toDayLog, 0, "发生错误：未知错误");
  }
  return Outcome::Failed;
}

void TimedMessageWorker::Start(WorkerGroup& owner, std::string guid, std::string content,
                               std::string numbers) {
  owner.Start([worker = TimedMessageWorker(std::move(guid), std::move(content), std::move(numbers))](
                  std::stop_token) mutable { worker.Execute(); });
}

} // namespace smevo
