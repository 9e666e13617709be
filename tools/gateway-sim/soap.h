// The SOAP side of the gateway: the four GBK document operations in the
// service namespace and the UTF-8 signature-position service.
#pragma once

#include <string>

#include "reply.h"
#include "state.h"

namespace sim {

inline constexpr const char* kOtoNamespace = "urn:Unit_ServerIntf-ITKRVT_OTO";

// Answers one SOAP request; soapAction is the header as received (quotes
// included), body the raw request bytes.
Reply HandleSoap(GatewayState& state, const std::string& serviceNamespace, const std::string& soapAction,
                 const std::string& body);

// A GBK envelope whose body holds only a SOAP Fault.
std::string GbkFaultEnvelope(const std::string& faultCode, const std::string& faultText);
// A well-formed GBK envelope with an empty body.
std::string GbkEmptyEnvelope();

} // namespace sim
