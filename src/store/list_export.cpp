#include "store/list_export.h"

#include <memory>
#include <stdexcept>

#include "app/error.h"
#include "app/file_replace.h"
#include "app/gbk.h"

namespace smevo {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// Characters GBK cannot carry (an emoji in a reply, say) are written as '?',
// as the platform's ANSI conversion does: an export is never refused because
// of one message in a million.
std::string ToGbk(const std::string& utf8, bool& replaced) {
  try {
    return Utf8ToGbk(utf8);
  } catch (const ConvertError&) {
    replaced = true;
    return Utf8ToGbkLossy(utf8);
  }
}

} // namespace

ExportResult WriteExport(RowSource& source, const ExportFormat& format,
                         const std::function<void(std::string_view gbk)>& write) {
  std::vector<std::size_t> indexes;
  for (const ExportColumn& column : format.columns) {
    int index = source.ColumnIndex(column.field);
    if (index < 0) throw std::invalid_argument("not a column of this list: " + column.field);
    indexes.push_back(static_cast<std::size_t>(index));
  }

  ExportResult result;
  std::string text;
  bool first = true;
  result.rows = source.ForEachBlock([&](const RowBlock& block) {
    text.clear();
    if (first && !format.titles.empty()) {
      for (std::size_t i = 0; i < format.titles.size(); ++i) {
        if (i > 0) text += '\t';
        text += format.titles[i];
      }
      text += kLineEnd;
    }
    first = false;
    for (std::size_t row = 0; row < block.Rows(); ++row) {
      for (std::size_t i = 0; i < indexes.size(); ++i) {
        if (i > 0) text += '\t';
        std::string_view cell = block.Cell(row, indexes[i]);
        if (format.columns[i].format.kind == CellFormat::Kind::Text)
          text += cell;
        else
          text += format.columns[i].format.Apply(cell);
      }
      text += kLineEnd;
    }
    write(ToGbk(text, result.replacedCharacters));
  });
  return result;
}

ExportResult ExportToFile(RowSource& source, const ExportFormat& format, const std::string& path,
                          const std::function<void()>& afterBlock) {
  // The file is created with the first block, so an empty list writes none.
  std::unique_ptr<FileReplacement> file;
  ExportResult result = WriteExport(source, format, [&](std::string_view gbk) {
    if (!file) file = std::make_unique<FileReplacement>(path);
    file->Write(gbk);
    if (afterBlock) afterBlock();
  });
  if (file) file->Commit();
  return result;
}

} // namespace smevo
