#include "services/mailbox.h"

#include <algorithm>

#include "store/inbox.h"
#include "store/messages.h"

namespace smevo {

FetchResult FetchAndStoreReplies(Database& db) {
  FetchResult result;
  std::vector<std::string> numbers, contents, times, codes;
  result.reply = QuerySMSDelivery(numbers, contents, times, codes);
  if (result.reply.StatusCode != "0") return result;
  std::size_t n = std::min({numbers.size(), contents.size(), times.size(), codes.size()});
  InboxInsert insert(db);
  for (std::size_t i = 0; i < n; ++i) {
    InboxRow row;
    row.SJHM = numbers[i];
    row.XXNR = contents[i];
    row.YHSJ = times[i];
    row.SPCODE = codes[i];
    insert.Execute(row, Now());
    result.messages.push_back({numbers[i], contents[i], times[i], codes[i]});
  }
  return result;
}

TSendSMSRsp CancelTimedMessage(Database& db, const std::string& identifier, int* deleted) {
  TSendSMSRsp rsp = CancelTimedSMS(identifier, "");
  int count = 0;
  if (rsp.StatusCode == "0") count = DeleteWaitingTimedMessage(db, identifier);
  if (deleted) *deleted = count;
  return rsp;
}

} // namespace smevo
