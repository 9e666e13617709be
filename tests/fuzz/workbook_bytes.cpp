// The .xls and .xlsx readers on any bytes, in this process (the programs run
// them in the sheet reader process): whatever the bytes, they read them or
// refuse them with a WorkbookError, and what they hand over keeps the
// readers' promises (no trailing empty cell, no row wider than a sheet).
// Seeds: small workbooks written by tests/support/workbook_writer.h.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_check.h"
#include "importing/workbook_formats.h"
#include "importing/workbook_limits.h"

using namespace smevo;

namespace {

std::string Scratch() { return "/tmp/smevo-fuzz-workbook-" + std::to_string(::getpid()); }

void ReadAll(std::unique_ptr<Workbook> (*open)(const std::string&), const std::string& path) {
  try {
    auto book = open(path);
    for (std::size_t s = 0; s < book->SheetNames().size(); ++s)
      importing_detail::RowAccess::ForEachRow(*book, s, [](const WorkbookRow& row) {
        FUZZ_CHECK(row.size() <= workbook_limits::kMaxColumns);
        FUZZ_CHECK(row.empty() || !row.back().empty());
        return true;
      });
  } catch (const WorkbookError&) {
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = Scratch();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  FUZZ_CHECK(f != nullptr);
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  ReadAll(importing_detail::OpenXls, path);
  ReadAll(importing_detail::OpenXlsx, path);
  std::remove(path.c_str());
  return 0;
}
