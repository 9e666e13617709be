// Reading of gateway replies: the bytes become a pugixml document, and
// elements are looked up by name anywhere in it.
#pragma once

#include <pugixml.hpp>

#include <string>
#include <string_view>

namespace smevo::gateway {

enum class ReplyCharset {
  Gbk,  // taken as GBK whatever the XML declaration says
  Utf8, // taken as UTF-8
  // GBK when the XML declaration names GBK (or GB2312, GB18030, CP936) or the
  // bytes are not valid UTF-8; UTF-8 otherwise.
  Declared,
};

class XmlReply {
public:
  // False when the bytes are not a well-formed document: one root element,
  // nothing but markup and white space outside it, balanced tags, and every
  // '&' starting a predefined entity or a character reference to a
  // character other than NUL (no surrogate, nothing past U+10FFFF).
  bool Parse(std::string_view bytes, ReplyCharset charset);

  // The first element, in document order, whose name as written in the reply
  // is name (so "m:StatusCode" is not a "StatusCode"); an empty node when
  // there is none. The namespace an element is in does not matter.
  pugi::xml_node FindFirst(std::string_view name) const;

  // The same, comparing names without their prefixes ("SOAP-ENV:Fault" is a
  // "Fault"): remote-procedure replies put prefixes on their elements.
  pugi::xml_node FindFirstLocal(std::string_view localName) const;

  // Stores the text content of the first element named name into field;
  // leaves field alone when there is no such element.
  void ReadField(std::string_view name, std::string& field) const;

  const pugi::xml_document& Document() const { return doc_; }

private:
  pugi::xml_document doc_;
};

// An element or attribute name without its prefix ("soap:Body" -> "Body").
std::string_view LocalName(const char* qualifiedName);

// The concatenated text of every text and CDATA node below node (or the
// node's own value when it is one).
std::string TextContent(pugi::xml_node node);

} // namespace smevo::gateway
