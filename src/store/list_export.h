// The tab-separated text export of a list: one line per row, the values
// joined by one TAB, every line (the last included) ending in CR LF, in GBK
// without a byte-order mark. No quoting: a value is written unchanged, TABs
// and line breaks inside it included. The rows are read from the store and
// written block by block, so a list of any length never sits in memory.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "store/row_source.h"

namespace smevo {

struct ExportColumn {
  std::string field; // a column of the list's query
  CellFormat format;
};

struct ExportFormat {
  std::vector<ExportColumn> columns; // written in this order
  // A first line of column titles, joined like the values; empty: no title line.
  std::vector<std::string> titles;
};

struct ExportResult {
  std::int64_t rows = 0;
  // Some character had no GBK form and was written as '?'.
  bool replacedCharacters = false;
};

// Runs the source's statement in its current order and hands the GBK bytes
// of the export to `write`, a block of rows at a time. Returns what was
// written. Throws DatabaseError, and std::invalid_argument for a column the
// list does not have.
ExportResult WriteExport(RowSource& source, const ExportFormat& format,
                         const std::function<void(std::string_view gbk)>& write);

// The export into a file, written whole or not at all (a new file renamed
// over the target). A symbolic link is followed and the file it names
// written; an existing file keeps its mode (new files are 0644 less the
// umask). A list without rows writes no file at all and leaves an
// existing one as it was. `afterBlock` runs after each block is written (a
// window repaints its wait notice there). Throws IoError and DatabaseError.
ExportResult ExportToFile(RowSource& source, const ExportFormat& format, const std::string& path,
                          const std::function<void()>& afterBlock = {});

} // namespace smevo
