// The gateway's signature-position service: SOAP 1.1 RPC calls in SOAP
// encoding, UTF-8, under the interface namespace the gateway publishes
// (kOtoNamespace, wire data as the gateway spells it). Unlike the six gateway operations, a call that fails
// (no connection, HTTP error, SOAP fault, unreadable reply) throws SoapError
// whose message is the fault string or the transport's error text.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace smevo {

inline constexpr const char* kOtoNamespace = "urn:Unit_ServerIntf-ITKRVT_OTO";
// The operation that sets the signature position, as named on the wire.
inline constexpr const char* kSetSignaturePositionOperation = "XGQMWZ";

class SignatureService {
public:
  explicit SignatureService(std::string endpoint) : endpoint_(std::move(endpoint)) {}

  const std::string& Endpoint() const { return endpoint_; }

  // Sets where the gateway puts the operator's signature: `position` "1"
  // before the message text, "0" after (sent as the operation's QMWZ). Returns the gateway's result (1 done,
  // -1 wrong account or password, -20 server error).
  int SetSignaturePosition(const std::string& userName, const std::string& password,
                           const std::string& position);

private:
  std::string endpoint_;
};

// The interface at OtoEndpoint(), read at the time of the call.
SignatureService SignatureServiceAtEndpoint();

namespace rpc {

// The request envelope of an operation with string parameters, in order.
std::string BuildRequest(const std::string& operation,
                         const std::vector<std::pair<std::string, std::string>>& params);

// The SOAPAction header value (with its quotes) of an operation.
std::string SoapAction(const std::string& operation);

// The integer `return` of <operation>Response in a successful reply body.
// Throws SoapError for a fault or a reply without a readable result.
int ReadIntResult(std::string_view body, const std::string& operation);

// The fault string (or fault code) of a SOAP Fault in body; empty when the
// body holds no fault.
std::string ReadFault(std::string_view body);

} // namespace rpc
} // namespace smevo
