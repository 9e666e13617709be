// The six operations of the SMS gateway. Each is one synchronous HTTP
// exchange; none throws for a network or reply failure: the record's
// StatusCode is "0" on success, the gateway's code on refusal, "-1" for an
// unreadable reply and "-2" for a network failure. Inputs and outputs are
// UTF-8; the wire is GBK. Safe to call from several threads at once.
//
// Input text that GBK cannot carry raises ConvertError before anything is
// sent; the callers check their texts first. Network waits are bounded by the
// settings GatewayConnectTimeout and GatewayTimeout.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace smevo {

struct TSendAuthUserRsp {
  std::string StatusCode, StatusText, SMSCount, MMSCount, MaxSMSlength, UnitSMSlength, MaxUserCount,
      UserSepartor;
};

struct TSetPasswordRsp {
  std::string StatusCode, StatusText;
};

struct TSendSMSRsp {
  std::string StatusCode, StatusText, MessageID, SMSCount, MMSCount;
};

struct TSMSDelivery {
  std::string StatusCode, StatusText;
  int Count = 0;
};

TSendAuthUserRsp SendAuthUser(const std::string& userName, const std::string& password);
TSetPasswordRsp SetPassword(const std::string& oldPassword, const std::string& newPassword);
TSendSMSRsp SendSMS(const std::string& numbers, const std::string& text, const std::string& messageId);
TSMSDelivery QuerySMSDelivery(std::vector<std::string>& DeliveryNumbers,
                              std::vector<std::string>& DeliveryContents,
                              std::vector<std::string>& DeliveryTimes,
                              std::vector<std::string>& DeliveryCodes);
// sendTime: 12 digits yyyyMMddHHmm.
TSendSMSRsp SubmitTimedSMS(const std::string& numbers, const std::string& text, const std::string& messageId,
                           const std::string& sendTime);
TSendSMSRsp CancelTimedSMS(const std::string& messageId, const std::string& timeStamp);

// Called after every SendSMS reply that updated Balance, with the new value,
// on the calling thread. The window posts it to its own thread.
using BalanceListener = std::function<void(const std::string& balance)>;
void SetBalanceListener(BalanceListener listener);

// ---- wire building blocks (exposed for tests and the stand-in) ----

// MD5 of HexEncode(GBK user name) + timeStamp + GBK secret, 32 lower-case hex
// digits. Inputs are UTF-8.
std::string ComputeAuthKey(const std::string& userName, const std::string& timeStamp,
                           const std::string& secret);

// The SOAP envelope, GBK bytes, with the fields in the given order (values UTF-8).
std::string BuildEnvelope(const std::string& requestName,
                          const std::vector<std::pair<std::string, std::string>>& fields);

// A form body: name=value pairs joined by '&', GBK, without percent-encoding.
std::string BuildFormBody(const std::vector<std::pair<std::string, std::string>>& fields);

} // namespace smevo
