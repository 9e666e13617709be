#include "store/list_export.h"

#include <memory>
#include <stdexcept>

#include "app/error.h"
#include "app/file_replace.h"
#include "app/gbk.h"

namespace smevo {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

bool IsAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// The GBK form of one column's values. Characters GBK cannot carry (an emoji
// in a reply, say) are written as '?', as the platform's ANSI conversion
// does: an export is never refused because of one message in a million.
// Rows of a list often repeat the value above them (the rows of one send
// share content, time and result), so the last conversion is kept; ASCII
// needs none. Every column converts through the export's one encoder
// (opening a conversion per cell would cost more than the conversion).
class ColumnConverter {
public:
  void Append(std::string_view utf8, std::string& out, GbkEncoder& encoder, bool& replaced) {
    if (IsAscii(utf8)) {
      out += utf8;
      return;
    }
    if (!valid_ || utf8 != lastUtf8_) {
      lastUtf8_.assign(utf8);
      lastGbk_.clear();
      encoder.AppendLossy(utf8, lastGbk_, replaced);
      valid_ = true;
    }
    out += lastGbk_;
  }

private:
  bool valid_ = false;
  std::string lastUtf8_, lastGbk_;
};

} // namespace

ExportResult WriteExport(RowSource& source, const ExportFormat& format,
                         const std::function<void(std::string_view gbk)>& write) {
  // Only the columns written are read.
  std::vector<std::string> fields;
  for (const ExportColumn& column : format.columns)
    fields.push_back(column.field);
  if (fields.empty()) throw std::invalid_argument("an export without columns");

  ExportResult result;
  std::vector<ColumnConverter> converters(fields.size());
  GbkEncoder encoder;
  std::string bytes;
  std::string formatted;
  bool first = true;
  result.rows = source.ForEachBlock(
      [&](const RowBlock& block) {
        bytes.clear();
        if (first && !format.titles.empty()) {
          std::string titles;
          for (std::size_t i = 0; i < format.titles.size(); ++i) {
            if (i > 0) titles += '\t';
            titles += format.titles[i];
          }
          encoder.AppendLossy(titles, bytes, result.replacedCharacters);
          bytes += kLineEnd;
        }
        first = false;
        for (std::size_t row = 0; row < block.Rows(); ++row) {
          for (std::size_t i = 0; i < fields.size(); ++i) {
            if (i > 0) bytes += '\t';
            std::string_view cell = block.Cell(row, i);
            const CellFormat& cellFormat = format.columns[i].format;
            if (cellFormat.kind != CellFormat::Kind::Text) {
              formatted = cellFormat.Apply(cell);
              cell = formatted;
            }
            converters[i].Append(cell, bytes, encoder, result.replacedCharacters);
          }
          bytes += kLineEnd;
        }
        write(bytes);
      },
      fields);
  return result;
}

ExportResult ExportToFile(RowSource& source, const ExportFormat& format, const std::string& path,
                          const std::function<void()>& afterBlock) {
  // The file is created with the first block, so an empty list writes none.
  std::unique_ptr<FileReplacement> file;
  ExportResult result = WriteExport(source, format, [&](std::string_view gbk) {
    // The operator's file: written through a link, an existing file's mode kept.
    if (!file) file = std::make_unique<FileReplacement>(path, 0644, ExistingFile::KeepModeThroughLinks);
    file->Write(gbk);
    if (afterBlock) afterBlock();
  });
  if (file) file->Commit();
  return result;
}

} // namespace smevo
