// Inside src/importing only: the three workbook readers behind OpenWorkbook.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "app/fileio.h"
#include "importing/workbook.h"

namespace smevo::importing_detail {

// The readers in this process. OpenWorkbook runs the first two in the sheet
// reader process (workbook_process.h); the fuzz targets call them directly.
std::unique_ptr<Workbook> OpenXls(const std::string& path);
std::unique_ptr<Workbook> OpenXlsx(const std::string& path);
// The comma-separated text in `file` (read from its start; `path` names the
// sheet and the messages); `stop` as OpenWorkbook's.
std::unique_ptr<Workbook> OpenCsv(UniqueFd file, const std::string& path, const std::atomic<bool>* stop);

// Every row of a sheet from its first, as the readers give them.
struct RowAccess {
  static void ForEachRow(Workbook& book, std::size_t sheet,
                         const std::function<bool(const WorkbookRow&)>& row) {
    book.ForEachRow(sheet, row);
  }
};

// "已取消读取工作簿", thrown when the stop flag is set.
[[noreturn]] void ThrowStopped();
inline void CheckStop(const std::atomic<bool>* stop) {
  if (stop && stop->load(std::memory_order_relaxed)) ThrowStopped();
}

// "F" and the 1-based column number: the name of a blank header cell.
std::string BlankColumnName(std::size_t index);

} // namespace smevo::importing_detail
