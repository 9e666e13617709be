/*
 * Calls the gateway's signature-position operation as a SOAP 1.1 RPC and turns its reply into an
 * integer or a SoapError. SetSignaturePosition builds the envelope with rpc::BuildRequest, posts
 * it with gateway::HttpPost under the matching SOAPAction header, and then reads the body. A
 * transport failure, an HTTP error status or a SOAP fault each becomes a SoapError. Otherwise
 * rpc::ReadIntResult extracts the integer result.
 */
#include "gateway/signature_service.h"

#include <charconv>

#include "app/error.h"
#include "app/globals.h"
#include "app/utils.h"
#include "gateway/transport.h"
#include "gateway/xml_reply.h"

namespace smevo {
namespace {

// Replaces the five XML-special characters with their predefined entities, so a value "a<b" is
// sent as "a&lt;b" and cannot end its element early.
std::string EscapeXml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    switch (ch) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '"': out += "&quot;"; break;
    case '\'': out += "&apos;"; break;
    default: out += ch;
    }
  }
  return out;
}

} // namespace

namespace rpc {

std::string BuildRequest(const std::string& operation,
                         const std::vector<std::pair<std::string, std::string>>& params) {
  std::string xml = R"(<?xml version="1.0" encoding="utf-8"?>)"
                    R"(<SOAP-ENV:Envelope xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/")"
                    R"( xmlns:xsd="http://www.w3.org/2001/XMLSchema")"
                    R"( xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance")"
                    R"( xmlns:SOAP-ENC="http://schemas.xmlsoap.org/soap/encoding/">)"
                    R"(<SOAP-ENV:Body SOAP-ENV:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/">)";
  // The operation element gets the prefix NS1, bound to kOtoNamespace; each parameter below it is
  // typed xsd:string, as SOAP encoding expects.
  xml += "<NS1:" + operation + " xmlns:NS1=\"" + kOtoNamespace + "\">";
  for (const auto& [name, value] : params)
    xml += "<" + name + " xsi:type=\"xsd:string\">" + EscapeXml(value) + "</" + name + ">";
  xml += "</NS1:" + operation + "></SOAP-ENV:Body></SOAP-ENV:Envelope>";
  return xml;
}

std::string SoapAction(const std::string& operation) {
  return std::string("\"") + kOtoNamespace + "#" + operation + "\"";
}

std::string ReadFault(std::string_view body) {
  gateway::XmlReply xml;
  // A body that does not parse counts as holding no fault, so the caller falls back to its own
  // error text.
  if (!xml.Parse(body, gateway::ReplyCharset::Declared)) return {};
  pugi::xml_node fault = xml.FindFirstLocal("Fault");
  if (!fault) return {};
  std::string text, code;
  for (pugi::xml_node child : fault.children()) {
    if (child.type() != pugi::node_element) continue;
    if (gateway::LocalName(child.name()) == "faultstring")
      text = std::string(TrimBlanks(gateway::TextContent(child)));
    if (gateway::LocalName(child.name()) == "faultcode")
      code = std::string(TrimBlanks(gateway::TextContent(child)));
  }
  // faultstring wins over faultcode. A Fault with neither still yields the non-empty "SOAP Fault",
  // so callers never mistake it for success.
  if (!text.empty()) return text;
  return code.empty() ? std::string("SOAP Fault") : code;
}

int ReadIntResult(std::string_view body, const std::string& operation) {
  gateway::XmlReply xml;
  if (!xml.Parse(body, gateway::ReplyCharset::Declared)) throw SoapError("应答不是有效的 XML 文档");
  // The fault is checked before the response element, so a fault reply throws its own text rather
  // than a missing-response message.
  if (std::string fault = ReadFault(body); !fault.empty()) throw SoapError(fault);
  pugi::xml_node response = xml.FindFirstLocal(operation + "Response");
  if (!response) throw SoapError("应答中没有 " + operation + "Response");
  // The result is the element named "return", or else the response's first element.
  pugi::xml_node result;
  for (pugi::xml_node child : response.children()) {
    if (child.type() != pugi::node_element) continue;
    // The first element is kept as the fallback, but a later "return" replaces it. For
    // <a>5</a><return>7</return> the result is 7.
    if (!result) result = child;
    if (gateway::LocalName(child.name()) == "return") {
      result = child;
      break;
    }
  }
  if (!result) throw SoapError("应答中没有 " + operation + " 的结果");
  std::string text(TrimBlanks(gateway::TextContent(result)));
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole trimmed text must be an integer: "-1" gives -1, while "12x", "" or a number out of
  // int range throws.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size())
    throw SoapError(operation + " 的结果不是整数：" + text);
  return value;
}

} // namespace rpc

int SignatureService::SetSignaturePosition(const std::string& userName, const std::string& password,
                                           const std::string& position) {
  const std::string operation = kSetSignaturePositionOperation;
  std::string request =
      rpc::BuildRequest(operation, {{"UserName", userName}, {"Password", password}, {"QMWZ", position}});
  // An empty endpoint throws here, naming the settings key, instead of letting HttpPost return it
  // as a reply error.
  if (endpoint_.empty()) throw SoapError(gateway::MissingAddressText());
  gateway::HttpReply reply = gateway::HttpPost(endpoint_, "text/xml; charset=utf-8",
                                               {"SOAPAction: " + rpc::SoapAction(operation)}, request);
  if (!reply.transferred) throw SoapError(reply.error);
  // Faults commonly come with HTTP 500, so the fault text is preferred over the status line.
  if (reply.status >= 400) {
    std::string fault = rpc::ReadFault(reply.body);
    throw SoapError(fault.empty() ? reply.FailureText() : fault);
  }
  return rpc::ReadIntResult(reply.body, operation);
}

// The endpoint is read on each call, so a changed setting takes effect on the next call.
SignatureService SignatureServiceAtEndpoint() { return SignatureService(OtoEndpoint()); }

} // namespace smevo
