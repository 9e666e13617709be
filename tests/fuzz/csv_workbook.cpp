// The comma-separated reader: whatever the bytes, it reads them or refuses
// them with a WorkbookError; what it reads, written back with every field
// quoted (UTF-8 with the byte-order mark), reads back as the same rows.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "importing/workbook.h"

using namespace smevo;

namespace {

std::string Scratch(const char* name) {
  return "/tmp/smevo-fuzz-csv-" + std::to_string(::getpid()) + "-" + name + ".csv";
}

void Write(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  FUZZ_CHECK(f != nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// Header (as ColumnNames gives it) and rows, or false when refused.
bool ReadAll(const std::string& path, std::vector<WorkbookRow>& rows) {
  try {
    auto book = OpenWorkbook(path);
    FUZZ_CHECK(book->SheetNames().size() == 1);
    const std::string sheet = book->SheetNames()[0];
    rows.push_back(book->ColumnNames(sheet));
    book->ReadRows(sheet, [&](const WorkbookRow& row) { rows.push_back(row); });
    return true;
  } catch (const WorkbookError&) {
    return false;
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string first = Scratch("in"), second = Scratch("out");
  Write(first, std::string(reinterpret_cast<const char*>(data), size));
  std::vector<WorkbookRow> rows;
  if (!ReadAll(first, rows)) return 0;
  std::string again = "\xEF\xBB\xBF";
  for (const WorkbookRow& row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      FUZZ_CHECK(i + 1 < row.size() || !row[i].empty()); // trailing empty cells are dropped
      again += i ? ",\"" : "\"";
      for (char c : row[i])
        again += c == '"' ? std::string("\"\"") : std::string(1, c);
      again += '"';
    }
    again += "\r\n";
  }
  Write(second, again);
  std::vector<WorkbookRow> back;
  FUZZ_CHECK(ReadAll(second, back));
  FUZZ_CHECK(back == rows);
  std::remove(first.c_str());
  std::remove(second.c_str());
  return 0;
}
