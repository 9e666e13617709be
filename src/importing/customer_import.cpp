#include "importing/customer_import.h"

#include "importing/workbook.h"

namespace smevo {

CustomerImportRecord ParseCustomerRecord(std::string_view line) {
  CustomerImportRecord record;
  std::string* fields[] = {&record.name, &record.mobile, &record.company, &record.qq};
  std::size_t field = 0;
  for (char c : line) {
    if (c == ',' || c == '\t' || c == ' ' || c == ';') {
      if (++field == 4) break;
      continue;
    }
    fields[field]->push_back(c);
  }
  return record;
}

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

std::vector<std::string> RecordsFromSheet(Workbook& workbook, const std::string& sheet,
                                          const RecordColumns& columns) {
  std::vector<std::string> records;
  auto cell = [](const WorkbookRow& row, const std::optional<std::size_t>& column) -> std::string_view {
    if (!column || *column >= row.size()) return {};
    return row[*column];
  };
  workbook.ReadRows(sheet, [&](const WorkbookRow& row) {
    std::string record;
    record.append(cell(row, columns.name)).append(";");
    record.append(cell(row, columns.mobile)).append(";");
    record.append(cell(row, columns.company)).append(";");
    record.append(cell(row, columns.qq));
    records.push_back(std::move(record));
  });
  return records;
}

std::vector<CustomerRow> CustomerRowsFromRecords(const std::vector<std::string>& records,
                                                 std::int64_t industry, const std::string& birthday) {
  std::vector<CustomerRow> rows;
  rows.reserve(records.size());
  for (const std::string& line : records) {
    CustomerImportRecord r = ParseCustomerRecord(line);
    CustomerRow row;
    row.KHXM = std::move(r.name);
    row.SJHM = std::move(r.mobile);
    row.DZYJ = std::move(r.company);
    row.SFZH = std::move(r.qq);
    row.HYLX = industry;
    row.CSRQ = birthday;
    rows.push_back(std::move(row));
  }
  return rows;
}

} // namespace smevo
