// Workbook bytes of any kind: whatever they are, they are read or refused
// with a WorkbookError, and what is handed over keeps the readers' promises
// (no trailing empty cell, no row wider than a sheet). The .xlsx reader (our
// code, instrumented) runs in this process. FreeXL, which reads .xls, is the
// system's library and reads out of bounds on crafted files, so an .xls runs
// as the programs run it, in the sheet reader process: its crash must end as
// a WorkbookError here. Seeds: small workbooks written by
// tests/support/workbook_writer.h.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "fuzz_check.h"
#include "importing/workbook_formats.h"
#include "importing/workbook_limits.h"
#include "importing/workbook_process.h"

using namespace smevo;

namespace {

std::string Scratch() { return "/tmp/smevo-fuzz-workbook-" + std::to_string(::getpid()); }

void ReadAll(const std::function<std::unique_ptr<Workbook>()>& open) {
  try {
    auto book = open();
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
  ReadAll([&] { return importing_detail::OpenXlsx(path); });
  static const unsigned char kCompound[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  if (size >= 8 && std::memcmp(data, kCompound, 8) == 0) {
    ::setenv("SMEVO_SHEET_READER", SMEVO_SHEET_READER, 0);
    ReadAll([&] {
      UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
      FUZZ_CHECK(file.Valid());
      return importing_detail::OpenInReaderProcess(importing_detail::DefaultSheetReader(), std::move(file),
                                                   WorkbookKind::Xls, nullptr);
    });
  }
  std::remove(path.c_str());
  return 0;
}
