// DatabaseBridge, the enterprise SMS centre bridge: every BridgePollSeconds
// seconds (the first poll one pause after the start) it runs the operator's
// BridgeSql on the customer's database (link.udl), and for each row the
// result held when it was opened writes the row's local record (XXLX 2) as
// interrupted, deletes the row, sends `msgcontent` to the numbers in
// `mobile` (";"-separated) and completes the record. A row this bridge's
// delete did not remove (another bridge or the customer took it) is not
// sent and its record is removed; a row whose record the store refuses is
// left in the table. Pausing and resuming take effect between polls.
//
// Outages (the customer's database or the gateway unreachable, a time-out,
// the store refusing writes) are logged once and retried after a growing
// pause. An error that waiting cannot mend (no link.udl, a wrong statement,
// a result without `mobile` or `msgcontent`, a result the driver cannot
// delete through) is logged once and ends the bridge.
//
// One bridge per home: a poll runs only while it holds the lock file
// AppDir/.bridge.lock, so the desktop program and `smevo-cli serve` never
// take the same rows; a poll that finds the lock held is skipped (logged
// once until it is held again).
#pragma once

#include <memory>
#include <string>

#include "services/worker.h"

namespace smevo {

// What one poll did.
struct BridgePollResult {
  bool locked = false;        // the poll held the home's bridge lock (false: skipped)
  std::int64_t rowCount = -1; // rows the driver said the result holds (0 or -1: it did not tell)
  int taken = 0;              // rows read and deleted
  int sent = 0;               // rows the gateway accepted
  int failed = 0;             // rows recorded as failed (gateway refusal or too many numbers)
  int oversized = 0;          // of those, rows with more numbers than MaxUserCount (not sent)
  int skipped = 0;            // rows gone before this bridge could delete them (not sent)
  int interrupted = 0;        // rows taken whose request was cut off (recorded as interrupted)
  bool storeRefused = false;  // the store refused a record: the poll ended, the rest left in place
  std::string storeError;     // why the store refused (type name and message)
  bool gatewayDown = false;   // the gateway could not be reached: the poll ended, the rest left in place
  std::string identifier;     // the message identifier of this poll's requests
};

// The longest a statement on the customer's database may take (seconds)
// before the poll gives up on it as an outage.
inline constexpr int kCustomerQuerySeconds = 30;

class DatabaseBridge {
public:
  // The worker, created paused: sleeps BridgePollSeconds (at least 1)
  // seconds, read at each sleep, then polls. Resume/Pause through
  // StartBridge/StopBridge so that BridgeStarted stays in step.
  static std::unique_ptr<PollingWorker> Make(WorkerCallbacks callbacks, WorkerClock* clock = nullptr,
                                             std::string storePath = {});
  // One poll on the context's store connection. Throws for the failures
  // that end the bridge (IoError, OdbcError).
  static BridgePollResult Poll(WorkerContext& context);
};

// The settings page's start/stop: Resume (false when the bridge has already
// ended: it cannot run again until the program restarts) and Pause. Both
// set BridgeStarted to what the bridge now does.
bool StartBridge(PollingWorker& bridge);
void StopBridge(PollingWorker& bridge);
// True while the bridge is resumed and has not ended.
bool BridgeRunning(const PollingWorker& bridge);

} // namespace smevo
