// The readers of the gateway's replies on arbitrary bytes: none throws or
// crashes, a body that is not a well-formed document gives each reader's
// "unreadable reply" record, the delivery lists stay in step with the count,
// and every text they return is UTF-8 (the wire is GBK, the core UTF-8).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/gbk.h"
#include "app/globals.h"
#include "fuzz_check.h"
#include "gateway/replies.h"
#include "gateway/xml_reply.h"

using namespace smevo;

namespace {

// True when every pointed-to string is valid UTF-8; an empty list gives true.
bool AllUtf8(std::initializer_list<const std::string*> texts) {
  for (const std::string* t : texts)
    if (!IsValidUtf8(*t)) return false;
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);

  gateway::XmlReply probe;
  // When this parse fails, every later check expects each reader's fixed "unreadable reply"
  // record.
  const bool wellFormed = probe.Parse(body, gateway::ReplyCharset::Gbk);
  if (wellFormed) {
    // A node found by name must carry exactly that name, and its text must already be converted
    // from GBK to UTF-8.
    for (const char* name : {"StatusCode", "StatusText", "Message", "Delivery"})
      if (pugi::xml_node node = probe.FindFirst(name)) {
        FUZZ_CHECK(std::string_view(node.name()) == name);
        FUZZ_CHECK(IsValidUtf8(gateway::TextContent(node)));
      }
    // The name found may carry a prefix, so only its local part is compared with "Fault".
    if (pugi::xml_node node = probe.FindFirstLocal("Fault"))
      FUZZ_CHECK(gateway::LocalName(node.name()) == "Fault");
  }

  // These limits are the reader's fallback: on a body that does not parse they come back as the
  // strings "500", "67" and "80".
  const AccountLimitsT limits{500, 67, 80};
  TSendAuthUserRsp auth = gateway::ReadSendAuthUserReply(body, limits);
  FUZZ_CHECK(AllUtf8({&auth.StatusCode, &auth.StatusText, &auth.SMSCount, &auth.MMSCount, &auth.MaxSMSlength,
                      &auth.UnitSMSlength, &auth.MaxUserCount, &auth.UserSepartor}));
  if (!wellFormed) {
    FUZZ_CHECK(auth.StatusCode == "-1" && auth.StatusText == gateway::kBadReplyText);
    FUZZ_CHECK(auth.MaxSMSlength == "500" && auth.UnitSMSlength == "67" && auth.MaxUserCount == "80");
  }

  TSetPasswordRsp password = gateway::ReadSetPasswordReply(body);
  FUZZ_CHECK(AllUtf8({&password.StatusCode, &password.StatusText}));
  if (!wellFormed) FUZZ_CHECK(password.StatusCode == "-1" && password.StatusText == gateway::kBadReplyText);

  gateway::SendSMSReply send = gateway::ReadSendSMSReply(body);
  FUZZ_CHECK(AllUtf8({&send.rsp.StatusCode, &send.rsp.StatusText, &send.rsp.MessageID, &send.rsp.SMSCount,
                      &send.rsp.MMSCount}));
  // hasResponse holds exactly when the body parses and contains SendSMSRsp; without it the record
  // must be the "-1" fallback.
  FUZZ_CHECK(send.hasResponse == (wellFormed && probe.FindFirst("SendSMSRsp")));
  if (!send.hasResponse)
    FUZZ_CHECK(send.rsp.StatusCode == "-1" && send.rsp.StatusText == gateway::kBadReplyText);

  std::vector<std::string> numbers, contents, times, codes;
  TSMSDelivery delivery = gateway::ReadQuerySMSDeliveryReply(body, numbers, contents, times, codes);
  // A negative Count would wrap to a huge size in the cast below, so it is checked first.
  FUZZ_CHECK(delivery.Count >= 0);
  const auto count = static_cast<std::size_t>(delivery.Count);
  // The four lists run in parallel, with entry i of each describing delivery i.
  FUZZ_CHECK(numbers.size() == count && contents.size() == count && times.size() == count &&
             codes.size() == count);
  FUZZ_CHECK(AllUtf8({&delivery.StatusCode, &delivery.StatusText}));
  for (std::size_t i = 0; i < count; ++i)
    FUZZ_CHECK(AllUtf8({&numbers[i], &contents[i], &times[i], &codes[i]}));
  if (!wellFormed)
    FUZZ_CHECK(delivery.StatusCode == "-1" && delivery.StatusText == gateway::kBadDeliveryReplyText &&
               count == 0);

  TSendSMSRsp form =
      gateway::ReadFormReply(body, gateway::kTimedSubmitOkText, gateway::kTimedSubmitFailedText);
  FUZZ_CHECK(IsValidUtf8(form.StatusCode));
  // The form reply is not a document: only the exact body "0" means success, and anything else,
  // empty included, is a failure whose status code is the whole body converted lossily from GBK.
  if (body == "0")
    FUZZ_CHECK(form.StatusCode == "0" && form.StatusText == gateway::kTimedSubmitOkText);
  else
    FUZZ_CHECK(form.StatusText == gateway::kTimedSubmitFailedText && form.StatusCode == GbkToUtf8Lossy(body));
  return 0;
}
