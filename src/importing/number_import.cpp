#include "importing/number_import.h"

#include "app/utils.h"
#include "importing/text_file.h"
#include "importing/workbook.h"

namespace smevo {

bool CarrierNumbers::Add(std::string_view value) {
  switch (MobileCarrier(value)) {
  case kChinaMobile: mobile.emplace_back(value); return true;
  case kChinaUnicom: unicom.emplace_back(value); return true;
  case kChinaTelecom: telecom.emplace_back(value); return true;
  default: return false;
  }
}

void CarrierNumbers::Clear() {
  mobile.clear();
  unicom.clear();
  telecom.clear();
}

CarrierNumbers NumbersFromTextFile(const std::string& path) {
  CarrierNumbers numbers;
  for (const std::string& line : ReadTextLines(path))
    numbers.Add(line);
  return numbers;
}

CarrierNumbers NumbersFromSheet(Workbook& workbook, const std::string& sheet, std::size_t column) {
  CarrierNumbers numbers;
  workbook.ReadRows(sheet, [&](const WorkbookRow& row) {
    if (column < row.size()) numbers.Add(row[column]);
  });
  return numbers;
}

} // namespace smevo
