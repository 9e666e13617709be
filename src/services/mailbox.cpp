#include "services/mailbox.h"

#include <algorithm>

#include "store/schema.h"

namespace smevo {

FetchResult FetchAndStoreReplies(Database& db) {
  FetchResult result;
  std::vector<std::string> numbers, contents, times, codes;
  result.reply = QuerySMSDelivery(numbers, contents, times, codes);
  if (result.reply.StatusCode != "0") return result;
  std::size_t n = std::min({numbers.size(), contents.size(), times.size(), codes.size()});
  auto insert =
      db.Prepare("INSERT INTO JSDX (SJHM,XXNR,JSSJ,YHSJ,SPCODE)VALUES(:SJHM,:XXNR,:JSSJ,:YHSJ,:SPCODE)");
  for (std::size_t i = 0; i < n; ++i) {
    insert.Reset();
    insert.Bind("SJHM", numbers[i])
        .Bind("XXNR", contents[i])
        .Bind("JSSJ", StoreNow())
        .Bind("YHSJ", times[i])
        .Bind("SPCODE", codes[i]);
    insert.Execute();
    result.messages.push_back({numbers[i], contents[i], times[i], codes[i]});
  }
  return result;
}

TSendSMSRsp CancelTimedMessage(Database& db, const std::string& identifier, int* deleted) {
  TSendSMSRsp rsp = CancelTimedSMS(identifier, "");
  int count = 0;
  if (rsp.StatusCode == "0") {
    auto del = db.Prepare("DELETE FROM DXZX WHERE (FSJG=:FSJG)AND(FSBZ=" + std::to_string(kSendTimedWaiting) +
                          ")AND(XXLX=" + std::to_string(kMsgTimed) + ")");
    del.Bind("FSJG", identifier);
    count = del.Execute();
  }
  if (deleted) *deleted = count;
  return rsp;
}

} // namespace smevo
