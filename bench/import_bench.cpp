// Imports in the core: the numbers of a 100 000-row workbook column (.xlsx,
// .csv; .xls holds at most 65 536 rows per sheet, so 65 535 numbers) read and
// sorted by carrier, then added by the number box's substring rule; and
// 100 000 customer records taken apart and stored in one transaction.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "importing/customer_import.h"
#include "importing/number_import.h"
#include "importing/workbook.h"
#include "numbers_workbook.h"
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

} // namespace

BENCHMARK_MAIN();
