// Numbers imported from a file for the compose page, sorted by carrier. A
// value is read as people write numbers in files (WrittenMobileNumber: blanks
// and hyphens between the digit groups, "+86" in front) and classified with
// MobileCarrier; what is no number of the three carriers is dropped and
// counted, the first few kept so that the operator can be told. Duplicates
// stay, each list keeps reading order.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace smevo {

class Workbook;

// The 11 digits of a mobile number as it is commonly written in a file:
// blanks around it, blanks or hyphens between its digit groups
// ("138 0013 8000", "138-0013-8000") and the country code in front
// ("+86 13800138000", "+86-138-0013-8000", "0086 13800138000"). Nothing when
// the text, so read, is not exactly 11 digits.
std::optional<std::string> WrittenMobileNumber(std::string_view text);

// How many values an import left out and the first few of them (as they
// stand in the file), for the message that says so.
struct DroppedValues {
  static constexpr std::size_t kNamed = 5;
  std::size_t count = 0;
  std::vector<std::string> first; // at most kNamed
  void Add(std::string_view value);
};

// "有N个值不是移动、联通或电信的手机号码，没有导入：a、b、c等。", or empty when
// nothing was dropped. The compose page's file import and smevo-cli show it.
std::string DroppedNumbersText(const DroppedValues& dropped);

struct CarrierNumbers {
  std::vector<std::string> mobile;  // China Mobile
  std::vector<std::string> unicom;  // China Unicom
  std::vector<std::string> telecom; // China Telecom
  // Values that are not empty (after trimming) and belong to no carrier.
  DroppedValues dropped;

  // Appends the value's 11 digits to its carrier's list; false when it has
  // none (counted in `dropped` unless it is blank).
  bool Add(std::string_view value);
  std::size_t Total() const { return mobile.size() + unicom.size() + telecom.size(); }
  void Clear();
};

// Every line of the text file (see text_file.h). Throws IoError, ConvertError.
CarrierNumbers NumbersFromTextFile(const std::string& path);
// The same for lines already read.
CarrierNumbers NumbersFromLines(const std::vector<std::string>& lines);

// The cell of `column` (an index into ColumnNames) of every row after the
// first. Throws WorkbookError; nothing is returned then.
CarrierNumbers NumbersFromSheet(Workbook& workbook, const std::string& sheet, std::size_t column);

} // namespace smevo
