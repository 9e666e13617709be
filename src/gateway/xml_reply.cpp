#include "gateway/xml_reply.h"

#include <algorithm>

#include "app/gbk.h"

namespace smevo::gateway {
namespace {

bool IsText(pugi::xml_node node) {
  return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

// The text after a leading XML declaration: the reply's own claim about its
// encoding no longer holds once the text has been converted.
std::string_view WithoutDeclaration(std::string_view text) {
  if (!text.starts_with("<?xml")) return text;
  if (text.size() > 5 && text[5] != ' ' && text[5] != '\t' && text[5] != '\r' && text[5] != '\n' &&
      text[5] != '?')
    return text; // a processing instruction such as <?xml-stylesheet ...?>
  auto end = text.find("?>");
  if (end == std::string_view::npos) return text; // let the parser reject it
  return text.substr(end + 2);
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& ch : out)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return out;
}

// The encoding named by a leading XML declaration, lower case; empty when none.
std::string DeclaredEncoding(std::string_view bytes) {
  if (!bytes.starts_with("<?xml")) return {};
  std::string_view decl = bytes.substr(0, bytes.find("?>"));
  auto at = decl.find("encoding");
  if (at == std::string_view::npos) return {};
  auto quote = decl.find_first_of("\"'", at);
  if (quote == std::string_view::npos) return {};
  auto close = decl.find(decl[quote], quote + 1);
  if (close == std::string_view::npos) return {};
  return Lower(decl.substr(quote + 1, close - quote - 1));
}

bool IsGbkFamily(const std::string& encoding) {
  return encoding == "gbk" || encoding == "gb2312" || encoding == "gb18030" || encoding == "cp936" ||
         encoding == "x-gbk";
}

// The number of a character reference ("20320" or "x4F60"), or -1 when it is
// not one. Values past U+10FFFF all read as 0x110000.
long CharacterReference(std::string_view ref) {
  if (ref.size() < 2 || ref[0] != '#') return -1;
  std::string_view digits = ref.substr(1);
  const bool hex = digits[0] == 'x';
  if (hex) digits.remove_prefix(1);
  if (digits.empty()) return -1;
  long value = 0;
  for (char c : digits) {
    int d = c >= '0' && c <= '9'          ? c - '0'
            : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
            : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                          : -1;
    if (d < 0) return -1;
    value = std::min(value * (hex ? 16 : 10) + d, 0x110000L);
  }
  return value;
}

// Every '&' outside comments and CDATA sections starts "&name;" with a
// predefined entity, or a character reference "&#n;" / "&#xh;" to a character
// (not NUL, which would cut the text short, nor a surrogate or a number past
// U+10FFFF, which have no UTF-8 form). The parser leaves unknown references
// and bare ampersands as text and writes any number it is given, so they are
// checked here.
bool ReferencesAreWellFormed(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (text.compare(i, 4, "<!--") == 0) {
      auto end = text.find("-->", i + 4);
      if (end == std::string_view::npos) return false;
      i = end + 3;
      continue;
    }
    if (text.compare(i, 9, "<![CDATA[") == 0) {
      auto end = text.find("]]>", i + 9);
      if (end == std::string_view::npos) return false;
      i = end + 3;
      continue;
    }
    if (text[i] != '&') {
      ++i;
      continue;
    }
    auto semi = text.find(';', i + 1);
    if (semi == std::string_view::npos || semi - i > 12) return false;
    std::string_view ref = text.substr(i + 1, semi - i - 1);
    bool ok = ref == "amp" || ref == "lt" || ref == "gt" || ref == "quot" || ref == "apos";
    if (!ok) {
      long ch = CharacterReference(ref);
      ok = ch > 0 && ch <= 0x10FFFF && !(ch >= 0xD800 && ch <= 0xDFFF);
    }
    if (!ok) return false;
    i = semi + 1;
  }
  return true;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Outside the root element only white space, comments, processing
// instructions and a document type may stand. (The parser drops stray text
// there without complaint.)
bool OnlyMarkupOutsideRoot(std::string_view text) {
  std::string_view head = text;
  for (;;) {
    while (!head.empty() && IsSpace(head.front()))
      head.remove_prefix(1);
    std::size_t end = std::string_view::npos;
    if (head.starts_with("<!--"))
      end = head.find("-->");
    else if (head.starts_with("<?"))
      end = head.find("?>");
    else if (head.starts_with("<!DOCTYPE"))
      end = head.find('>');
    else
      break;
    if (end == std::string_view::npos) return false;
    head.remove_prefix(end + (head[end] == '>' ? 1 : head.starts_with("<!--") ? 3 : 2));
  }
  if (head.empty() || head.front() != '<') return false;
  std::string_view tail = head;
  for (;;) {
    while (!tail.empty() && IsSpace(tail.back()))
      tail.remove_suffix(1);
    if (tail.ends_with("-->")) {
      auto start = tail.rfind("<!--");
      if (start == std::string_view::npos) return false;
      tail = tail.substr(0, start);
    } else if (tail.ends_with("?>")) {
      auto start = tail.rfind("<?");
      if (start == std::string_view::npos) return false;
      tail = tail.substr(0, start);
    } else {
      break;
    }
  }
  return !tail.empty() && tail.back() == '>';
}

template <class Match> pugi::xml_node FindFirstWhere(const pugi::xml_document& doc, Match match) {
  // Pre-order walk without recursion: replies come from outside and may nest deeply.
  pugi::xml_node node = doc.first_child();
  while (node) {
    if (node.type() == pugi::node_element && match(node.name())) return node;
    if (node.first_child()) {
      node = node.first_child();
      continue;
    }
    while (node && !node.next_sibling())
      node = node.parent();
    if (node) node = node.next_sibling();
  }
  return {};
}

} // namespace

bool XmlReply::Parse(std::string_view bytes, ReplyCharset charset) {
  if (charset == ReplyCharset::Declared)
    charset =
        IsGbkFamily(DeclaredEncoding(bytes)) || !IsValidUtf8(bytes) ? ReplyCharset::Gbk : ReplyCharset::Utf8;
  std::string utf8 = charset == ReplyCharset::Gbk ? GbkToUtf8Lossy(bytes) : std::string(bytes);
  std::string_view text = WithoutDeclaration(utf8);
  // Whitespace-only text is kept where it is an element's only content, so
  // a separator of one space survives; whitespace between elements is not.
  const unsigned options = pugi::parse_default | pugi::parse_ws_pcdata_single;
  pugi::xml_parse_result result = doc_.load_buffer(text.data(), text.size(), options, pugi::encoding_utf8);
  if (!result || !ReferencesAreWellFormed(text) || !OnlyMarkupOutsideRoot(text)) return false;
  int roots = 0;
  for (pugi::xml_node child : doc_.children())
    if (child.type() == pugi::node_element) ++roots;
  return roots == 1;
}

pugi::xml_node XmlReply::FindFirst(std::string_view name) const {
  return FindFirstWhere(doc_, [name](const char* written) { return name == written; });
}

pugi::xml_node XmlReply::FindFirstLocal(std::string_view localName) const {
  return FindFirstWhere(doc_, [localName](const char* written) { return LocalName(written) == localName; });
}

void XmlReply::ReadField(std::string_view name, std::string& field) const {
  if (pugi::xml_node node = FindFirst(name)) field = TextContent(node);
}

std::string_view LocalName(const char* qualifiedName) {
  std::string_view name(qualifiedName);
  auto colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::string TextContent(pugi::xml_node node) {
  if (IsText(node)) return node.value();
  std::string text;
  pugi::xml_node cursor = node.first_child();
  while (cursor) {
    if (IsText(cursor)) text += cursor.value();
    if (cursor.first_child()) {
      cursor = cursor.first_child();
      continue;
    }
    while (cursor && cursor != node && !cursor.next_sibling())
      cursor = cursor.parent();
    if (!cursor || cursor == node) break;
    cursor = cursor.next_sibling();
  }
  return text;
}

} // namespace smevo::gateway
