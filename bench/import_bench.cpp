// Imports in the core: the numbers of a 100 000-row workbook column (.xlsx,
// .csv; .xls holds at most 65 536 rows per sheet, so 65 535 numbers) read and
// sorted by carrier, then added by the number box's substring rule; and
// 100 000 customer records taken apart and stored in one transaction.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "importing/customer_import.h"
#include "importing/number_import.h"
#include "importing/workbook.h"
#include "numbers_workbook.h"
#include "process_memory.h"
#include "sending/recipients.h"
#include "store/customers.h"
#include "store_fixture.h"

namespace {

using bench::Number;

class Files {
public:
  Files() {
    dir_ = std::filesystem::temp_directory_path() / ("smevo-import-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  ~Files() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

private:
  std::filesystem::path dir_;
};

Files& Scratch() {
  static Files files;
  return files;
}

#ifdef SMEVO_SHEET_READER
// Workbooks are read by the build's sheet reader, which is not beside the benchmarks.
const int kSheetReaderNamed = ::setenv("SMEVO_SHEET_READER", SMEVO_SHEET_READER, 0);
#endif

// The workbook of `rows` numbers under the header "手机", written once.
std::string NumbersWorkbook(const std::string& ext, int rows) {
  const std::string path = Scratch().Path("numbers" + std::to_string(rows) + "." + ext);
  if (std::filesystem::exists(path)) return path;
  return bench::WriteNumbersWorkbook(path, ext, rows);
}

void NumbersIntoBox(benchmark::State& state, const std::string& ext) {
  const int rows = static_cast<int>(state.range(0));
  const std::string path = NumbersWorkbook(ext, rows);
  std::size_t added = 0;
  for (auto _ : state) {
    auto book = smevo::OpenWorkbook(path);
    const smevo::CarrierNumbers numbers = smevo::NumbersFromSheet(*book, book->SheetNames()[0], 0);
    smevo::NumberBox box;
    added = 0;
    for (const auto* list : {&numbers.mobile, &numbers.unicom, &numbers.telecom})
      for (const std::string& n : *list)
        added += box.Add(n) ? 1 : 0;
  }
  if (added != static_cast<std::size_t>(rows)) state.SkipWithError("not every number was added");
  state.counters["numbers"] = static_cast<double>(added);
}

void BM_ImportNumbersXlsx(benchmark::State& state) { NumbersIntoBox(state, "xlsx"); }
void BM_ImportNumbersCsv(benchmark::State& state) { NumbersIntoBox(state, "csv"); }
void BM_ImportNumbersXls(benchmark::State& state) { NumbersIntoBox(state, "xls"); }
BENCHMARK(BM_ImportNumbersXlsx)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImportNumbersCsv)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImportNumbersXls)->Arg(65535)->Unit(benchmark::kMillisecond)->UseRealTime();

// Customer records as the editor's import stores them, into an empty store
// with two groups ticked.
void BM_ImportCustomerRecords(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<std::string> lines;
  lines.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i)
    lines.push_back("客户" + std::to_string(i) + "," + Number(i) + ",某某公司," + std::to_string(10000 + i));
  const std::vector<smevo::CustomerImportRecord> records = smevo::RecordsFromLines(lines);
  std::size_t added = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto store = std::make_unique<bench::ScratchStore>();
    const std::int64_t g1 = smevo::InsertCustomerGroup(store->Db(), "甲", 0);
    const std::int64_t g2 = smevo::InsertCustomerGroup(store->Db(), "乙", 0);
    state.ResumeTiming();
    const smevo::CustomerImportReport r =
        smevo::ImportCustomers(store->Db(), records, {1, "1900-01-01", {g1, g2}});
    added = r.stored.added;
    state.PauseTiming();
    store.reset();
    state.ResumeTiming();
  }
  if (added != static_cast<std::size_t>(n)) state.SkipWithError("not every record was added");
  state.counters["added"] = static_cast<double>(added);
}
BENCHMARK(BM_ImportCustomerRecords)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// One sheet whose second row is `mb` MB of XML: 16 384 inline-string cells
// (the widest row a sheet has) of equal length under a one-cell header.
std::string LongRowWorkbook(int mb) {
  const std::string path = Scratch().Path("longrow" + std::to_string(mb) + ".xlsx");
  if (std::filesystem::exists(path)) return path;
  constexpr std::size_t kCells = 16384;
  // <c r="XFD2" t="inlineStr"><is><t xml:space="preserve">...</t></is></c> is 66 bytes around the text.
  const std::size_t text = static_cast<std::size_t>(mb) * 1000000 / kCells - 66;
  smevo::test::FixtureSheet sheet{"长行", {{smevo::test::Text("手机")}, {}}};
  sheet.rows[1].reserve(kCells);
  std::string cell(text, '0');
  for (std::size_t i = 0; i < kCells; ++i) {
    for (std::size_t k = 0; k < text; k += 97)
      cell[k] = static_cast<char>('0' + (i + k) % 10);
    sheet.rows[1].push_back(smevo::test::Inline(cell));
  }
  smevo::test::WriteXlsx(path, {sheet});
  return path;
}

// Peak resident memory of the waited-for child processes, in MB.
double ChildrenPeakMb() {
  rusage usage{};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Resets this process's peak resident size (VmHWM) to what it holds now.
void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// One row of `mb` MB read from an .xlsx: its cells handed over whole. rss_mb
// is the peak resident memory of the reading (this process, or the reading
// child process where there is one, whichever is larger).
void BM_XlsxLongRow(benchmark::State& state) {
  const int mb = static_cast<int>(state.range(0));
  const std::string path = LongRowWorkbook(mb);
  ::malloc_trim(0); // the writer's memory goes back before the peak is reset
  ResetPeakMemory();
  const double baseMb = bench::ProcessMemoryMb("VmRSS");
  std::size_t cells = 0, bytes = 0;
  for (auto _ : state) {
    auto book = smevo::OpenWorkbook(path);
    book->ReadRows(book->SheetNames()[0], [&](const smevo::WorkbookRow& row) {
      cells = row.size();
      bytes = 0;
      for (const std::string& c : row)
        bytes += c.size();
    });
  }
  if (cells != 16384) state.SkipWithError("the long row was not read whole");
  const double self = bench::ProcessMemoryMb("VmHWM");
  const double child = ChildrenPeakMb();
  state.counters["rss_mb"] = std::max(self, child);
  state.counters["rss_self_mb"] = self;
  state.counters["rss_before_mb"] = baseMb;
  state.counters["rss_child_mb"] = child;
  state.counters["cell_mb"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_XlsxLongRow)->Arg(160)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

BENCHMARK_MAIN();
