// Receiver, the receiver: at idle priority it asks the gateway for
// received messages every ReceivePollMinutes minutes (the first poll at
// once), stores the batch in the inbox (JSDX) in one transaction together
// with what is still to be done for each message — its copy into the
// customer's table BridgeReplyTable (through link.udl) and, when AutoReply
// is 1, its answer with AutoReplyText (XXLX 3) — and then does those from
// the store. What a stop, a kill or a refusal of the customer's database
// leaves is done at the next poll. The store is checked writable before
// anything is fetched. Outages are logged once and retried after a growing
// pause (never longer than ReceivePollMinutes).
#pragma once

#include <memory>

#include "services/worker.h"

namespace smevo {

// What one poll did (for tests and the command line's log).
struct ReceivePollResult {
  bool locked = false;       // the poll held the home's receiver lock (false: skipped)
  bool queried = false;      // the delivery query answered "0"
  int received = 0;          // messages handed over
  int stored = 0;            // JSDX rows written
  int copied = 0;            // rows written into the customer's table
  int replied = 0;           // automatic replies the gateway accepted
  int replyFailed = 0;       // automatic replies that failed (recorded with flag 2)
  int errors = 0;            // day-log lines written for failed steps
  bool storeRefused = false; // the store cannot be written: nothing was fetched
  std::string storeError;
  bool gatewayDown = false; // the gateway could not be reached
  std::string copyError;    // why the copies stopped (they wait for the next poll)
  bool copyOutage = false;  // ... a failure that waiting can mend
  int copiesPending = 0;    // copies left waiting
};

class Receiver {
public:
  // The worker, created paused (Resume() starts it): polls first, then
  // sleeps ReceivePollMinutes (at least 1) minutes, read at each sleep.
  static std::unique_ptr<PollingWorker> Make(WorkerCallbacks callbacks, WorkerClock* clock = nullptr,
                                             std::string storePath = {});
  // One poll on the context's store connection; retries of a busy gateway
  // sleep through the context (a stop ends them).
  static ReceivePollResult Poll(WorkerContext& context);
};

} // namespace smevo
