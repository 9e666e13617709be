// The timed-message scan run by the main window's timer every
// TimedScanMinutes (and by `smevo-cli scan`): find the timed messages still
// waiting whose moment has come and start one TimedMessageWorker per row, which
// marks it as sent. The workers belong to a WorkerGroup that joins them.
//
// Every waiting row whose moment lies at or before now is due, however long
// ago: a scan that only looked back over its own period left the rows whose
// minute passed while the program was closed waiting for ever, and the timed
// list kept offering to cancel messages the gateway had already sent.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/datetime.h"
#include "services/timed_worker.h"

namespace smevo {

class Database;

struct DueTimedMessage {
  std::string guid;
  std::string content;
  std::string numbers; // one per line (CR LF)
};

// The period of the timer that runs the scan, in milliseconds, for the
// TimedScanMinutes setting: at least one minute (a hand-edited 0 would run the
// scan without pause) and at most what a timer's int interval can carry
// (35 791 minutes and more would overflow and the scan would never run).
int TimedScanIntervalMs(int minutes);

// Waiting timed rows (FSBZ 1, XXLX 1) with FSSJ <= now, in the order the
// store returns them.
std::vector<DueTimedMessage> FindDueTimedMessages(Database& db, TimePoint now);

struct TimedScanResult {
  std::vector<std::string> started; // GUIDs handed to a worker, in order
  // Why the scan ended early (the window ignores it; the CLI may print it).
  std::optional<std::string> error;
  // The group that owns the workers: the caller's, or one of the scan's own,
  // which joins them at the latest when the last copy of the result goes.
  std::shared_ptr<WorkerGroup> workers = std::make_shared<WorkerGroup>();

  // Blocks until every worker of the group has finished.
  void Wait() const { workers->Wait(); }
};

// One tick: opens its own connection from ConnectionString, scans with
// Now(), starts the workers into `owner` (a group of
// the result's own when null) and closes the connection. Never throws; a
// failed scan starts nothing.
TimedScanResult RunTimedScan(std::shared_ptr<WorkerGroup> owner = nullptr);

// The same on a given connection and moment.
TimedScanResult RunTimedScan(Database& db, TimePoint now, std::shared_ptr<WorkerGroup> owner = nullptr);

} // namespace smevo
