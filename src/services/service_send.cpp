/*
 * Sends service messages through the gateway with retries, and records their outcome in the store.
 * SendWithRetries repeats a send while the gateway answers "-2", and a stop request cuts off the
 * request under way. ServiceRecorder then writes the outcome in one transaction: it either
 * completes a pending message row or inserts a new one, and adds one status row per entry.
 * RecordServiceSend is the one-call form for a single record.
 */
#include "services/service_send.h"

#include <atomic>
#include <stop_token>

#include "gateway/transport.h"
#include "store/database.h"
#include "store/messages.h"
#include "store/schema.h"

namespace smevo {

TSendSMSRsp SendWithRetries(WorkerContext& context, const std::string& numbers, const std::string& text,
                            const std::string& identifier, bool* interrupted) {
  // A stop request aborts the request under way (the transport checks the flag while it waits).
  std::atomic<bool> cancel = context.StopRequested();
  // The callback only raises the flag, and the flag's starting value covers a stop that was
  // requested before this line. `cancel` is declared first, so it outlives the callback
  // registration.
  std::stop_callback onStop(context.StopToken(), [&cancel] { cancel = true; });
  gateway::CancelScope scope(cancel);
  TSendSMSRsp rsp;
  if (interrupted) *interrupted = false;
  for (int attempt = 1;; ++attempt) {
    rsp = SendSMS(numbers, text, identifier);
    // A "-2" that comes after a stop counts as an interruption, not as an outage, and it is not
    // retried.
    if (rsp.StatusCode == "-2" && cancel) {
      if (interrupted) *interrupted = true;
      break;
    }
    // Only "-2" is retried; any other code ends the loop at once.
    if (rsp.StatusCode != "-2" || attempt >= kServiceSendAttempts) break;
    // A false Sleep ends the retries, and the last "-2" reply is returned.
    if (!context.Sleep(std::chrono::milliseconds(1000))) break;
  }
  return rsp;
}

// The statements are built at the first Write and reused by every later write on the same
// recorder.
struct ServiceRecorder::Statements {
  explicit Statements(Database& store) : message(store), status(store) {}
  ServiceMessageInsert message;
  StatusRowInsert status;
};

ServiceRecorder::ServiceRecorder(Database& store) : store_(store) {}
ServiceRecorder::~ServiceRecorder() = default;

void ServiceRecorder::Record(int type, const std::string& text, const std::string& numbers,
                             const std::vector<std::string>& entries, const std::string& statusCode,
                             const std::string& statusText, TimePoint sent) {
  Write(nullptr, type, text, numbers, entries, statusCode, statusText, sent);
}

void ServiceRecorder::Complete(const std::string& guid, int type, const std::string& text,
                               const std::string& numbers, const std::vector<std::string>& entries,
                               const std::string& statusCode, const std::string& statusText, TimePoint sent) {
  Write(&guid, type, text, numbers, entries, statusCode, statusText, sent);
}

void ServiceRecorder::Write(const std::string* pending, int type, const std::string& text,
                            const std::string& numbers, const std::vector<std::string>& entries,
                            const std::string& statusCode, const std::string& statusText, TimePoint sent) {
  if (!statements_) statements_ = std::make_unique<Statements>(store_);
  // Only "0" counts as submitted; every other code, "-2" included, is recorded as failed.
  const std::int64_t flag = statusCode == "0" ? kSendSubmitted : kSendFailed;
  Database::Transaction tx(store_);
  // A pending record is completed in place; without one (or when it was
  // deleted meanwhile) the message row is written whole.
  if (!pending || CompleteServiceMessage(store_, *pending, flag, sent) == 0)
    statements_->message.Execute(text, numbers, static_cast<std::int64_t>(entries.size()), type, flag, sent);
  // The batch fields are set once, then one status row is written per entry; the message row
  // stores the count of entries.
  if (!entries.empty()) {
    statements_->status.SetBatch(type, text, sent, flag, statusText);
    for (const std::string& entry : entries)
      statements_->status.Execute(entry);
  }
  tx.Commit();
}

void RecordServiceSend(Database& store, int type, const std::string& text, const std::string& numbers,
                       const std::vector<std::string>& entries, const std::string& statusCode,
                       const std::string& statusText, TimePoint sent) {
  ServiceRecorder(store).Record(type, text, numbers, entries, statusCode, statusText, sent);
}

} // namespace smevo
