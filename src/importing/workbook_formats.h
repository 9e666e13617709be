// Inside src/importing only: the three workbook readers behind OpenWorkbook.
#pragma once

#include <memory>
#include <string>

#include "importing/workbook.h"

namespace smevo::importing_detail {

std::unique_ptr<Workbook> OpenXls(const std::string& path);
std::unique_ptr<Workbook> OpenXlsx(const std::string& path);
// The sheet is named after `shownName` (the path when empty): a copy of a
// piped input is read under the name it was given.
std::unique_ptr<Workbook> OpenCsv(const std::string& path, const std::string& shownName = {});

// "F" and the 1-based column number: the name of a blank header cell.
std::string BlankColumnName(std::size_t index);

} // namespace smevo::importing_detail
