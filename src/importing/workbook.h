// Reading workbooks: sheets, a sheet's column names (its first row) and the
// cells of every further row as text. Three kinds of file stand behind one
// interface: Excel 97-2003 (.xls, through FreeXL), Excel 2007 and later
// (.xlsx, a zip of XML parts read through libzip and pugixml) and
// comma-separated text (.csv, one sheet named after the file).
//
// Cells come as UTF-8 text. A whole number stored as a number comes as plain
// digits (13800138000, never 1.38e+10 or 13800138000.0). The .xlsx and .csv
// readers stream: memory stays bounded by one row (plus the .xlsx shared
// strings); FreeXL reads an .xls file whole. .xls and .xlsx files are read
// in a child process (importing/workbook_process.h), so a crafted file can
// crash only that process; every reading stays within the limits of
// importing/workbook_limits.h.
//
// Every failure (not a workbook, encrypted, corrupt, truncated, too large, a
// sheet that is not there, the reading process killed) is a WorkbookError
// with a readable Chinese message.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/error.h"

namespace smevo {

namespace importing_detail {
struct RowAccess;
}

class WorkbookError : public Error {
public:
  explicit WorkbookError(const std::string& message) : Error("WorkbookError", message) {}
};

enum class WorkbookKind { Xls, Xlsx, Csv };

// The cells of one row, by column (index 0 is the first column). A row may
// be shorter than the header; missing cells are empty.
using WorkbookRow = std::vector<std::string>;

class Workbook {
public:
  virtual ~Workbook() = default;
  virtual WorkbookKind Kind() const = 0;
  // The sheets in workbook order.
  const std::vector<std::string>& SheetNames() const { return sheets_; }
  // The sheet's first row. A blank header cell is named "F" and its column
  // number ("F3"). Throws WorkbookError for an unknown sheet and for a sheet
  // without rows.
  std::vector<std::string> ColumnNames(const std::string& sheet);
  // Every row after the first, in order. Throws WorkbookError when the sheet
  // is not there or cannot be read; rows already handed over stay handed over,
  // so callers that must not import half a sheet collect first.
  void ReadRows(const std::string& sheet, const std::function<void(const WorkbookRow&)>& row);

protected:
  friend struct importing_detail::RowAccess;
  // Every row of the sheet from the first; `row` returns false to stop.
  virtual void ForEachRow(std::size_t sheetIndex, const std::function<bool(const WorkbookRow&)>& row) = 0;
  std::vector<std::string> sheets_;

private:
  std::size_t SheetIndex(const std::string& sheet) const;
};

// Opens the file by its content: the compound-file signature is .xls, the
// zip signature .xlsx; anything else is read as .csv when the name ends in
// ".csv" (any case) and refused otherwise. The file is opened once: a plain
// file is read where it is, anything else (a pipe, a device) is read once into
// an anonymous file (up to the file-size limit) and read from there. Throws
// WorkbookError.
std::unique_ptr<Workbook> OpenWorkbook(const std::string& path);
// The same; setting `*stop` (from another thread) ends the opening or any
// later read of the workbook with the WorkbookError "已取消读取工作簿". `stop`
// must outlive the workbook.
std::unique_ptr<Workbook> OpenWorkbook(const std::string& path, const std::atomic<bool>* stop);

class ImportInput;
// The same for an input read once (import_input.h): by its sniffed kind, or
// as .csv by the name it was given.
std::unique_ptr<Workbook> OpenWorkbook(const ImportInput& input);

// True when the file is a plain file that starts like an .xls or .xlsx
// workbook (a compound file or a zip archive); false for anything else, a
// missing file included. A pipe or device is not read (false).
bool LooksLikeWorkbook(const std::string& path);

// A number cell's text: plain digits for a whole number (up to 10^17),
// otherwise at most 15 significant digits ("0.5", "1.25E+20" as "1.25e+20").
std::string NumberCellText(double value);

} // namespace smevo
