#include "gateway/envelope.h"

#include <openssl/evp.h>

#include <stdexcept>

#include "app/gbk.h"
#include "app/globals.h"
#include "app/utils.h"
#include "gateway/gateway.h"

namespace smevo {
namespace gateway {

std::string BuildEnvelopeFor(const std::string& serviceNamespace, const std::string& requestName,
                             const Fields& fields) {
  // The one request name whose tags the gateway expects with an extra space.
  const bool spaced = requestName == "QuerySMSDeliveryReq";
  std::string xml = R"(<?xml version="1.0" encoding="gbk"?>)"
                    R"(<soap:Envelope xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance")"
                    R"( xmlns:xsd="http://www.w3.org/2001/XMLSchema")"
                    R"( xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/">)"
                    "<soap:Body>";
  xml += "<" + requestName + (spaced ? "  " : " ") + "xmlns=\"" + serviceNamespace + "\">";
  // Values go in as they are: the callers keep '<', '>' and '&' out of them.
  for (const auto& [name, value] : fields)
    xml += "<" + name + ">" + value + "</" + name + ">";
  xml += "</" + requestName + (spaced ? " >" : ">") + "</soap:Body></soap:Envelope>";
  return Utf8ToGbk(xml);
}

std::string SoapActionHeader(const std::string& serviceNamespace, const std::string& requestName) {
  return "SOAPAction: \"" + serviceNamespace + requestName + "\"";
}

Fields SignedFields(const std::string& userName, const std::string& secret) {
  std::string timeStamp = MinuteTimestamp();
  std::string authKey = ComputeAuthKey(userName, timeStamp, secret);
  return {{"UserName", userName}, {"TimeStamp", timeStamp}, {"AuthKey", authKey}};
}

} // namespace gateway

std::string ComputeAuthKey(const std::string& userName, const std::string& timeStamp,
                           const std::string& secret) {
  std::string signedText = HexEncode(Utf8ToGbk(userName), 0) + timeStamp + Utf8ToGbk(secret);
  // Fetched once: a digest named by EVP_md5() is looked up in the providers
  // on every use. A fetched digest may be used by several threads at once.
  static EVP_MD* const md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!md5 || EVP_Digest(signedText.data(), signedText.size(), digest, &length, md5, nullptr) != 1 ||
      length != 16)
    throw std::runtime_error("MD5 digest unavailable");
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * length);
  for (unsigned int i = 0; i < length; ++i) {
    hex += kDigits[digest[i] >> 4];
    hex += kDigits[digest[i] & 0x0F];
  }
  return hex;
}

std::string BuildEnvelope(const std::string& requestName,
                          const std::vector<std::pair<std::string, std::string>>& fields) {
  return gateway::BuildEnvelopeFor(GatewayNamespace.Get(), requestName, fields);
}

std::string BuildFormBody(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string body;
  for (const auto& [name, value] : fields) {
    if (!body.empty()) body += '&';
    body += name + "=" + value; // no percent-encoding: the gateway reads the GBK text as it is
  }
  return Utf8ToGbk(body);
}

} // namespace smevo
