// Comma-separated text as a workbook of one sheet, named after the file.
// Fields are split as RFC 4180 says (quoted fields may hold commas, quotes
// doubled, line breaks); a record ends at CR LF, LF or CR. The text is UTF-8
// when it starts with the UTF-8 byte-order mark or is valid UTF-8 as a whole
// (checked in a first pass), GBK otherwise. GBK's second bytes never fall on
// ',', '"', CR or LF, so the fields are split on the bytes and converted one
// by one. Both passes read in chunks: memory stays at one record.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/gbk.h"
#include "importing/workbook_formats.h"

namespace smevo::importing_detail {
namespace {

constexpr std::size_t kChunk = 1 << 16;
constexpr char kBom[] = "\xEF\xBB\xBF";

class File {
public:
  explicit File(const std::string& path) : f_(std::fopen(path.c_str(), "rb")), path_(path) {
    if (!f_) throw WorkbookError("无法打开文件 " + path + "：" + std::strerror(errno));
  }
  ~File() { std::fclose(f_); }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  std::size_t Read(char* buf, std::size_t size) {
    const std::size_t n = std::fread(buf, 1, size, f_);
    if (n < size && std::ferror(f_)) throw WorkbookError("读取文件出错：" + path_);
    return n;
  }
  void Rewind() { std::rewind(f_); }

private:
  std::FILE* f_;
  std::string path_;
};

bool IsAscii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Bytes at the end of `data` that start a UTF-8 sequence not complete yet.
std::size_t IncompleteTail(std::string_view data) {
  for (std::size_t back = 1; back <= 3 && back <= data.size(); ++back) {
    const unsigned char c = static_cast<unsigned char>(data[data.size() - back]);
    if ((c & 0xC0) == 0x80) continue; // a continuation byte: look further back
    std::size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return need > back ? back : 0;
  }
  return 0;
}

class CsvWorkbook : public Workbook {
public:
  CsvWorkbook(const std::string& path, const std::string& shownName) : path_(path) {
    std::string name = shownName;
    if (const std::size_t slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.erase(dot);
    sheets_.push_back(name);
    DetectEncoding();
  }

  WorkbookKind Kind() const override { return WorkbookKind::Csv; }

protected:
  void ForEachRow(std::size_t, const std::function<bool(const WorkbookRow&)>& row) override {
    File file(path_);
    std::string chunk(kChunk, '\0');
    WorkbookRow cells;
    std::string field;
    bool quoted = false;     // inside a quoted field
    bool quoteSeen = false;  // the previous byte closed a quote (or started "")
    bool pendingCr = false;  // a CR ended a record; an LF right after belongs to it
    bool recordOpen = false; // bytes since the last record end
    bool first = true;
    auto endField = [&] {
      cells.push_back(utf8_ || IsAscii(field) ? field : Decode(field));
      field.clear();
    };
    auto endRecord = [&] {
      endField();
      while (!cells.empty() && cells.back().empty())
        cells.pop_back();
      const bool go = row(cells);
      cells.clear();
      recordOpen = false;
      return go;
    };
    std::size_t n;
    while ((n = file.Read(chunk.data(), kChunk)) > 0) {
      std::size_t i = 0;
      if (first) {
        first = false;
        if (n >= 3 && std::memcmp(chunk.data(), kBom, 3) == 0) i = 3;
      }
      for (; i < n; ++i) {
        const char c = chunk[i];
        if (pendingCr) {
          pendingCr = false;
          if (c == '\n') continue;
        }
        if (quoted) {
          if (c == '"') {
            quoted = false;
            quoteSeen = true;
          } else {
            field += c;
          }
          continue;
        }
        if (c == '"') {
          // An opening quote, or the second of a doubled quote inside one.
          if (quoteSeen) field += '"';
          if (quoteSeen || field.empty()) {
            quoted = true;
            quoteSeen = false;
            recordOpen = true;
            continue;
          }
        }
        quoteSeen = false;
        if (c == ',') {
          endField();
          recordOpen = true;
        } else if (c == '\r' || c == '\n') {
          pendingCr = c == '\r';
          if (!endRecord()) return;
        } else {
          field += c;
          recordOpen = true;
        }
      }
    }
    if (quoted) throw WorkbookError("CSV文件不完整：引号没有结束");
    if (recordOpen || !field.empty()) endRecord();
  }

private:
  void DetectEncoding() {
    File file(path_);
    std::string data;
    std::string chunk(kChunk, '\0');
    bool first = true;
    std::size_t n;
    while ((n = file.Read(chunk.data(), kChunk)) > 0) {
      if (first) {
        first = false;
        if (n >= 3 && std::memcmp(chunk.data(), kBom, 3) == 0) return; // utf8_ stays true
      }
      data.append(chunk.data(), n);
      const std::size_t tail = IncompleteTail(data);
      if (!IsValidUtf8(std::string_view(data).substr(0, data.size() - tail))) {
        utf8_ = false;
        return;
      }
      data.erase(0, data.size() - tail);
    }
    if (first) throw WorkbookError("文件是空的：" + path_);
    if (!data.empty()) utf8_ = false; // ends inside a UTF-8 sequence
  }

  std::string Decode(const std::string& gbk) const {
    try {
      return GbkToUtf8(gbk);
    } catch (const ConvertError&) {
      throw WorkbookError("CSV文件的编码既不是UTF-8也不是GBK：" + path_);
    }
  }

  std::string path_;
  bool utf8_ = true;
};

} // namespace

std::unique_ptr<Workbook> OpenCsv(const std::string& path, const std::string& shownName) {
  return std::make_unique<CsvWorkbook>(path, shownName.empty() ? path : shownName);
}

} // namespace smevo::importing_detail
