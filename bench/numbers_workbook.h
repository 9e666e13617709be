// The numbers the import benchmarks read: a column of distinct mobile numbers
// of the three carriers in turn, under the header "手机", as .csv, .xls or
// .xlsx.
#pragma once

#include <cstdio>
#include <fstream>
#include <string>

#include "../tests/support/workbook_writer.h"

namespace bench {

// The i-th number: the three carriers in turn, all different.
inline std::string Number(int i) {
  static const char* kPrefix[] = {"138", "130", "133"};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%s%08d", kPrefix[i % 3], i);
  return buf;
}

// Writes `rows` numbers to `path` in the format `ext` names ("csv", "xls",
// otherwise .xlsx); returns `path`.
inline std::string WriteNumbersWorkbook(const std::string& path, const std::string& ext, int rows) {
  if (ext == "csv") {
    std::ofstream out(path, std::ios::binary);
    out << "手机\r\n";
    for (int i = 0; i < rows; ++i)
      out << Number(i) << "\r\n";
    return path;
  }
  smevo::test::FixtureSheet sheet{"号码", {{smevo::test::Text("手机")}}};
  sheet.rows.reserve(static_cast<std::size_t>(rows) + 1);
  for (int i = 0; i < rows; ++i)
    sheet.rows.push_back({smevo::test::Num(std::stod(Number(i)))});
  if (ext == "xls")
    smevo::test::WriteXls(path, {sheet});
  else
    smevo::test::WriteXlsx(path, {sheet});
  return path;
}

} // namespace bench
