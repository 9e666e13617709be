// How each operation reads the gateway's reply body. These functions take the
// raw bytes (GBK, whatever the reply declares) and never throw for a bad
// reply: they fill the record's StatusCode and StatusText as the operations
// return them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/globals.h"
#include "gateway/gateway.h"

namespace smevo::gateway {

inline constexpr const char* kBadReplyText = "应答包体错";
inline constexpr const char* kBadDeliveryReplyText = "解析包体";
inline constexpr const char* kTimedSubmitOkText = "定时短信提交成功";
inline constexpr const char* kTimedSubmitFailedText = "定时短信提交失败";
inline constexpr const char* kTimedCancelOkText = "定时短信取消成功";
inline constexpr const char* kTimedCancelFailedText = "定时短信取消失败";

// limits: the current account limits, kept where the reply has none.
TSendAuthUserRsp ReadSendAuthUserReply(std::string_view body, const AccountLimitsT& limits);

TSetPasswordRsp ReadSetPasswordReply(std::string_view body);

struct SendSMSReply {
  TSendSMSRsp rsp;
  bool hasResponse = false; // the reply held SendSMSRsp: the balance is to be updated
};
SendSMSReply ReadSendSMSReply(std::string_view body);

// Appends one entry per received message to each list.
TSMSDelivery ReadQuerySMSDeliveryReply(std::string_view body, std::vector<std::string>& numbers,
                                       std::vector<std::string>& contents, std::vector<std::string>& times,
                                       std::vector<std::string>& codes);

// A form operation's reply: success only when the body is exactly "0".
TSendSMSRsp ReadFormReply(std::string_view body, const char* okText, const char* failedText);

} // namespace smevo::gateway
