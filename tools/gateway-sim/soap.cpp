/*
 * Answers SOAP requests in two dialects, chosen by the SOAPAction header. An action made of the
 * OTO namespace, '#' and an operation name goes to OtoCall, which reads a UTF-8 body and answers
 * in a UTF-8 RPC-style envelope. An action equal to the service namespace plus one of four request
 * names has its body GBK-decoded and parsed. Its operation then turns the GatewayState result into
 * a GBK envelope. Both dialects find elements by local name only and read fields through Field,
 * and malformed or unknown requests get SOAP faults with HTTP 500.
 */
#include "soap.h"

#include <cstring>
#include <pugixml.hpp>
#include <utility>
#include <vector>

#include "app/gbk.h"

namespace sim {

namespace {

constexpr const char* kEnvelopeStart =
    "<soap:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
    "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>";
constexpr const char* kEnvelopeEnd = "</soap:Body></soap:Envelope>";

using Fields = std::vector<std::pair<std::string, std::string>>;

// Field values are taken byte for byte: line breaks stay CR LF (they count
// two characters when a message is charged), so no end-of-line folding.
constexpr unsigned kParseOptions = pugi::parse_default & ~pugi::parse_eol;

std::string Element(const std::string& name, const std::string& value) {
  // Only the value is escaped; every name passed in this file is a fixed tag string.
  return "<" + name + ">" + XmlEscape(value) + "</" + name + ">";
}

std::string Elements(const Fields& fields) {
  std::string out;
  for (const auto& [name, value] : fields)
    out += Element(name, value);
  return out;
}

// The whole envelope in UTF-8, converted to GBK for the wire.
Reply GbkEnvelope(const std::string& bodyContent, int status = 200) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"gbk\"?>";
  xml += kEnvelopeStart;
  xml += bodyContent;
  xml += kEnvelopeEnd;
  // The XML is built as UTF-8 and converted as a whole, so the bytes match the gbk named in the
  // declaration.
  return {status, kGbkXml, smevo::Utf8ToGbk(xml)};
}

Reply Response(const std::string& ns, const std::string& name, const std::string& inner) {
  // The response element carries the service namespace as its default namespace, which its
  // unprefixed children inherit.
  return GbkEnvelope("<" + name + " xmlns=\"" + XmlEscape(ns) + "\">" + inner + "</" + name + ">");
}

std::string FaultBody(const std::string& code, const std::string& text) {
  return "<soap:Fault>" + Element("faultcode", code) + Element("faultstring", text) + "</soap:Fault>";
}

// Client faults go out with HTTP 500, whereas GbkEnvelope defaults to 200.
Reply ClientFault(const std::string& text) { return GbkEnvelope(FaultBody("soap:Client", text), 500); }

std::string_view LocalName(const char* name) {
  const char* colon = std::strrchr(name, ':');
  // Strips any prefix: "soap:Body" gives "Body", "a:b:c" gives "c", and a plain name stays as it
  // is.
  return colon ? std::string_view(colon + 1) : std::string_view(name);
}

pugi::xml_node FindElement(const pugi::xml_node& root, std::string_view localName) {
  // find_node searches descendants depth-first and returns the first element with that local name,
  // wherever it sits and whatever its namespace; it returns an empty node if none matches.
  return root.find_node([&](const pugi::xml_node& node) {
    return node.type() == pugi::node_element && LocalName(node.name()) == localName;
  });
}

std::string TextContent(const pugi::xml_node& node) {
  std::string out;
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    // Text and CDATA of all nested elements are joined in document order; comments and processing
    // instructions add nothing.
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
      out += child.value();
    else if (child.type() == pugi::node_element)
      out += TextContent(child);
  }
  return out;
}

// The value of the request's field: the child element of that local name,
// or failing that the child element at `position` (remote-procedure clients
// may name parameters their own way).
std::string Field(const pugi::xml_node& request, std::string_view name, int position = -1) {
  int index = 0;
  pugi::xml_node byPosition;
  for (pugi::xml_node child = request.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    // A child with the wanted name wins even after the positional one has been seen. Example: for
    // <x>a</x><Password>p</Password>, Field(call, "UserName", 0) returns "a" and Field(call,
    // "Password", 1) returns "p"; a missing field gives an empty string.
    if (LocalName(child.name()) == name) return TextContent(child);
    // Only element children are counted, and position -1 never matches.
    if (index++ == position) byPosition = child;
  }
  return byPosition ? TextContent(byPosition) : std::string();
}

std::string Unquote(std::string text) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front()))
    text.erase(0, 1);
  while (!text.empty() && blank(text.back()))
    text.pop_back();
  // Example: the header value  "urn:a#Op"  becomes urn:a#Op; one pair of quotes is removed, and
  // only when both ends carry one.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  return text;
}

Reply SendAuthUser(GatewayState& state, const std::string& ns, const pugi::xml_node& request) {
  LoginResult login =
      state.Login(Field(request, "UserName"), Field(request, "TimeStamp"), Field(request, "AuthKey"));
  Fields fields{{"StatusCode", login.status.code}, {"StatusText", login.status.text}};
  // Account figures are sent only on a successful login; a failure gives just the code and text.
  if (login.status.Ok()) {
    const Account& a = login.account;
    fields.insert(fields.end(), {{"SMSCount", std::to_string(a.balance)},
                                 {"MMSCount", std::to_string(a.mms)},
                                 {"MaxSMSlength", std::to_string(a.maxSmsLength)},
                                 {"UnitSMSlength", std::to_string(a.unitSmsLength)},
                                 {"MaxUserCount", std::to_string(a.maxUserCount)},
                                 {"UserSepartor", a.separator}});
  }
  return Response(ns, "SendAuthUserRsp", Elements(fields));
}

Reply SetPassword(GatewayState& state, const std::string& ns, const pugi::xml_node& request) {
  Status result = state.ChangePassword(Field(request, "UserName"), Field(request, "TimeStamp"),
                                       Field(request, "AuthKey"), Field(request, "NewPassword"));
  return Response(ns, "SetPasswordRsp", Elements({{"StatusCode", result.code}, {"StatusText", result.text}}));
}

Reply SendSms(GatewayState& state, const std::string& ns, const pugi::xml_node& request) {
  SendResult sent = state.SendSms(Field(request, "UserName"), Field(request, "TimeStamp"),
                                  Field(request, "AuthKey"), Field(request, "MobileNumber"),
                                  Field(request, "MsgContent"), Field(request, "MsgIdentify"));
  // All five fields are sent whatever the status, with whatever values SendResult carries.
  return Response(ns, "SendSMSRsp",
                  Elements({{"StatusCode", sent.status.code},
                            {"StatusText", sent.status.text},
                            {"MessageID", sent.messageId},
                            {"SMSCount", std::to_string(sent.balance)},
                            {"MMSCount", std::to_string(sent.mms)}}));
}

Reply QueryDelivery(GatewayState& state, const std::string& ns, const pugi::xml_node& request) {
  QueryResult query =
      state.Query(Field(request, "UserName"), Field(request, "TimeStamp"), Field(request, "AuthKey"));
  std::string inner = Elements({{"StatusCode", query.status.code}, {"StatusText", query.status.text}});
  // The Delivery list appears only on success; a success with no messages yields an empty
  // <Delivery></Delivery>.
  if (query.status.Ok()) {
    inner += "<Delivery>";
    for (const auto& m : query.messages)
      inner += "<Message>" +
               Elements({{"SourceNumber", m.number},
                         {"Content", m.content},
                         {"ReceiveTime", m.time},
                         {"SPCode", m.code}}) +
               "</Message>";
    inner += "</Delivery>";
  }
  return Response(ns, "QuerySMSDeliveryRsp", inner);
}

Reply OtoEnvelope(const std::string& bodyContent, int status = 200) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                    "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                    "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
                    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                    "xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\">"
                    "<SOAP-ENV:Body SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">";
  xml += bodyContent;
  xml += "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
  // This dialect goes out in UTF-8 without GBK conversion, matching its declaration.
  return {status, kUtf8Xml, xml};
}

Reply OtoFault(const std::string& code, const std::string& text) {
  return OtoEnvelope("<SOAP-ENV:Fault>" + Element("faultcode", code) + Element("faultstring", text) +
                         "</SOAP-ENV:Fault>",
                     500);
}

Reply OtoCall(GatewayState& state, const std::string& operation, const std::string& body) {
  // XGQMWZ is the only operation served; any other name gets a server fault naming it, escaped by
  // Element.
  if (operation != "XGQMWZ") return OtoFault("SOAP-ENV:Server", "方法 " + operation + " 未实现");
  // The interface speaks UTF-8; take GBK only from a client that ignores that.
  std::string text = smevo::IsValidUtf8(body) ? body : smevo::GbkToUtf8Lossy(body);
  pugi::xml_document doc;
  // The text handed to pugixml is UTF-8 either way, so UTF-8 is forced rather than taken from the
  // request's declaration.
  if (!doc.load_buffer(text.data(), text.size(), kParseOptions, pugi::encoding_utf8))
    return OtoFault("SOAP-ENV:Client", "请求包体不是合法的XML");
  pugi::xml_node call = FindElement(doc, operation);
  if (!call) return OtoFault("SOAP-ENV:Client", "请求中没有 " + operation + " 元素");
  // Parameters are looked up by name, or else by position 0, 1 or 2, so an RPC client that names
  // them differently still gets through. The returned code is sent as an xsd:int.
  int rc = state.SetSignaturePosition(Field(call, "UserName", 0), Field(call, "Password", 1),
                                      Field(call, "QMWZ", 2));
  return OtoEnvelope("<NS1:XGQMWZResponse xmlns:NS1=\"" + std::string(kOtoNamespace) +
                     "\"><return xsi:type=\"xsd:int\">" + std::to_string(rc) +
                     "</return></NS1:XGQMWZResponse>");
}

} // namespace

std::string GbkFaultEnvelope(const std::string& faultCode, const std::string& faultText) {
  // Only the bytes are returned; callers choose the HTTP status, as FaultReply does with 500 or
  // 200.
  return GbkEnvelope(FaultBody(faultCode, faultText)).body;
}

std::string GbkEmptyEnvelope() { return GbkEnvelope("").body; }

Reply HandleSoap(GatewayState& state, const std::string& serviceNamespace, const std::string& soapAction,
                 const std::string& body) {
  std::string action = Unquote(soapAction);
  const std::string otoPrefix = std::string(kOtoNamespace) + "#";
  // The OTO prefix is tested before the empty-action check, and this dialect needs no match
  // against the service namespace.
  if (action.rfind(otoPrefix, 0) == 0) return OtoCall(state, action.substr(otoPrefix.size()), body);

  using Operation = Reply (*)(GatewayState&, const std::string&, const pugi::xml_node&);
  static const std::pair<const char*, Operation> kOperations[] = {
      {"SendAuthUserReq", SendAuthUser},
      {"SetPasswordReq", SetPassword},
      {"SendSMSReq", SendSms},
      {"QuerySMSDeliveryReq", QueryDelivery},
  };
  if (action.empty()) return ClientFault("缺少SOAPAction");
  for (const auto& [name, operation] : kOperations) {
    if (action != serviceNamespace + name) continue;
    // These bodies are always read as GBK, whatever their XML declaration says.
    std::string text = smevo::GbkToUtf8Lossy(body);
    pugi::xml_document doc;
    if (!doc.load_buffer(text.data(), text.size(), kParseOptions, pugi::encoding_utf8))
      return ClientFault("请求包体不是合法的XML");
    // The request element may sit anywhere under the envelope; its local name must equal the
    // operation's request name.
    pugi::xml_node request = FindElement(doc, name);
    if (!request) return ClientFault(std::string("请求中没有 ") + name + " 元素");
    return operation(state, serviceNamespace, request);
  }
  // Reached when the action matches neither dialect.
  return ClientFault("未知的SOAPAction");
}

} // namespace sim
