/*
 * Turns customer lines of a text file or rows of a sheet into CustomerImportRecord values and
 * stores them through ImportCustomers. A text line is cut by SplitFields and put together by
 * ParseCustomerRecord, which may join several blank-separated pieces into one number. A sheet row
 * takes its cells from the columns that DetectRecordColumns found by name. ImportCustomers maps
 * each record onto a CustomerRow with the chosen industry, birthday and groups, passes all rows to
 * ImportCustomerRecords in one call, and keeps the numbers it could not read for the report's
 * text.
 */
#include "importing/customer_import.h"

#include "app/utils.h"
#include "importing/workbook.h"

namespace smevo {
namespace {

// One piece of a line together with the separator that ended it, so that ParseCustomerRecord can
// join only pieces that a single blank separated.
struct Field {
  std::string_view text;
  char separatorAfter = 0; // 0 at the end of the line
};

// Cuts at every separator without merging runs, so "a,,b" gives "a", "" and "b"; the last piece,
// possibly empty, has separator 0. The views point into line, which must outlive the result.
std::vector<Field> SplitFields(std::string_view line) {
  std::vector<Field> fields;
  std::size_t start = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == ',' || c == '\t' || c == ' ' || c == ';') {
      fields.push_back({line.substr(start, i - start), c});
      start = i + 1;
    }
  }
  fields.push_back({line.substr(start), 0});
  return fields;
}

} // namespace

CustomerImportRecord ParseCustomerRecord(std::string_view line) {
  const std::vector<Field> fields = SplitFields(line);
  // Indexes past the end read as empty fields, so a line holding only a name gives an empty
  // number, company and QQ.
  auto at = [&](std::size_t i) { return i < fields.size() ? std::string(fields[i].text) : std::string(); };
  CustomerImportRecord record;
  record.name = at(0);
  // The number: one field, or up to four joined by single blanks when only
  // together they read as a written number.
  std::size_t taken = 1;
  // Example "张三 138 0013 8000 某公司": "138" is no number and neither is "138 0013", but "138 0013
  // 8000" is, so taken becomes 3 and the company is field 4. When no join reads as a number, taken
  // stays 1 and field 1 alone is the number.
  if (fields.size() > 1 && !WrittenMobileNumber(fields[1].text)) {
    std::string joined(fields[1].text);
    for (std::size_t k = 2; k <= 4 && k < fields.size(); ++k) {
      // Only a single blank joins: a comma, tab or semicolon before the next piece, or an empty
      // piece left by two blanks in a row, ends the search.
      if (fields[k - 1].separatorAfter != ' ' || fields[k].text.empty()) break;
      joined.append(" ").append(fields[k].text);
      if (WrittenMobileNumber(joined)) {
        taken = k;
        break;
      }
    }
  }
  // The number keeps its written form with single blanks, so an invalid one can be reported as it
  // stood; ImportCustomers reduces it to digits.
  for (std::size_t i = 1; i <= taken && i < fields.size(); ++i)
    record.mobile.append(i > 1 ? " " : "").append(fields[i].text);
  record.company = at(taken + 1);
  record.qq = at(taken + 2);
  return record;
}

std::vector<CustomerImportRecord> RecordsFromLines(const std::vector<std::string>& lines) {
  std::vector<CustomerImportRecord> records;
  records.reserve(lines.size());
  for (const std::string& line : lines)
    records.push_back(ParseCustomerRecord(line));
  return records;
}

// Each name is searched for the words as byte substrings, so "公司QQ" makes one column both company
// and QQ, and a later match replaces an earlier one.
RecordColumns DetectRecordColumns(const std::vector<std::string>& columnNames) {
  RecordColumns columns;
  for (std::size_t i = 0; i < columnNames.size(); ++i) {
    const std::string& n = columnNames[i];
    if (n.find("手机") != std::string::npos) columns.mobile = i;
    if (n.find("姓名") != std::string::npos) columns.name = i;
    if (n.find("公司") != std::string::npos) columns.company = i;
    if (n.find("QQ") != std::string::npos) columns.qq = i;
  }
  return columns;
}

std::vector<CustomerImportRecord> RecordsFromSheet(Workbook& workbook, const std::string& sheet,
                                                   const RecordColumns& columns) {
  std::vector<CustomerImportRecord> records;
  // A role with no column, or a row shorter than the column, gives an empty field instead of an
  // error.
  auto cell = [](const WorkbookRow& row, const std::optional<std::size_t>& column) -> std::string {
    if (!column || *column >= row.size()) return {};
    return row[*column];
  };
  workbook.ReadRows(sheet, [&](const WorkbookRow& row) {
    // The braces must follow the member order of CustomerImportRecord: name, mobile, company, qq.
    records.push_back({cell(row, columns.name), cell(row, columns.mobile), cell(row, columns.company),
                       cell(row, columns.qq)});
  });
  return records;
}

std::string CustomerImportReport::Text() const {
  const CustomerImportResult& r = stored;
  // Skipped is the sum of the three refusals: 1 invalid, 2 duplicates and 0 failures read "跳过 3
  // 条".
  std::string text = "共 " + std::to_string(records) + " 条记录：新增 " + std::to_string(r.added) +
                     " 个客户，跳过 " + std::to_string(r.invalidNumber + r.duplicate + r.failed) +
                     " 条（手机号码不合法 " + std::to_string(r.invalidNumber) + " 条，号码已存在 " +
                     std::to_string(r.duplicate) + " 条，无法保存 " + std::to_string(r.failed) + " 条）";
  if (invalidNumbers.count > 0) {
    text += "\n不合法的手机号码：";
    for (std::size_t i = 0; i < invalidNumbers.first.size(); ++i)
      text += (i ? "、" : "") + invalidNumbers.first[i];
    // "等" marks that more numbers were invalid than the list names.
    text += invalidNumbers.count > invalidNumbers.first.size() ? "等" : "";
  }
  return text;
}

CustomerImportReport ImportCustomers(Database& db, const std::vector<CustomerImportRecord>& records,
                                     const CustomerImportChoice& choice) {
  CustomerImportReport report;
  report.records = records.size();
  std::vector<CustomerRow> rows;
  rows.reserve(records.size());
  for (const CustomerImportRecord& r : records) {
    CustomerRow row;
    row.KHXM = r.name;
    // A valid number is stored as its 11 digits, so "138 0013 8000" and "138-0013-8000" both
    // become 13800138000.
    if (std::optional<std::string> number = WrittenMobileNumber(r.mobile)) {
      row.SJHM = std::move(*number);
    } else {
      row.SJHM = r.mobile; // refused and counted by the store's own rule
      // An empty number is listed as "（空）" so the message still shows that a value was skipped.
      report.invalidNumbers.Add(r.mobile.empty() ? "（空）" : r.mobile);
    }
    row.DZYJ = r.company;
    row.SFZH = r.qq;
    row.HYLX = choice.industry;
    row.CSRQ = choice.birthday;
    rows.push_back(std::move(row));
  }
  report.stored = ImportCustomerRecords(db, rows, choice.groups);
  return report;
}

} // namespace smevo
