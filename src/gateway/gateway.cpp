/*
 * Implements the six gateway operations over two wire shapes: SOAP calls built by PostSoap from
 * signed fields, and timed-message form posts built by PostForm with the plain login password.
 * Each operation posts once, turns a transport failure into a "-2" record through NetworkFailure,
 * and otherwise hands the body to the matching reader in replies. SendSMS also updates Balance and
 * notifies the listener held in balanceListener, which SetBalanceListener replaces.
 */
#include "gateway/gateway.h"

#include "app/daylog.h"
#include "app/globals.h"
#include "app/shared.h"
#include "gateway/envelope.h"
#include "gateway/replies.h"
#include "gateway/transport.h"

namespace smevo {
namespace {

using gateway::Fields;
using gateway::HttpReply;

// Two wordings of the network-failure text, as the operations show them.
constexpr const char* kNetworkErrorColon = "网络异常:";
constexpr const char* kNetworkError = "网络异常";

// Holds the listener set by SetBalanceListener; SendSMS reads it on whichever thread sends.
Shared<BalanceListener> balanceListener;

HttpReply PostSoap(const std::string& requestName, Fields fields) {
  // The namespace is read once, so the envelope and the SOAPAction header name the same one even
  // if the setting changes during the call.
  const std::string serviceNamespace = GatewayNamespace.Get();
  std::string envelope = gateway::BuildEnvelopeFor(serviceNamespace, requestName, fields);
  return gateway::HttpPost(GatewayUrl.Get(), gateway::kSoapContentType,
                           {gateway::SoapActionHeader(serviceNamespace, requestName)}, envelope);
}

HttpReply PostForm(const char* path, const Fields& fields) {
  std::string body = BuildFormBody(fields);
  std::string base = FormBaseUrl();
  // With no base URL the address stays empty instead of becoming the bare path, such as
  // "/vlimserver/sendSMS.do".
  return gateway::HttpPost(base.empty() ? std::string() : base + path, gateway::kFormContentType, {}, body);
}

// The record of an exchange that failed on the network: "-2" and the
// operation's wording followed by the transport's error text. The failure is
// also written to the day log under the operation's name (the transport's
// text names the address and the cause, never the request's fields).
template <class Record>
Record NetworkFailure(const char* operation, const char* wording, const HttpReply& reply) {
  Record rsp{};
  rsp.StatusCode = "-2";
  // The wording comes first and the transport's text follows. SendAuthUser and SetPassword pass
  // the colon wording; the other operations pass the plain one.
  rsp.StatusText = wording + reply.FailureText();
  try {
    WriteLog(0, std::string("网关请求失败（") + operation + "）：" + reply.FailureText());
  } catch (const std::exception&) {
    // The caller reports the failure; a log that cannot be written adds nothing.
  }
  return rsp;
}

Fields WithFields(Fields fields, std::initializer_list<std::pair<std::string, std::string>> more) {
  // The extra fields go after UserName, TimeStamp and AuthKey, and the envelope keeps this order.
  fields.insert(fields.end(), more);
  return fields;
}

} // namespace

TSendAuthUserRsp SendAuthUser(const std::string& userName, const std::string& password) {
  // The limits are read before the exchange, so the failure record and the reply reader fall back
  // on the same values.
  const AccountLimitsT limits = AccountLimits.Get();
  HttpReply reply = PostSoap("SendAuthUserReq", gateway::SignedFields(userName, password));
  if (reply.Failed()) {
    auto rsp = NetworkFailure<TSendAuthUserRsp>("SendAuthUser", kNetworkErrorColon, reply);
    // On this path a network failure still reports the current limits rather than empty length
    // fields.
    rsp.MaxSMSlength = std::to_string(limits.MaxSMSlength);
    rsp.UnitSMSlength = std::to_string(limits.UnitSMSlength);
    rsp.MaxUserCount = std::to_string(limits.MaxUserCount);
    return rsp;
  }
  return gateway::ReadSendAuthUserReply(reply.body, limits);
}

TSetPasswordRsp SetPassword(const std::string& oldPassword, const std::string& newPassword) {
  Fields fields =
      WithFields(gateway::SignedFields(LoginName.Get(), oldPassword), {{"NewPassword", newPassword}});
  HttpReply reply = PostSoap("SetPasswordReq", std::move(fields));
  if (reply.Failed()) return NetworkFailure<TSetPasswordRsp>("SetPassword", kNetworkErrorColon, reply);
  return gateway::ReadSetPasswordReply(reply.body);
}

TSendSMSRsp SendSMS(const std::string& numbers, const std::string& text, const std::string& messageId) {
  Fields fields = WithFields(gateway::SignedFields(LoginName.Get(), LoginPassword.Get()),
                             {{"MobileNumber", numbers}, {"MsgContent", text}, {"MsgIdentify", messageId}});
  HttpReply reply = PostSoap("SendSMSReq", std::move(fields));
  if (reply.Failed()) return NetworkFailure<TSendSMSRsp>("SendSMS", kNetworkError, reply);
  gateway::SendSMSReply read = gateway::ReadSendSMSReply(reply.body);
  // Only a reply holding SendSMSRsp changes Balance. A network failure or an unreadable body
  // leaves the last known value.
  if (read.hasResponse) {
    // The gateway reports the balance with every answer, refusals included.
    Balance = read.rsp.SMSCount;
    // The listener is taken out and called only when one is set; with an empty listener nobody is
    // told.
    if (BalanceListener listener = balanceListener.Get()) listener(read.rsp.SMSCount);
  }
  return read.rsp;
}

TSMSDelivery QuerySMSDelivery(std::vector<std::string>& DeliveryNumbers,
                              std::vector<std::string>& DeliveryContents,
                              std::vector<std::string>& DeliveryTimes,
                              std::vector<std::string>& DeliveryCodes) {
  HttpReply reply =
      PostSoap("QuerySMSDeliveryReq", gateway::SignedFields(LoginName.Get(), LoginPassword.Get()));
  // On failure the lists are left as they were. On success the reader appends to them, so entries
  // already present remain.
  if (reply.Failed()) return NetworkFailure<TSMSDelivery>("QuerySMSDelivery", kNetworkError, reply);
  return gateway::ReadQuerySMSDeliveryReply(reply.body, DeliveryNumbers, DeliveryContents, DeliveryTimes,
                                            DeliveryCodes);
}

TSendSMSRsp SubmitTimedSMS(const std::string& numbers, const std::string& text, const std::string& messageId,
                           const std::string& sendTime) {
  // Form operations send the login password itself rather than an AuthKey, and TimeStamp carries
  // the requested send time.
  HttpReply reply = PostForm("/vlimserver/sendSMS.do", {{"UserName", LoginName.Get()},
                                                        {"Password", LoginPassword.Get()},
                                                        {"MobileNumber", numbers},
                                                        {"MsgContent", text},
                                                        {"MsgIdentify", messageId},
                                                        {"TimeStamp", sendTime}});
  if (reply.Failed()) return NetworkFailure<TSendSMSRsp>("SubmitTimedSMS", kNetworkError, reply);
  return gateway::ReadFormReply(reply.body, gateway::kTimedSubmitOkText, gateway::kTimedSubmitFailedText);
}

TSendSMSRsp CancelTimedSMS(const std::string& messageId, const std::string& timeStamp) {
  // The caller's timeStamp is sent as given, unlike the SOAP operations, which sign the current
  // minute.
  HttpReply reply = PostForm("/vlimserver/cancelSms.do", {{"UserName", LoginName.Get()},
                                                          {"Password", LoginPassword.Get()},
                                                          {"MsgIdentify", messageId},
                                                          {"TimeStamp", timeStamp}});
  if (reply.Failed()) return NetworkFailure<TSendSMSRsp>("CancelTimedSMS", kNetworkError, reply);
  return gateway::ReadFormReply(reply.body, gateway::kTimedCancelOkText, gateway::kTimedCancelFailedText);
}

// Replaces any earlier listener; passing an empty function stops the notifications.
void SetBalanceListener(BalanceListener listener) { balanceListener = std::move(listener); }

} // namespace smevo
