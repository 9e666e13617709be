// What the receiver's automatic replies and the bridge share: a request
// tried up to 30 times while the gateway is unreachable, and its local
// record (one DXZX row, one FSZT row per number, written together).
#pragma once

#include <string>
#include <vector>

#include "app/datetime.h"
#include "gateway/gateway.h"
#include "services/worker.h"

namespace smevo {

class Database;

inline constexpr int kServiceSendAttempts = 30;

// SendSMS until the status is not "-2" or 30 attempts were made, 1 s apart
// (the context's sleep: a stop request ends the waiting, and the last
// response stands).
TSendSMSRsp SendWithRetries(WorkerContext& context, const std::string& numbers, const std::string& text,
                            const std::string& identifier);

// The DXZX row (FSBZ 0 when `statusCode` is "0", otherwise 2; FSSL the
// number of entries) and one FSZT row per entry, in one transaction, so a
// record is either whole or absent. Throws DatabaseError.
void RecordServiceSend(Database& store, int type, const std::string& text, const std::string& numbers,
                       const std::vector<std::string>& entries, const std::string& statusCode,
                       const std::string& statusText, TimePoint sent);

} // namespace smevo
