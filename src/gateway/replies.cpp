/*
 * Turns the gateway's raw reply bodies into the operation records. The SOAP readers parse the body
 * as GBK with XmlReply, locate the operation's response element and copy its named fields, keeping
 * prefilled defaults where a field is absent; the form reader compares the bare body with "0". A
 * missing response element gives different results by operation: an empty status for the login and
 * delivery replies, and "-1" with the bad-reply text for the others.
 */
#include "gateway/replies.h"

#include <array>

#include "app/gbk.h"
#include "gateway/xml_reply.h"

namespace smevo::gateway {

TSendAuthUserRsp ReadSendAuthUserReply(std::string_view body, const AccountLimitsT& limits) {
  TSendAuthUserRsp rsp;
  // These are filled before parsing, so an unreadable reply, or one lacking these fields, still
  // carries the account's current limits.
  rsp.MaxSMSlength = std::to_string(limits.MaxSMSlength);
  rsp.UnitSMSlength = std::to_string(limits.UnitSMSlength);
  rsp.MaxUserCount = std::to_string(limits.MaxUserCount);
  XmlReply xml;
  if (!xml.Parse(body, ReplyCharset::Gbk)) {
    rsp.StatusCode = "-1";
    rsp.StatusText = kBadReplyText;
    return rsp;
  }
  // Without the response element every field keeps its default (an empty status).
  if (!xml.FindFirst("SendAuthUserRsp")) return rsp;
  // The status is set to the bad-reply values, so a response element without StatusCode or
  // StatusText still reads as a failure.
  rsp.StatusCode = "-1";
  rsp.StatusText = kBadReplyText;
  xml.ReadField("StatusCode", rsp.StatusCode);
  xml.ReadField("StatusText", rsp.StatusText);
  xml.ReadField("SMSCount", rsp.SMSCount);
  xml.ReadField("MMSCount", rsp.MMSCount);
  xml.ReadField("MaxSMSlength", rsp.MaxSMSlength);
  xml.ReadField("UnitSMSlength", rsp.UnitSMSlength);
  xml.ReadField("MaxUserCount", rsp.MaxUserCount);
  xml.ReadField("UserSepartor", rsp.UserSepartor);
  return rsp;
}

TSetPasswordRsp ReadSetPasswordReply(std::string_view body) {
  // The record starts as a bad reply; only fields found inside SetPasswordRsp overwrite it.
  TSetPasswordRsp rsp{"-1", kBadReplyText};
  XmlReply xml;
  if (!xml.Parse(body, ReplyCharset::Gbk)) return rsp;
  if (!xml.FindFirst("SetPasswordRsp")) return rsp;
  xml.ReadField("StatusCode", rsp.StatusCode);
  xml.ReadField("StatusText", rsp.StatusText);
  return rsp;
}

SendSMSReply ReadSendSMSReply(std::string_view body) {
  SendSMSReply reply;
  reply.rsp.StatusCode = "-1";
  reply.rsp.StatusText = kBadReplyText;
  XmlReply xml;
  if (!xml.Parse(body, ReplyCharset::Gbk)) return reply;
  if (!xml.FindFirst("SendSMSRsp")) return reply;
  // This is set as soon as the element is found, even without StatusCode. SendSMS then updates the
  // balance from whatever SMSCount holds, empty included.
  reply.hasResponse = true;
  xml.ReadField("StatusCode", reply.rsp.StatusCode);
  xml.ReadField("StatusText", reply.rsp.StatusText);
  xml.ReadField("SMSCount", reply.rsp.SMSCount);
  xml.ReadField("MMSCount", reply.rsp.MMSCount);
  xml.ReadField("MessageID", reply.rsp.MessageID);
  return reply;
}

TSMSDelivery ReadQuerySMSDeliveryReply(std::string_view body, std::vector<std::string>& numbers,
                                       std::vector<std::string>& contents, std::vector<std::string>& times,
                                       std::vector<std::string>& codes) {
  TSMSDelivery rsp;
  XmlReply xml;
  if (!xml.Parse(body, ReplyCharset::Gbk)) {
    rsp.StatusCode = "-1";
    rsp.StatusText = kBadDeliveryReplyText;
    return rsp;
  }
  // With no response element, the status is empty and Count is 0.
  if (!xml.FindFirst("QuerySMSDeliveryRsp")) return rsp;
  xml.ReadField("StatusCode", rsp.StatusCode);
  xml.ReadField("StatusText", rsp.StatusText);
  // Without Delivery, the gateway's status is kept and Count stays 0.
  if (!xml.FindFirst("Delivery")) return rsp;
  // The first Message and every sibling after it, whatever its name. A node
  // that is not an element, or has fewer than four children, carries no
  // message and is passed over.
  for (pugi::xml_node node = xml.FindFirst("Message"); node; node = node.next_sibling()) {
    if (node.type() != pugi::node_element) continue;
    // Children are taken by position, not by name: number, content, time and code, in that order.
    std::array<pugi::xml_node, 4> parts;
    pugi::xml_node child = node.first_child();
    for (auto& part : parts) {
      part = child;
      if (child) child = child.next_sibling();
    }
    // A Message with three children leaves parts[3] empty and is skipped. One with five children
    // uses the first four and ignores the fifth.
    if (!parts[3]) continue;
    numbers.push_back(TextContent(parts[0]));
    contents.push_back(TextContent(parts[1]));
    times.push_back(TextContent(parts[2]));
    codes.push_back(TextContent(parts[3]));
    // Count is the number of entries appended by this call, not the lists' total size when they
    // arrived non-empty.
    ++rsp.Count;
  }
  return rsp;
}

TSendSMSRsp ReadFormReply(std::string_view body, const char* okText, const char* failedText) {
  TSendSMSRsp rsp;
  // The match is exact, so "0\n" or " 0" is a failure. A body of "-3" gives StatusCode "-3" with
  // the failed text.
  if (body == "0") {
    rsp.StatusCode = "0";
    rsp.StatusText = okText;
  } else {
    rsp.StatusCode = GbkToUtf8Lossy(body);
    rsp.StatusText = failedText;
  }
  return rsp;
}

} // namespace smevo::gateway
