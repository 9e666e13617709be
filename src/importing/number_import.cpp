/*
 * Reduces numbers as written in files to their 11 digits with WrittenMobileNumber.
 * CarrierNumbers::Add sorts the valid ones into one list per carrier and passes the rest to
 * DroppedValues, which counts every value but keeps only the first few, shortened and escaped. The
 * line, text-file and sheet readers all feed their values through that same Add.
 */
#include "importing/number_import.h"

#include "app/utils.h"
#include "importing/text_file.h"
#include "importing/workbook.h"

namespace smevo {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsGroupSeparator(char c) { return c == ' ' || c == '-'; }

} // namespace

std::optional<std::string> WrittenMobileNumber(std::string_view text) {
  std::string_view t = TrimBlanks(text);
  // The country code, with or without a separator after it.
  if (t.starts_with("+86")) {
    t.remove_prefix(3);
  } else if (t.starts_with("0086") && (t.size() == 15 || (t.size() > 4 && IsGroupSeparator(t[4])))) {
    t.remove_prefix(4);
  }
  // The code was removed exactly when the trimmed text got shorter; only then are leading blanks
  // or hyphens dropped, so "+86 138-0013-8000" becomes "138-0013-8000".
  const bool hadCode = t.size() != TrimBlanks(text).size();
  while (hadCode && !t.empty() && IsGroupSeparator(t.front()))
    t.remove_prefix(1);
  // Digit groups with blanks or hyphens between them, nothing else.
  if (t.empty() || !IsDigit(t.front()) || !IsDigit(t.back())) return std::nullopt;
  std::string digits;
  // Any run of separators is accepted between digits, and a twelfth digit ends the parse at once.
  for (char c : t) {
    if (IsDigit(c)) {
      if (digits.size() == 11) return std::nullopt;
      digits.push_back(c);
    } else if (!IsGroupSeparator(c)) {
      return std::nullopt;
    }
  }
  if (digits.size() != 11) return std::nullopt;
  return digits;
}

void DroppedValues::Add(std::string_view value) {
  ++count;
  // Every value is counted, but only the first kNamed are kept.
  if (first.size() >= kNamed) return;
  // Named as it stands, but shortened and with its control characters shown
  // as escapes: the value came from a file and goes into a box or a terminal.
  constexpr std::size_t kShownChars = 24;
  std::size_t end = 0, chars = 0;
  // Counts UTF-8 characters by skipping continuation bytes, so the cut never splits a character; a
  // value that was cut gets "…".
  while (end < value.size() && chars < kShownChars) {
    ++end;
    while (end < value.size() && (static_cast<unsigned char>(value[end]) & 0xC0) == 0x80)
      ++end;
    ++chars;
  }
  first.push_back(EscapeControlChars(value.substr(0, end)) + (end < value.size() ? "…" : ""));
}

std::string DroppedNumbersText(const DroppedValues& dropped) {
  if (dropped.count == 0) return {};
  std::string text = "有" + std::to_string(dropped.count) + "个值不是移动、联通或电信的手机号码，没有导入：";
  for (std::size_t i = 0; i < dropped.first.size(); ++i)
    text += (i ? "、" : "") + dropped.first[i];
  text += dropped.count > dropped.first.size() ? "等。" : "。";
  return text;
}

bool CarrierNumbers::Add(std::string_view value) {
  const std::optional<std::string> number = WrittenMobileNumber(value);
  // Text without 11 digits and numbers that MobileCarrier gives none of the three carriers both
  // reach the default case.
  switch (number ? MobileCarrier(*number) : kNoCarrier) {
  case kChinaMobile: mobile.push_back(*number); return true;
  case kChinaUnicom: unicom.push_back(*number); return true;
  case kChinaTelecom: telecom.push_back(*number); return true;
  default:
    // Blank values are left out without being counted; any other value is kept trimmed.
    if (!TrimBlanks(value).empty()) dropped.Add(TrimBlanks(value));
    return false;
  }
}

void CarrierNumbers::Clear() {
  mobile.clear();
  unicom.clear();
  telecom.clear();
  dropped = {};
}

CarrierNumbers NumbersFromLines(const std::vector<std::string>& lines) {
  CarrierNumbers numbers;
  for (const std::string& line : lines)
    numbers.Add(line);
  return numbers;
}

CarrierNumbers NumbersFromTextFile(const std::string& path) { return NumbersFromLines(ReadTextLines(path)); }

CarrierNumbers NumbersFromSheet(Workbook& workbook, const std::string& sheet, std::size_t column) {
  CarrierNumbers numbers;
  workbook.ReadRows(sheet, [&](const WorkbookRow& row) {
    // Rows too short for the column are skipped without counting as dropped; ReadRows has already
    // left out the header row.
    if (column < row.size()) numbers.Add(row[column]);
  });
  return numbers;
}

} // namespace smevo
