// The gateway's remote-procedure interface ITKRVT_OTO: SOAP 1.1 RPC calls in
// SOAP encoding, UTF-8. Unlike the six gateway operations, a call that fails
// (no connection, HTTP error, SOAP fault, unreadable reply) throws SoapError
// whose message is the fault string or the transport's error text.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace smevo {

inline constexpr const char* kOtoNamespace = "urn:Unit_ServerIntf-ITKRVT_OTO";

class ITKRVT_OTO {
public:
  explicit ITKRVT_OTO(std::string endpoint) : endpoint_(std::move(endpoint)) {}

  const std::string& Endpoint() const { return endpoint_; }

  // Sets where the gateway puts the operator's signature: QMWZ "1" before the
  // message text, "0" after. Returns the gateway's result (1 done, -1 wrong
  // account or password, -20 server error).
  int XGQMWZ(const std::string& UserName, const std::string& Password, const std::string& QMWZ);

private:
  std::string endpoint_;
};

// The interface at OtoEndpoint(), read at the time of the call.
ITKRVT_OTO GetITKRVT_OTO();

namespace oto {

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

} // namespace oto
} // namespace smevo
