// What the receiver's automatic replies and the bridge share: a request
// tried up to 30 times while the gateway is unreachable, and its local
// record (one DXZX row, one FSZT row per number, written together).
#pragma once

#include <memory>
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
// response stands). A stop request also aborts a request under way; it then
// ends as "-2" and *interrupted (when given) is set: the gateway may or may
// not have taken it.
TSendSMSRsp SendWithRetries(WorkerContext& context, const std::string& numbers, const std::string& text,
                            const std::string& identifier, bool* interrupted = nullptr);

// The DXZX row (FSBZ 0 when `statusCode` is "0", otherwise 2; FSSL the
// number of entries) and one FSZT row per entry, in one transaction, so a
// record is either whole or absent. The statements are prepared once, at
// the first record. Throws DatabaseError.
class ServiceRecorder {
public:
  explicit ServiceRecorder(Database& store);
  ~ServiceRecorder();
  ServiceRecorder(const ServiceRecorder&) = delete;
  ServiceRecorder& operator=(const ServiceRecorder&) = delete;

  void Record(int type, const std::string& text, const std::string& numbers,
              const std::vector<std::string>& entries, const std::string& statusCode,
              const std::string& statusText, TimePoint sent);
  // Completes the pending record `guid` (InsertPendingServiceMessage) with
  // the request's outcome and writes its FSZT rows, in one transaction. A
  // record the operator deleted meanwhile is written whole again.
  void Complete(const std::string& guid, int type, const std::string& text, const std::string& numbers,
                const std::vector<std::string>& entries, const std::string& statusCode,
                const std::string& statusText, TimePoint sent);

private:
  struct Statements;
  // Record (no pending record) and Complete (`pending` its GUID).
  void Write(const std::string* pending, int type, const std::string& text, const std::string& numbers,
             const std::vector<std::string>& entries, const std::string& statusCode,
             const std::string& statusText, TimePoint sent);

  Database& store_;
  std::unique_ptr<Statements> statements_;
};

// One record with a recorder of its own.
void RecordServiceSend(Database& store, int type, const std::string& text, const std::string& numbers,
                       const std::vector<std::string>& entries, const std::string& statusCode,
                       const std::string& statusText, TimePoint sent);

} // namespace smevo
