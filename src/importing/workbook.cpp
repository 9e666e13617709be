#include "importing/workbook.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <locale>
#include <sstream>

#include "importing/import_input.h"
#include "importing/workbook_formats.h"
#include <cctype>

namespace smevo {

std::string importing_detail::BlankColumnName(std::size_t index) { return "F" + std::to_string(index + 1); }

std::size_t Workbook::SheetIndex(const std::string& sheet) const {
  for (std::size_t i = 0; i < sheets_.size(); ++i)
    if (sheets_[i] == sheet) return i;
  throw WorkbookError("工作簿中没有数据表“" + sheet + "”");
}

std::vector<std::string> Workbook::ColumnNames(const std::string& sheet) {
  const std::size_t index = SheetIndex(sheet);
  std::vector<std::string> names;
  bool any = false;
  ForEachRow(index, [&](const WorkbookRow& row) {
    any = true;
    names = row;
    return false;
  });
  if (!any || names.empty()) throw WorkbookError("数据表“" + sheet + "”没有数据");
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i].empty()) names[i] = importing_detail::BlankColumnName(i);
  return names;
}

void Workbook::ReadRows(const std::string& sheet, const std::function<void(const WorkbookRow&)>& row) {
  const std::size_t index = SheetIndex(sheet);
  bool first = true;
  ForEachRow(index, [&](const WorkbookRow& cells) {
    if (first)
      first = false;
    else
      row(cells);
    return true;
  });
}

std::string NumberCellText(double value) {
  if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e17) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", value);
    return std::strcmp(buf, "-0") == 0 ? "0" : buf;
  }
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out.precision(15);
  out << value;
  return out.str();
}

namespace {

bool EndsWithCsv(const std::string& path) {
  if (path.size() < 4) return false;
  std::string tail = path.substr(path.size() - 4);
  for (char& c : tail)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".csv";
}

enum class Signature { Missing, Empty, Compound, Zip, Other };

Signature FileSignature(const std::string& path) {
  unsigned char head[8] = {};
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return Signature::Missing;
  const std::size_t got = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  static const unsigned char kCompound[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  if (got == 0) return Signature::Empty;
  if (got == 8 && std::memcmp(head, kCompound, 8) == 0) return Signature::Compound;
  if (got >= 4 && head[0] == 'P' && head[1] == 'K' && (head[2] == 3 || head[2] == 5) &&
      (head[3] == 4 || head[3] == 6))
    return Signature::Zip;
  return Signature::Other;
}

} // namespace

bool LooksLikeWorkbook(const std::string& path) {
  const Signature s = FileSignature(path);
  return s == Signature::Compound || s == Signature::Zip;
}

std::unique_ptr<Workbook> OpenWorkbook(const std::string& path) {
  switch (FileSignature(path)) {
  case Signature::Missing: throw WorkbookError("无法打开文件 " + path + "：" + std::strerror(errno));
  case Signature::Empty: throw WorkbookError("文件是空的：" + path);
  case Signature::Compound: return importing_detail::OpenXls(path);
  case Signature::Zip: return importing_detail::OpenXlsx(path);
  case Signature::Other: break;
  }
  if (EndsWithCsv(path)) return importing_detail::OpenCsv(path);
  throw WorkbookError("不是EXCEL工作簿：" + path);
}

std::unique_ptr<Workbook> OpenWorkbook(const ImportInput& input) {
  switch (input.Kind()) {
  case InputKind::Xls: return importing_detail::OpenXls(input.Path());
  case InputKind::Xlsx: return importing_detail::OpenXlsx(input.Path());
  case InputKind::Other: break;
  }
  if (input.NamedCsv()) return importing_detail::OpenCsv(input.Path(), input.Name());
  throw WorkbookError("不是EXCEL工作簿：" + input.Name());
}

} // namespace smevo
