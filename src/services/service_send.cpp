#include "services/service_send.h"

#include "store/database.h"
#include "store/messages.h"
#include "store/schema.h"

namespace smevo {

TSendSMSRsp SendWithRetries(WorkerContext& context, const std::string& numbers, const std::string& text,
                            const std::string& identifier) {
  TSendSMSRsp rsp;
  for (int attempt = 1;; ++attempt) {
    rsp = SendSMS(numbers, text, identifier);
    if (rsp.StatusCode != "-2" || attempt >= kServiceSendAttempts) break;
    if (!context.Sleep(std::chrono::milliseconds(1000))) break;
  }
  return rsp;
}

void RecordServiceSend(Database& store, int type, const std::string& text, const std::string& numbers,
                       const std::vector<std::string>& entries, const std::string& statusCode,
                       const std::string& statusText, TimePoint sent) {
  const std::int64_t flag = statusCode == "0" ? kSendSubmitted : kSendFailed;
  Database::Transaction tx(store);
  InsertServiceMessage(store, text, numbers, static_cast<std::int64_t>(entries.size()), type, flag, sent);
  if (!entries.empty()) {
    StatusRowInsert status(store);
    status.SetBatch(type, text, sent, flag, statusText);
    for (const std::string& entry : entries)
      status.Execute(entry);
  }
  tx.Commit();
}

} // namespace smevo
