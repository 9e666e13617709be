// Fetching replies into the inbox and cancelling timed messages: the steps
// the inbox and timed-message pages run by hand, shared with the command-line
// client (and, for fetching, the background receiver).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gateway/gateway.h"
#include "store/database.h"

namespace smevo {

struct ReceivedMessage {
  std::string number;      // JSDX.SJHM
  std::string content;     // JSDX.XXNR
  std::string userTime;    // JSDX.YHSJ, as the gateway reported it
  std::string serviceCode; // JSDX.SPCODE
  bool operator==(const ReceivedMessage&) const = default;
};

// What became of fetched messages in the store.
struct StoreResult {
  int stored = 0;
  // Messages the store could not take; each was written whole to the day
  // log, except notLogged ones that the day log refused too.
  int notStored = 0;
  int notLogged = 0;
};

struct FetchResult {
  TSMSDelivery reply;
  // Every message the gateway handed over (empty unless StatusCode is "0"),
  // stored or not: the gateway keeps no copy.
  std::vector<ReceivedMessage> messages;
  StoreResult store;
};

// Asks the gateway for received messages; nothing is stored. The gateway
// drops what it hands over, so the caller stores them (StoreReplies).
FetchResult FetchReplies();

// Inserts one JSDX row per message (JSSJ = now, reply flag left to its
// default), all in one transaction. When that transaction fails the messages
// are written one by one, so only those the store truly refuses are lost:
// each of them goes whole (number, gateway time, service code, content) to
// the day log, with code 0, so that it can be recovered. Never throws for a
// store failure.
//
// With `followUps` (the receiver), each message's pending work is written in
// the same transaction as its row: the copy into the customer's table
// (JSFZ) and the automatic reply (a DXZX record pending as interrupted), so
// that a stop at any moment leaves each stored message with what is still
// to be done. A message that neither the store nor the day log takes goes
// whole to standard error.
struct StoreFollowUps {
  bool copy = false;                    // queue the copy into the customer's table
  std::optional<std::string> replyText; // queue an automatic reply with this text
  std::string identifier;               // the replies' message identifier
};
StoreResult StoreReplies(Database& db, const std::vector<ReceivedMessage>& messages,
                         const StoreFollowUps* followUps = nullptr);

// The inbox's "接收短信": checks that the store can be written (when it
// cannot, throws DatabaseError before anything is fetched, so the gateway
// keeps the messages), fetches, hands the fetched messages to `fetched`
// (the command-line client prints them) and then stores them.
FetchResult
FetchAndStoreReplies(Database& db,
                     const std::function<void(const std::vector<ReceivedMessage>&)>& fetched = {});

// Asks the gateway to drop the timed message and, when it confirms, deletes
// the local waiting timed row whose FSJG holds the identifier. Returns the
// gateway's reply; the number of deleted rows goes to *deleted.
TSendSMSRsp CancelTimedMessage(Database& db, const std::string& identifier, int* deleted = nullptr);

} // namespace smevo
