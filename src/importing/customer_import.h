// Customer import records (name, number, company, QQ) from a text file, one
// line per customer split at its separators, or from a workbook sheet, whose
// cells are the fields as they stand (the columns whose names hold "姓名",
// "手机", "公司", "QQ"); and ImportCustomers, the one call that stores them
// for the customer editor's "导入" and `smevo-cli customers import`.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "importing/number_import.h"
#include "store/customers.h"

namespace smevo {

class Database;
class Workbook;

struct CustomerImportRecord {
  std::string name, mobile, company, qq;
  bool operator==(const CustomerImportRecord&) const = default;
};

// A text-file line: ',', TAB, blank and ';' separate (two in a row give an
// empty field); the fields are name, number, company and QQ, missing ones
// empty, further ones ignored. Full-width punctuation does not separate. A
// number written in groups with blanks between them ("138 0013 8000",
// "+86 13800138000") is one field, the number; any other blank separates.
CustomerImportRecord ParseCustomerRecord(std::string_view line);
std::vector<CustomerImportRecord> RecordsFromLines(const std::vector<std::string>& lines);

// The columns of a sheet that make a record, found by their names in order;
// when several names hold the same word the last one counts, and one column
// may take several roles.
struct RecordColumns {
  std::optional<std::size_t> mobile;  // name holds "手机"
  std::optional<std::size_t> name;    // "姓名"
  std::optional<std::size_t> company; // "公司"
  std::optional<std::size_t> qq;      // "QQ" (upper case)
  bool Usable() const { return mobile && name; }
};
RecordColumns DetectRecordColumns(const std::vector<std::string>& columnNames);

// One record per row after the first, its fields the cells as they stand
// (empty for a column not found): a blank inside a company name stays.
// Throws WorkbookError; nothing is returned then.
std::vector<CustomerImportRecord> RecordsFromSheet(Workbook& workbook, const std::string& sheet,
                                                   const RecordColumns& columns);

// What the editor (and the CLI) chose for every imported customer.
struct CustomerImportChoice {
  std::int64_t industry = 0;
  std::string birthday = "1900-01-01"; // "1900-01-01": none
  std::vector<std::int64_t> groups;
};

struct CustomerImportReport {
  std::size_t records = 0;
  CustomerImportResult stored;
  // The numbers that were not 11 digits, as they stand in the file.
  DroppedValues invalidNumbers;
  // "共 N 条记录：新增 A 个客户，跳过 S 条（手机号码不合法 I 条，号码已存在 D 条，
  // 无法保存 F 条）" and, when numbers were invalid, a line naming the first few.
  std::string Text() const;
};

// Stores the records as new customers (ImportCustomerRecords: one
// transaction, a number already known skipped): each number read as written
// in files (WrittenMobileNumber), company to DZYJ and QQ to SFZH, the
// choice's industry, birthday and groups. Throws DatabaseError when the
// commit fails (nothing is added then).
CustomerImportReport ImportCustomers(Database& db, const std::vector<CustomerImportRecord>& records,
                                     const CustomerImportChoice& choice);

} // namespace smevo
