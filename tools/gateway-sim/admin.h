// The administration interface under /_admin/: JSON over HTTP (UTF-8) that
// lets a test or an operator create accounts, queue inbound messages, read
// what was sent and received, and inject faults.
#pragma once

#include <httplib.h>

#include "state.h"

namespace sim {

inline constexpr const char* kAdminPrefix = "/_admin";

// Fault kinds the traffic handler knows.
bool IsFaultKind(const std::string& kind);

void RegisterAdmin(httplib::Server& server, GatewayState& state);

// Reads one account object as /_admin/accounts takes it: missing fields get
// `base`'s values. Throws std::invalid_argument with a readable reason.
Account AccountFromJson(const std::string& jsonText, const Account& base);

} // namespace sim
