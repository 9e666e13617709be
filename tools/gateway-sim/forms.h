// The two form endpoints for timed messages. Bodies are GBK name=value pairs
// joined by '&' and are not percent-encoded; the answer is plain text, "0"
// on success and a non-zero code otherwise.
#pragma once

#include <string>

#include "reply.h"
#include "state.h"

namespace sim {

inline constexpr const char* kSubmitPath = "/vlimserver/sendSMS.do";
inline constexpr const char* kCancelPath = "/vlimserver/cancelSms.do";

// path is kSubmitPath or kCancelPath.
Reply HandleForm(GatewayState& state, const std::string& path, const std::string& body);

} // namespace sim
