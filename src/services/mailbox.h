// Fetching replies into the inbox and cancelling timed messages: the steps
// the inbox and timed-message pages run by hand, shared with the command-line
// client (and, for fetching, the background receiver).
#pragma once

#include <string>
#include <vector>

#include "gateway/gateway.h"
#include "store/database.h"

namespace smevo {

struct ReceivedMessage {
  std::string number;      // JSDX.SJHM
  std::string content;     // JSDX.XXNR
  std::string userTime;    // JSDX.YHSJ, as the gateway reported it
  std::string serviceCode; // JSDX.SPCODE
};

struct FetchResult {
  TSMSDelivery reply;
  std::vector<ReceivedMessage> messages; // stored ones (empty unless StatusCode is "0")
};

// Asks the gateway for received messages and, when it answers "0", inserts
// one JSDX row per message (JSSJ = now, reply flag left to its default).
FetchResult FetchAndStoreReplies(Database& db);

// Asks the gateway to drop the timed message and, when it confirms, deletes
// the local waiting timed row whose FSJG holds the identifier. Returns the
// gateway's reply; the number of deleted rows goes to *deleted.
TSendSMSRsp CancelTimedMessage(Database& db, const std::string& identifier, int* deleted = nullptr);

} // namespace smevo
