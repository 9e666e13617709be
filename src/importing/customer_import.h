// Customer import records: one line of text per customer, "name;number;
// company;QQ", from a text file (its lines as they are) or from a sheet
// (built from the columns whose names hold "姓名", "手机", "公司", "QQ"), and
// how a record is taken apart before it is stored.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/customers.h"

namespace smevo {

class Workbook;

struct CustomerImportRecord {
  std::string name, mobile, company, qq;
};

// Every ',', TAB and blank becomes ';'; the line is split at ';' (two in a
// row give an empty field); the first four fields are name, number, company
// and QQ, missing ones empty, further ones ignored. Full-width punctuation
// does not separate.
CustomerImportRecord ParseCustomerRecord(std::string_view line);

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

// One record per row after the first: name cell ";" mobile cell ";" company
// cell ";" QQ cell (empty for a column not found). Throws WorkbookError;
// nothing is returned then.
std::vector<std::string> RecordsFromSheet(Workbook& workbook, const std::string& sheet,
                                          const RecordColumns& columns);

// The customer rows of the records as the editor imports them: name,
// number, company (DZYJ) and QQ (SFZH) from each record, the industry and
// birthday chosen ("1900-01-01": none), the other columns empty.
std::vector<CustomerRow> CustomerRowsFromRecords(const std::vector<std::string>& records,
                                                 std::int64_t industry, const std::string& birthday);

} // namespace smevo
