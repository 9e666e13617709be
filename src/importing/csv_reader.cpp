// Comma-separated text as a workbook of one sheet, named after the file.
// Fields are split as RFC 4180 says (quoted fields may hold commas, quotes
// doubled, line breaks); a record ends at CR LF, LF or CR. The text is UTF-8
// when it starts with the UTF-8 byte-order mark or is valid UTF-8 as a whole
// (checked in a first pass), GBK otherwise. GBK's second bytes never fall on
// ',', '"', CR or LF, so the fields are split on the bytes and converted one
// by one. Both passes read in chunks: memory stays at one record, within the
// limits of workbook_limits.h (file size, record size, fields, records).
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "app/gbk.h"
#include "importing/workbook_formats.h"
#include "importing/workbook_limits.h"

namespace smevo::importing_detail {
namespace {

constexpr std::size_t kChunk = 1 << 16;
constexpr char kBom[] = "\xEF\xBB\xBF";

using namespace workbook_limits;

// Reads the opened file from its start, chunk by chunk, within the size limit.
class Reader {
public:
  Reader(int fd, const std::string& path, const std::atomic<bool>* stop)
      : fd_(fd), path_(path), stop_(stop) {}

  std::size_t Read(char* buf, std::size_t size) {
    CheckStop(stop_);
    ssize_t n;
    while ((n = ::pread(fd_, buf, size, static_cast<off_t>(offset_))) < 0 && errno == EINTR) {
    }
    if (n < 0) throw WorkbookError("读取文件出错：" + path_ + "：" + std::strerror(errno));
    offset_ += static_cast<std::uint64_t>(n);
    if (offset_ > kMaxFileBytes)
      throw WorkbookError("文件太大（超过 " + Megabytes(kMaxFileBytes) + "），无法读取：" + path_);
    return static_cast<std::size_t>(n);
  }

private:
  int fd_;
  const std::string& path_;
  const std::atomic<bool>* stop_;
  std::uint64_t offset_ = 0;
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
  CsvWorkbook(UniqueFd file, const std::string& path, const std::atomic<bool>* stop)
      : file_(std::move(file)), path_(path), stop_(stop) {
    std::string name = path;
    if (const std::size_t slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.erase(dot);
    sheets_.push_back(name);
    DetectEncoding();
  }

  WorkbookKind Kind() const override { return WorkbookKind::Csv; }

protected:
  void ForEachRow(std::size_t, const std::function<bool(const WorkbookRow&)>& row) override {
    Reader file(file_.Get(), path_, stop_);
    std::string chunk(kChunk, '\0');
    WorkbookRow cells;
    std::string field;
    bool quoted = false;     // inside a quoted field
    bool quoteSeen = false;  // the previous byte closed a quote (or started "")
    bool pendingCr = false;  // a CR ended a record; an LF right after belongs to it
    bool recordOpen = false; // bytes since the last record end
    bool first = true;
    std::size_t records = 0;
    std::uint64_t recordBytes = 0; // the record's fields so far
    auto record = [&] { return "第 " + std::to_string(records + 1) + " 行"; };
    auto endField = [&] {
      if (cells.size() >= kMaxColumns)
        throw WorkbookError("CSV文件的" + record() + "超过 " + std::to_string(kMaxColumns) + " 列，无法读取");
      recordBytes += field.size();
      cells.push_back(utf8_ || IsAscii(field) ? field : Decode(field));
      field.clear();
    };
    auto endRecord = [&] {
      endField();
      if (++records > kMaxRows)
        throw WorkbookError("CSV文件超过 " + std::to_string(kMaxRows) + " 行，无法读取");
      recordBytes = 0;
      while (!cells.empty() && cells.back().empty())
        cells.pop_back();
      const bool go = row(cells);
      cells.clear();
      recordOpen = false;
      return go;
    };
    std::size_t n;
    while ((n = file.Read(chunk.data(), kChunk)) > 0) {
      if (recordBytes + field.size() > kMaxRowBytes)
        throw WorkbookError("CSV文件的" + record() + "超过 " + Megabytes(kMaxRowBytes) + "，无法读取");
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
    Reader file(file_.Get(), path_, stop_);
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

  UniqueFd file_;
  std::string path_;
  const std::atomic<bool>* stop_;
  bool utf8_ = true;
};

} // namespace

std::unique_ptr<Workbook> OpenCsv(UniqueFd file, const std::string& path, const std::atomic<bool>* stop) {
  return std::make_unique<CsvWorkbook>(std::move(file), path, stop);
}

} // namespace smevo::importing_detail
