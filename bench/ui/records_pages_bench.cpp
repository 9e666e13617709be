// The record pages at scale: 1 000 000 status rows (FSZT) and 100 000
// messages (DXZX), 100 000 sends of 10 numbers six seconds apart, so one
// week from 2024-03-01 holds them all.
//
// - opening the sent-history page (by number, its first-show defaults) until
//   the first screenful is in the model, and until the page has painted,
//   with the process's resident memory;
// - a number fragment, a title-click order and the whole list, each written
//   out by the page's export against the sqlite3 shell running the same
//   statement (".mode tabs", output to a file) in the same run; each pair's
//   ratios are ours / sqlite3's wall time and processor time (the shell's
//   taken from its rusage). Ours includes the GBK conversion and the file's
//   fsync before it replaces the target; the shell writes UTF-8 unsynced.
#include <sys/resource.h>

#include <QApplication>
#include <QTableView>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "../../tests/support/sent_rows_seed.h"
#include "app/datetime.h"
#include "process_memory.h"
#include "store/list_export.h"
#include "store/messages.h"
#include "store/row_source.h"
#include "store_fixture.h"
#include "ui/qt_bench_main.h"
#include "ui/records/sent_history_page.h"

namespace {

using smevo::DayRange;
using smevo::ListQuery;

constexpr int kSends = 100000;
constexpr int kNumbersPerSend = 10; // 1 000 000 status rows, 100 000 messages

smevo::Database& Store() {
  static auto store = [] {
    auto s = std::make_unique<bench::ScratchStore>();
    smevo::seed::SeedSentMessages(s->Db(), kSends, kNumbersPerSend, std::chrono::seconds(6));
    s->Db().Execute("PRAGMA wal_checkpoint(TRUNCATE)");
    return s;
  }();
  return store->Db();
}

// The page's first show: a week ago to tomorrow, seen from 2024-03-07.
const smevo::TimePoint kToday = smevo::FromLocal(2024, 3, 7, 12);
const DayRange kWeek = smevo::HistoryDays(kToday - std::chrono::days(7), kToday + std::chrono::days(1));

// Processor seconds used so far by this process (who == RUSAGE_SELF) or by
// its finished children (RUSAGE_CHILDREN).
double CpuSeconds(int who) {
  rusage usage{};
  ::getrusage(who, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The last wall and processor times of "ours" per case, for the ratios.
struct Times {
  double wall = 0, cpu = 0;
};
std::map<std::string, Times>& OursTimes() {
  static std::map<std::string, Times> times;
  return times;
}

void OpenHistoryPage(benchmark::State& state) {
  Store();
  smevo::SetClock([] { return kToday; });
  const bool untilPainted = state.range(0) == 1;
  int rows = 0;
  for (auto _ : state) {
    smevo::ui::SentHistoryPage page(Store());
    page.resize(1100, 700);
    page.show(); // the first show runs the query
    if (untilPainted) QApplication::processEvents();
    rows = page.Model()->rowCount();
  }
  smevo::SetClock({});
  state.SetLabel(untilPainted ? "until painted" : "until the first screenful is in the model");
  state.counters["rows_in_model"] = rows;
  state.counters["rss_MB"] = bench::ProcessMemoryMb("VmRSS");
  state.counters["peak_rss_MB"] = bench::ProcessMemoryMb("VmHWM");
}
BENCHMARK(OpenHistoryPage)->ArgName("painted")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The three cases: the statement and the order it is written in.
struct Case {
  const char* name;
  ListQuery query;
  smevo::SortKey order;
};
Case CaseOf(int index) {
  switch (index) {
  case 0: return {"number fragment '1234'", smevo::SentByNumberList(kWeek, "1234"), {"FSSJ", true}};
  case 1: return {"title click SJHM", smevo::SentByNumberList(kWeek), {"SJHM", false}};
  default: return {"all rows", smevo::SentByNumberList(kWeek), {"FSSJ", true}};
  }
}
const char* kColumns[] = {"FSMC", "DXMC", "SJHM", "XXNR", "FSSJ", "FSJG"};

void Ours(benchmark::State& state) {
  Case c = CaseOf(static_cast<int>(state.range(0)));
  smevo::RowSource source(Store(), c.query);
  source.Open({c.order});
  smevo::ExportFormat format;
  for (const char* field : kColumns)
    format.columns.push_back({field, {}});
  const std::string path = (std::filesystem::temp_directory_path() / "smevo-records-bench-ours.txt").string();
  std::int64_t rows = 0;
  Times last;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const double cpu = CpuSeconds(RUSAGE_SELF);
    rows = smevo::ExportToFile(source, format, path).rows;
    last = {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
            CpuSeconds(RUSAGE_SELF) - cpu};
  }
  OursTimes()[c.name] = last;
  state.counters["cpu_ms"] = last.cpu * 1000;
  state.SetLabel(c.name);
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["peak_rss_MB"] = bench::ProcessMemoryMb("VmHWM");
  std::filesystem::remove(path);
}

void Sqlite3(benchmark::State& state) {
  Case c = CaseOf(static_cast<int>(state.range(0)));
  const std::string dir = std::filesystem::temp_directory_path().string();
  const std::string script = dir + "/smevo-records-bench.sql", out = dir + "/smevo-records-bench-sqlite3.txt";
  {
    std::ofstream sql(script);
    sql << ".mode tabs\n.output " << out << "\n";
    for (const auto& [name, value] : c.query.bindings)
      sql << ".parameter set :" << name << " '" << std::get<std::string>(value) << "'\n";
    sql << "SELECT FSMC,DXMC,SJHM,XXNR,FSSJ,FSJG FROM (" << c.query.select << ") ORDER BY [" << c.order.column
        << "]" << (c.order.descending ? " DESC" : "") << ";\n";
  }
  const std::string command = "sqlite3 '" + Store().Path() + "' < '" + script + "'";
  Times last;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const double cpu = CpuSeconds(RUSAGE_CHILDREN);
    if (std::system(command.c_str()) != 0) state.SkipWithError("sqlite3 failed");
    last = {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
            CpuSeconds(RUSAGE_CHILDREN) - cpu};
  }
  const Times ours = OursTimes()[c.name];
  state.SetLabel(c.name);
  state.counters["cpu_ms"] = last.cpu * 1000;
  if (ours.wall > 0 && last.wall > 0) state.counters["ours_over_sqlite3"] = ours.wall / last.wall;
  if (ours.cpu > 0 && last.cpu > 0) state.counters["ours_over_sqlite3_cpu"] = ours.cpu / last.cpu;
  std::filesystem::remove(out);
  std::filesystem::remove(script);
}

// Each case ours then sqlite3's, side by side.
BENCHMARK(Ours)->ArgName("case")->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(Sqlite3)->ArgName("case")->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(Ours)->ArgName("case")->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(Sqlite3)->ArgName("case")->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(Ours)->ArgName("case")->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(Sqlite3)->ArgName("case")->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace

int main(int argc, char** argv) { return bench::RunWidgetBenchmarks(argc, argv); }
