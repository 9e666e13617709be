// Inside src/importing only: the three workbook readers behind OpenWorkbook.
#pragma once

#include <memory>
#include <string>

#include "importing/workbook.h"

namespace smevo::importing_detail {

std::unique_ptr<Workbook> OpenXls(const std::string& path);
std::unique_ptr<Workbook> OpenXlsx(const std::string& path);
std::unique_ptr<Workbook> OpenCsv(const std::string& path);

// "F" and the 1-based column number: the name of a blank header cell.
std::string BlankColumnName(std::size_t index);

} // namespace smevo::importing_detail
