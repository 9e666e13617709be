// Request bodies of the gateway: the SOAP envelope and the form body.
// BuildEnvelope, BuildFormBody and ComputeAuthKey are declared in gateway.h.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace smevo::gateway {

using Fields = std::vector<std::pair<std::string, std::string>>;

inline constexpr const char* kSoapContentType = "text/xml;charset=gbk";
inline constexpr const char* kFormContentType = "application/x-www-form-urlencoded; charset=gbk";

// The envelope for the given service namespace (GBK bytes).
std::string BuildEnvelopeFor(const std::string& serviceNamespace, const std::string& requestName,
                             const Fields& fields);

// The SOAPAction header line for a request of the service namespace.
std::string SoapActionHeader(const std::string& serviceNamespace, const std::string& requestName);

// UserName, TimeStamp (the current minute) and AuthKey signed with secret.
Fields SignedFields(const std::string& userName, const std::string& secret);

} // namespace smevo::gateway
