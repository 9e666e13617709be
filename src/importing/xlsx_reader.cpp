// Excel 2007+ workbooks: a zip archive of XML parts. Only what a sheet's
// cells need is read: the package and workbook relationships, the sheet
// list, the shared strings and each sheet's rows (shared strings, inline
// strings, numbers, booleans; formulas by their cached value). A sheet's XML
// is read in chunks and cut into tags; each cell (and each shared string) is
// parsed alone, so a sheet of any length, or a row of any width, needs the
// memory of one cell plus the row's text. Every part is read within the
// limits of workbook_limits.h.
#include <zip.h>

#include <cstdint>
#include <cstring>
#include <locale>
#include <pugixml.hpp>
#include <sstream>
#include <string_view>

#include "importing/workbook_formats.h"
#include "importing/workbook_limits.h"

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

// The bytes of one part as they are inflated, with the part's size limit.
class Entry {
public:
  Entry(zip_t* z, const std::string& name, std::uint64_t limit)
      : file_(zip_fopen(z, name.c_str(), 0)), name_(name), limit_(limit) {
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
  // (libzip checks the CRC when the entry ends) and for one that inflates
  // beyond its limit.
  std::size_t ReadInto(std::string& out, std::size_t size) {
    const std::size_t before = out.size();
    out.resize(before + size);
    const zip_int64_t n = zip_fread(file_, out.data() + before, size);
    if (n < 0) {
      out.resize(before);
      throw WorkbookError(std::string("读取工作簿出错，文件不完整或已损坏：") + zip_file_strerror(file_));
    }
    out.resize(before + static_cast<std::size_t>(n));
    total_ += static_cast<std::uint64_t>(n);
    if (total_ > limit_)
      throw WorkbookError("工作簿中的 " + name_ + " 解压后超过 " + workbook_limits::Megabytes(limit_) +
                          "，无法读取");
    return static_cast<std::size_t>(n);
  }

private:
  zip_file_t* file_;
  std::string name_;
  std::uint64_t limit_;
  std::uint64_t total_ = 0;
};

bool HasEntry(zip_t* z, const std::string& name) { return zip_name_locate(z, name.c_str(), 0) >= 0; }

// A small part read whole (the workbook, the relationships).
std::string ReadWhole(zip_t* z, const std::string& name) {
  Entry entry(z, name, workbook_limits::kMaxWholePartBytes);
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

// Cuts a part's XML into tags as it is inflated, 64 KB at a time. A search
// that needs more bytes goes on where it stopped, so every byte is looked at
// a bounded number of times (time linear in the part, however long a row or
// a cell), and only the tag or element being cut is kept (memory one
// element, at most kMaxElementBytes).
class TagScanner {
public:
  enum class Kind { Start, Empty, End, Other }; // <a>, <a/>, </a>, comments and the like

  TagScanner(zip_t* z, const std::string& part)
      : entry_(z, part, workbook_limits::kMaxPartBytes), part_(part) {}

  // Moves to the next tag; false at the end of the part.
  bool Next() {
    start_ = pos_;
    std::size_t lt;
    while ((lt = buf_.find('<', pos_)) == std::string::npos) {
      start_ = pos_ = buf_.size();
      if (!More()) return false;
    }
    start_ = lt;
    const std::size_t end = TagEnd(); // may read more and move start_
    const std::size_t gt = start_ + end;
    pos_ = gt + 1;
    const char k = buf_[start_ + 1];
    std::size_t name = start_ + 1;
    if (k == '/') {
      kind_ = Kind::End;
      ++name;
    } else if (k == '!' || k == '?') {
      kind_ = Kind::Other;
    } else {
      kind_ = buf_[gt - 1] == '/' ? Kind::Empty : Kind::Start;
    }
    std::size_t nameEnd = name;
    while (nameEnd < gt && !std::strchr(" \t\r\n/>", buf_[nameEnd]))
      ++nameEnd;
    qualified_.assign(buf_, name, nameEnd - name);
    return true;
  }

  Kind TagKind() const { return kind_; }
  bool Opens() const { return kind_ == Kind::Start || kind_ == Kind::Empty; }
  std::string_view Local() const { return LocalName(qualified_.c_str()); }

  // The whole element the current tag opens, start tag to end tag; it may be
  // changed in place (it is parsed so) and lasts until the next call. The
  // scanner goes on after it.
  std::pair<char*, std::size_t> Element() {
    if (kind_ == Kind::Start) {
      const std::string closing = "</" + qualified_ + ">";
      const std::size_t close = Find(closing, pos_ - start_); // may read more and move start_
      pos_ = start_ + close + closing.size();
    }
    return {buf_.data() + start_, pos_ - start_};
  }

  [[noreturn]] void Truncated() const { throw WorkbookError("工作簿内容不完整：" + part_); }

private:
  // Reads more; the bytes before start_ are dropped first. False at the end.
  bool More() {
    if (end_) return false;
    if (start_ > 0) {
      buf_.erase(0, start_);
      pos_ -= start_;
      start_ = 0;
    }
    if (buf_.size() > workbook_limits::kMaxElementBytes)
      throw WorkbookError("工作簿中的 " + part_ + " 有一个单元格或标记超过 " +
                          workbook_limits::Megabytes(workbook_limits::kMaxElementBytes) + "，无法读取");
    if (entry_.ReadInto(buf_, 1 << 16) == 0) end_ = true;
    return !end_;
  }

  // Where `text` starts, searching from `from` (both from start_ on).
  std::size_t Find(std::string_view text, std::size_t from) {
    for (;;) {
      const std::size_t at = buf_.find(text, start_ + from);
      if (at != std::string::npos) return at - start_;
      const std::size_t seen = buf_.size() - start_;
      from = std::max(from, seen >= text.size() ? seen - text.size() + 1 : 0);
      if (!More()) Truncated();
    }
  }

  // The '>' that ends the tag at start_, from start_ on (a '>' inside a
  // quoted attribute value does not end it).
  std::size_t TagEnd() {
    while (buf_.size() - start_ < 9 && More()) {
    }
    if (buf_.compare(start_, 4, "<!--") == 0) return Find("-->", 4) + 2;
    if (buf_.compare(start_, 9, "<![CDATA[") == 0) return Find("]]>", 9) + 2;
    char quote = 0;
    for (std::size_t i = 1;; ++i) {
      while (start_ + i >= buf_.size())
        if (!More()) Truncated();
      const char c = buf_[start_ + i];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        return i;
      }
    }
  }

  Entry entry_;
  std::string part_;
  std::string buf_;
  std::size_t start_ = 0; // the tag or element being cut; nothing before it is needed
  std::size_t pos_ = 0;   // where the next search starts
  bool end_ = false;
  Kind kind_ = Kind::Other;
  std::string qualified_;
};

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
    TagScanner scan(archive_.z, part);
    pugi::xml_document doc;
    WorkbookRow cells;
    std::size_t rows = 0;
    std::uint64_t rowBytes = 0;
    long next = 0;
    bool inRow = false;
    auto endRow = [&] {
      inRow = false;
      while (!cells.empty() && cells.back().empty())
        cells.pop_back();
      return row(cells);
    };
    while (scan.Next()) {
      if (scan.Local() == "row") {
        if (scan.Opens()) {
          if (++rows > workbook_limits::kMaxRows)
            throw WorkbookError("数据表“" + sheets_[sheetIndex] + "”超过 " +
                                std::to_string(workbook_limits::kMaxRows) + " 行，无法读取");
          cells.clear();
          rowBytes = 0;
          next = 0;
          inRow = true;
          if (scan.TagKind() == TagScanner::Kind::Empty && !endRow()) return;
        } else if (inRow && !endRow()) {
          return;
        }
        continue;
      }
      if (!inRow || !scan.Opens() || scan.Local() != "c") continue;
      const auto [text, size] = scan.Element();
      doc.reset();
      if (!doc.load_buffer_inplace(text, size, pugi::parse_default | pugi::parse_ws_pcdata,
                                   pugi::encoding_utf8))
        throw WorkbookError("工作簿内容已损坏：" + part);
      const pugi::xml_node c = doc.first_child();
      long column = ColumnOfReference(Attribute(c, "r"));
      if (column < 0) column = next;
      next = column + 1;
      if (static_cast<std::size_t>(column) >= workbook_limits::kMaxColumns)
        throw WorkbookError("数据表“" + sheets_[sheetIndex] + "”的第 " + std::to_string(rows) + " 行超过 " +
                            std::to_string(workbook_limits::kMaxColumns) + " 列，无法读取");
      if (static_cast<std::size_t>(column) >= cells.size())
        cells.resize(static_cast<std::size_t>(column) + 1);
      std::string& cell = cells[static_cast<std::size_t>(column)];
      cell = CellText(c);
      rowBytes += cell.size();
      if (rowBytes > workbook_limits::kMaxRowBytes)
        throw WorkbookError("数据表“" + sheets_[sheetIndex] + "”的第 " + std::to_string(rows) + " 行超过 " +
                            workbook_limits::Megabytes(workbook_limits::kMaxRowBytes) + "，无法读取");
    }
    if (inRow) scan.Truncated();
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
    TagScanner scan(archive_.z, part);
    pugi::xml_document doc;
    std::uint64_t total = 0;
    while (scan.Next()) {
      if (!scan.Opens() || scan.Local() != "si") continue;
      const auto [text, size] = scan.Element();
      doc.reset();
      if (!doc.load_buffer_inplace(text, size, pugi::parse_default | pugi::parse_ws_pcdata,
                                   pugi::encoding_utf8))
        throw WorkbookError("工作簿内容已损坏：" + part);
      std::string value;
      AppendStringText(doc.first_child(), value);
      total += value.size() + workbook_limits::kSharedStringOverhead;
      if (total > workbook_limits::kMaxSharedStringBytes)
        throw WorkbookError("工作簿的共享字符串超过 " +
                            workbook_limits::Megabytes(workbook_limits::kMaxSharedStringBytes) +
                            "，无法读取");
      shared_.push_back(std::move(value));
    }
  }

  Archive archive_;
  std::vector<std::string> parts_;
  std::vector<std::string> shared_;
};

} // namespace

std::unique_ptr<Workbook> OpenXlsx(const std::string& path) { return std::make_unique<XlsxWorkbook>(path); }

} // namespace smevo::importing_detail
