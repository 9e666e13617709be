// Numbers imported from a file for the compose page, sorted by carrier. Every
// value is classified with MobileCarrier as it stands (not trimmed): a value
// with a blank around it, an empty line and 11 digits without a carrier are
// dropped; duplicates stay, each list keeps reading order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace smevo {

class Workbook;

struct CarrierNumbers {
  std::vector<std::string> mobile;  // China Mobile
  std::vector<std::string> unicom;  // China Unicom
  std::vector<std::string> telecom; // China Telecom

  // Appends the value to its carrier's list; false when it has none.
  bool Add(std::string_view value);
  std::size_t Total() const { return mobile.size() + unicom.size() + telecom.size(); }
  void Clear();
};

// Every line of the text file (see text_file.h). Throws IoError, ConvertError.
CarrierNumbers NumbersFromTextFile(const std::string& path);

// The cell of `column` (an index into ColumnNames) of every row after the
// first. Throws WorkbookError; nothing is returned then.
CarrierNumbers NumbersFromSheet(Workbook& workbook, const std::string& sheet, std::size_t column);

} // namespace smevo
