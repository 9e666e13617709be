#include "gateway/envelope.h"

#include <dlfcn.h>
#include <openssl/evp.h>

#include <stdexcept>

#include "app/gbk.h"
#include "app/globals.h"
#include "app/utils.h"
#include "gateway/gateway.h"

namespace smevo {
namespace {

// MD5 from libcrypto, loaded at the first digest rather than linked: the
// library is only needed once the program talks to the gateway, and every
// library linked in is loaded before the login window can show.
struct Md5Digest {
  EVP_MD* md;
  decltype(&::EVP_Digest) digest;
};

const Md5Digest& Md5() {
  // A failed load throws and is tried again by the next call. The digest is
  // fetched once (named through EVP_md5() it would be looked up in the
  // providers on every use); it may be used by several threads at once.
  static const Md5Digest api = [] {
    void* lib = ::dlopen("libcrypto.so.3", RTLD_NOW | RTLD_LOCAL);
    if (!lib) lib = ::dlopen("libcrypto.so", RTLD_NOW | RTLD_LOCAL);
    if (!lib) throw std::runtime_error("MD5 digest unavailable: libcrypto could not be loaded");
    auto fetch = reinterpret_cast<decltype(&::EVP_MD_fetch)>(::dlsym(lib, "EVP_MD_fetch"));
    auto digest = reinterpret_cast<decltype(&::EVP_Digest)>(::dlsym(lib, "EVP_Digest"));
    EVP_MD* md = fetch ? fetch(nullptr, "MD5", nullptr) : nullptr;
    if (!md || !digest) throw std::runtime_error("MD5 digest unavailable");
    return Md5Digest{md, digest};
  }();
  return api;
}

} // namespace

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
  const Md5Digest& md5 = Md5();
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (md5.digest(signedText.data(), signedText.size(), digest, &length, md5.md, nullptr) != 1 || length != 16)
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
