// Excel 2007+ workbooks: a zip archive of XML parts. Only what a sheet's
// cells need is read: the package and workbook relationships, the sheet
// list, the shared strings and each sheet's rows (shared strings, inline
// strings, numbers, booleans; formulas by their cached value). A sheet's XML
// is read in chunks and cut into <row> elements, each parsed alone, so a
// sheet of any length needs the memory of one row.
#include <zip.h>

#include <cstring>
#include <locale>
#include <pugixml.hpp>
#include <sstream>
#include <string_view>

#include "importing/workbook_formats.h"

namespace smevo::importing_detail {
namespace {

std::string_view LocalName(const char* qualified) {
  std::string_view name(qualified);
  const std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

pugi::xml_node Child(pugi::xml_node node, std::string_view local) {
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && LocalName(c.name()) == local) return c;
  return {};
}

// An attribute by its local name (the relationship id is "r:id" under any prefix).
const char* Attribute(pugi::xml_node node, std::string_view local, bool prefixed = false) {
  for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
    const std::string_view name(a.name());
    const bool hasPrefix = name.find(':') != std::string_view::npos;
    if (hasPrefix == prefixed && LocalName(a.name()) == local) return a.value();
  }
  return "";
}

bool EndsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

struct Archive {
  zip_t* z = nullptr;
  Archive() = default;
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;
  ~Archive() {
    if (z) zip_discard(z); // opened read-only: nothing to write back
  }
};

class Entry {
public:
  Entry(zip_t* z, const std::string& name) : file_(zip_fopen(z, name.c_str(), 0)) {
    if (!file_) {
      const int code = zip_error_code_zip(zip_get_error(z));
      if (code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_ENCRNOTSUPP)
        throw WorkbookError("工作簿设有密码保护，无法读取");
      throw WorkbookError("工作簿中缺少 " + name + "：" + zip_strerror(z));
    }
  }
  ~Entry() { zip_fclose(file_); }
  Entry(const Entry&) = delete;
  Entry& operator=(const Entry&) = delete;

  // Appends up to `size` bytes; 0 at the end. Throws for a damaged entry
  // (libzip checks the CRC when the entry ends).
  std::size_t ReadInto(std::string& out, std::size_t size) {
    const std::size_t before = out.size();
    out.resize(before + size);
    const zip_int64_t n = zip_fread(file_, out.data() + before, size);
    if (n < 0) {
      out.resize(before);
      throw WorkbookError(std::string("读取工作簿出错，文件不完整或已损坏：") + zip_file_strerror(file_));
    }
    out.resize(before + static_cast<std::size_t>(n));
    return static_cast<std::size_t>(n);
  }

private:
  zip_file_t* file_;
};

bool HasEntry(zip_t* z, const std::string& name) { return zip_name_locate(z, name.c_str(), 0) >= 0; }

std::string ReadWhole(zip_t* z, const std::string& name) {
  Entry entry(z, name);
  std::string text;
  while (entry.ReadInto(text, 1 << 16) > 0) {
  }
  return text;
}

void Parse(pugi::xml_document& doc, const std::string& text, const std::string& part) {
  if (!doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8))
    throw WorkbookError("工作簿内容已损坏：" + part);
}

// "dir/" of a part name.
std::string Directory(const std::string& part) {
  const std::size_t slash = part.rfind('/');
  return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// A relationship target relative to `base` (a directory) as a part name.
std::string Resolve(const std::string& base, const std::string& target) {
  std::string path = !target.empty() && target[0] == '/' ? target.substr(1) : base + target;
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    std::string piece = path.substr(start, slash - start);
    if (piece == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!piece.empty() && piece != ".") {
      parts.push_back(piece);
    }
    start = slash + 1;
  }
  std::string out;
  for (const std::string& p : parts)
    out += (out.empty() ? "" : "/") + p;
  return out;
}

struct Relationship {
  std::string id, type, target;
};

std::vector<Relationship> ReadRelationships(zip_t* z, const std::string& part) {
  std::vector<Relationship> rels;
  if (!HasEntry(z, part)) return rels;
  pugi::xml_document doc;
  Parse(doc, ReadWhole(z, part), part);
  for (pugi::xml_node r = Child(doc, "Relationships").first_child(); r; r = r.next_sibling())
    if (LocalName(r.name()) == "Relationship")
      rels.push_back({Attribute(r, "Id"), Attribute(r, "Type"), Attribute(r, "Target")});
  return rels;
}

// Calls `element` with the text of each element named `local` (any prefix),
// start tag to end tag, reading the part in chunks; `element` may change the
// text it is given (it is parsed in place) and returns false to stop.
void ForEachElement(zip_t* z, const std::string& part, std::string_view local,
                    const std::function<bool(char* text, std::size_t size)>& element) {
  Entry entry(z, part);
  std::string buf;
  std::size_t pos = 0;
  bool end = false;
  // Reads more; everything before `keep` is dropped and `keep` becomes 0.
  auto more = [&](std::size_t& keep) {
    if (end) return false;
    buf.erase(0, keep);
    keep = 0;
    if (entry.ReadInto(buf, 1 << 16) == 0) end = true;
    return true;
  };
  auto truncated = [&] { throw WorkbookError("工作簿内容不完整：" + part); };
  for (;;) {
    std::size_t lt = buf.find('<', pos);
    if (lt == std::string::npos) {
      pos = buf.size();
      if (!more(pos)) return;
      continue;
    }
    pos = lt;
    // The whole tag (a '>' inside a quoted attribute value does not end it).
    auto tagEnd = [&]() -> std::size_t {
      if (buf.compare(pos, 4, "<!--") == 0) {
        std::size_t e = buf.find("-->", pos + 4);
        return e == std::string::npos ? e : e + 2;
      }
      if (buf.compare(pos, 9, "<![CDATA[") == 0) {
        std::size_t e = buf.find("]]>", pos + 9);
        return e == std::string::npos ? e : e + 2;
      }
      char quote = 0;
      for (std::size_t i = pos + 1; i < buf.size(); ++i) {
        const char c = buf[i];
        if (quote) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '>') {
          return i;
        }
      }
      return std::string::npos;
    };
    std::size_t gt;
    while ((gt = tagEnd()) == std::string::npos)
      if (!more(pos)) truncated();
    const char kind = pos + 1 < buf.size() ? buf[pos + 1] : '\0';
    if (kind == '/' || kind == '!' || kind == '?') {
      pos = gt + 1;
      continue;
    }
    std::size_t nameEnd = pos + 1;
    while (nameEnd < gt && !std::strchr(" \t\r\n/>", buf[nameEnd]))
      ++nameEnd;
    const std::string qualified = buf.substr(pos + 1, nameEnd - pos - 1);
    if (LocalName(qualified.c_str()) != local) {
      pos = gt + 1;
      continue;
    }
    if (buf[gt - 1] == '/') {
      if (!element(buf.data() + pos, gt + 1 - pos)) return;
      pos = gt + 1;
      continue;
    }
    const std::string closing = "</" + qualified + ">";
    std::size_t close;
    while ((close = buf.find(closing, gt)) == std::string::npos) {
      const std::size_t start = pos;
      if (!more(pos)) truncated();
      gt -= start;
    }
    const std::size_t stop = close + closing.size();
    if (!element(buf.data() + pos, stop - pos)) return;
    pos = stop;
  }
}

// "C12" → 2; -1 when the reference has no letters.
long ColumnOfReference(const char* ref) {
  long column = 0;
  bool any = false;
  for (; *ref >= 'A' && *ref <= 'Z'; ++ref) {
    column = column * 26 + (*ref - 'A' + 1);
    any = true;
    if (column > 16384) return -1;
  }
  return any ? column - 1 : -1;
}

// The text of a rich or plain string: every <t>, phonetic runs left out.
void AppendStringText(pugi::xml_node node, std::string& out) {
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    const std::string_view name = LocalName(c.name());
    if (name == "t")
      out += c.child_value();
    else if (name == "r")
      AppendStringText(c, out);
  }
}

bool IsPlainInteger(std::string_view text) {
  std::size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
  if (i == text.size()) return false;
  for (; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

std::string NumberText(const char* stored) {
  const std::string_view text(stored);
  if (text.empty() || IsPlainInteger(text)) return std::string(text);
  std::istringstream in{std::string(text)};
  in.imbue(std::locale::classic());
  double value = 0;
  if (!(in >> value)) return std::string(text);
  return NumberCellText(value);
}

class XlsxWorkbook : public Workbook {
public:
  explicit XlsxWorkbook(const std::string& path) {
    int code = 0;
    archive_.z = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!archive_.z) {
      if (code == ZIP_ER_NOZIP || code == ZIP_ER_INCONS || code == ZIP_ER_EOF)
        throw WorkbookError("文件不完整或已损坏，不是有效的EXCEL工作簿");
      zip_error_t error;
      zip_error_init_with_code(&error, code);
      std::string message = std::string("无法打开工作簿：") + zip_error_strerror(&error);
      zip_error_fini(&error);
      throw WorkbookError(message);
    }
    zip_t* z = archive_.z;
    std::string workbookPart = "xl/workbook.xml";
    for (const Relationship& r : ReadRelationships(z, "_rels/.rels"))
      if (EndsWith(r.type, "/officeDocument")) workbookPart = Resolve("", r.target);
    if (!HasEntry(z, workbookPart)) throw WorkbookError("不是EXCEL工作簿：文件中没有工作簿");
    const std::string base = Directory(workbookPart);
    const std::vector<Relationship> rels =
        ReadRelationships(z, base + "_rels/" + workbookPart.substr(base.size()) + ".rels");
    pugi::xml_document doc;
    Parse(doc, ReadWhole(z, workbookPart), workbookPart);
    for (pugi::xml_node s = Child(Child(Child(doc, "workbook"), "sheets"), "sheet"); s;
         s = s.next_sibling()) {
      if (LocalName(s.name()) != "sheet") continue;
      const std::string id = Attribute(s, "id", true);
      for (const Relationship& r : rels) {
        if (r.id != id) continue;
        if (EndsWith(r.type, "/worksheet")) {
          sheets_.emplace_back(Attribute(s, "name"));
          parts_.push_back(Resolve(base, r.target));
        }
        break;
      }
    }
    for (const Relationship& r : rels)
      if (EndsWith(r.type, "/sharedStrings")) ReadSharedStrings(Resolve(base, r.target));
  }

  WorkbookKind Kind() const override { return WorkbookKind::Xlsx; }

protected:
  void ForEachRow(std::size_t sheetIndex, const std::function<bool(const WorkbookRow&)>& row) override {
    const std::string& part = parts_[sheetIndex];
    if (!HasEntry(archive_.z, part)) throw WorkbookError("工作簿中缺少数据表“" + sheets_[sheetIndex] + "”");
    pugi::xml_document doc;
    WorkbookRow cells;
    ForEachElement(archive_.z, part, "row", [&](char* text, std::size_t size) {
      doc.reset();
      if (!doc.load_buffer_inplace(text, size, pugi::parse_default | pugi::parse_ws_pcdata,
                                   pugi::encoding_utf8))
        throw WorkbookError("工作簿内容已损坏：" + part);
      cells.clear();
      long next = 0;
      for (pugi::xml_node c = doc.first_child().first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element || LocalName(c.name()) != "c") continue;
        long column = ColumnOfReference(Attribute(c, "r"));
        if (column < 0) column = next;
        next = column + 1;
        if (static_cast<std::size_t>(column) >= cells.size())
          cells.resize(static_cast<std::size_t>(column) + 1);
        cells[static_cast<std::size_t>(column)] = CellText(c);
      }
      while (!cells.empty() && cells.back().empty())
        cells.pop_back();
      return row(cells);
    });
  }

private:
  std::string CellText(pugi::xml_node c) const {
    const std::string_view type = Attribute(c, "t");
    if (type == "inlineStr") {
      std::string text;
      AppendStringText(Child(c, "is"), text);
      return text;
    }
    const char* value = Child(c, "v").child_value();
    if (type == "s") {
      char* endPtr = nullptr;
      const unsigned long index = std::strtoul(value, &endPtr, 10);
      if (endPtr == value || *endPtr || index >= shared_.size())
        throw WorkbookError("工作簿内容已损坏：共享字符串编号 " + std::string(value));
      return shared_[index];
    }
    if (type == "b") return std::strcmp(value, "1") == 0 ? "TRUE" : "FALSE";
    if (type.empty() || type == "n") return NumberText(value);
    return value; // "str" (a formula's text), "e" (an error value), "d" (an ISO date)
  }

  void ReadSharedStrings(const std::string& part) {
    if (!HasEntry(archive_.z, part)) return;
    pugi::xml_document doc;
    ForEachElement(archive_.z, part, "si", [&](char* text, std::size_t size) {
      doc.reset();
      if (!doc.load_buffer_inplace(text, size, pugi::parse_default | pugi::parse_ws_pcdata,
                                   pugi::encoding_utf8))
        throw WorkbookError("工作簿内容已损坏：" + part);
      std::string value;
      AppendStringText(doc.first_child(), value);
      shared_.push_back(std::move(value));
      return true;
    });
  }

  Archive archive_;
  std::vector<std::string> parts_;
  std::vector<std::string> shared_;
};

} // namespace

std::unique_ptr<Workbook> OpenXlsx(const std::string& path) { return std::make_unique<XlsxWorkbook>(path); }

} // namespace smevo::importing_detail
