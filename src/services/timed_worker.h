// The worker that marks one timed message as sent once its moment has come:
// it opens its own connection to the store and sets the row's FSBZ to 0.
// One short-lived worker per due row, at idle priority, owned by a
// WorkerGroup that joins it; failures go to the day log, never to a window.
#pragma once

#include <string>

#include "services/worker.h"

namespace smevo {

class TimedMessageWorker {
public:
  enum class Outcome { Updated, NoSuchRow, ConnectionFailed, Failed };

  // The row's GUID text, content and numbers (one per line). Only the GUID
  // is needed for the update; the others travel along for the log.
  TimedMessageWorker(std::string guid, std::string content, std::string numbers);

  // The update, on the calling thread: connect (ConnectionString), then the
  // messages module's MarkTimedSent for the GUID. A failed connection is logged
  // with code 1 ("连接数据库错误："), a failed update is ignored, and any
  // other escaping error is logged with code 0 ("发生错误："). Never throws.
  Outcome Execute() noexcept;

  // Runs Execute on a new worker of `owner` (idle priority). The update is a
  // single statement for a message the gateway has already sent, so a stop
  // request does not cut it short: the owner's join waits for it.
  static void Start(WorkerGroup& owner, std::string guid, std::string content, std::string numbers);

  const std::string& Guid() const { return guid_; }

private:
  std::string guid_, content_, numbers_;
};

} // namespace smevo
