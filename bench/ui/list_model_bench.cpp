// The list pattern at a million rows: the by-number sent history over
// 1 000 000 status rows (10 000 sends of 100 numbers), opened through
// ListModel in a QTableView shown offscreen, sorted by a title click, fetched
// whole and exported. Also the two ways of handing rows over side by side:
// one statement stepped between fetches (what RowSource does) and keyset
// paging (each block a new statement continuing after the last row's order
// values).
//
// Every benchmark reports the process's peak resident memory (VmHWM) so far.
#include <sys/resource.h>

#include <QApplication>
#include <QHeaderView>
#include <QTableView>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "../../tests/support/sent_rows_seed.h"
#include "process_memory.h"
#include "store/list_export.h"
#include "store/row_source.h"
#include "store_fixture.h"
#include "ui/common/list_model.h"
#include "ui/qt_bench_main.h"

namespace {

using smevo::Database;
using smevo::ListQuery;
using smevo::RowBlock;
using smevo::SortKey;
using smevo::Statement;

constexpr int kSends = 10000;
constexpr int kNumbersPerSend = 100; // 1 000 000 status rows

void Memory(benchmark::State& state) {
  state.counters["peak_rss_MB"] = bench::ProcessMemoryMb("VmHWM");
  state.counters["rss_MB"] = bench::ProcessMemoryMb("VmRSS");
}

// The million-row store, built once for the whole run.
Database& Store() {
  static auto store = [] {
    auto s = std::make_unique<bench::ScratchStore>();
    smevo::seed::SeedSentMessages(s->Db(), kSends, kNumbersPerSend);
    s->Db().Execute("PRAGMA wal_checkpoint(TRUNCATE)");
    return s;
  }();
  return store->Db();
}

ListQuery History() { return smevo::seed::StatusListQuery("2024-03-01", "2024-03-08 23:59:59"); }

std::vector<smevo::ui::ListColumn> HistoryColumns() {
  smevo::CellFormat dateTime{smevo::CellFormat::Kind::DateTime, {}};
  return {{"FSMC", QStringLiteral("发送标志"), 80},
          {"DXMC", QStringLiteral("短信类型"), 80},
          {"SJHM", QStringLiteral("手机号码"), 122, Qt::AlignCenter},
          {"XXNR", QStringLiteral("短信内容"), 442},
          {"FSSJ", QStringLiteral("发送时间"), 127, Qt::AlignLeft | Qt::AlignVCenter, dateTime},
          {"FSJG", QStringLiteral("状态描述"), 177},
          {"GUID", QString()}};
}

// A grid as a list page builds it, shown offscreen.
struct Grid {
  Grid() : model(Store(), HistoryColumns()) {
    view.setModel(&model);
    view.verticalHeader()->hide();
    view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view.resize(1100, 700);
  }
  smevo::ui::ListModel model;
  QTableView view;
};

// From nothing to the first screenful painted: the reader connection, the
// statement, the first block, the grid's first paint.
void BM_OpenFirstScreenful(benchmark::State& state) {
  Store();
  int rows = 0;
  for (auto _ : state) {
    Grid grid;
    grid.model.SetQuery(History());
    grid.view.show();
    QApplication::processEvents();
    rows = grid.model.rowCount();
  }
  state.counters["rows_in_model"] = rows;
  Memory(state);
}
BENCHMARK(BM_OpenFirstScreenful)->Unit(benchmark::kMillisecond)->UseRealTime();

// The count line: SELECT COUNT(*) over the statement, rows not read.
void BM_CountLine(benchmark::State& state) {
  std::int64_t total = 0;
  for (auto _ : state) {
    smevo::RowSource source(Store(), History());
    total = source.Count();
  }
  state.counters["rows"] = static_cast<double>(total);
  Memory(state);
}
BENCHMARK(BM_CountLine)->Unit(benchmark::kMillisecond)->UseRealTime();

// A title click: the statement again in the clicked column's order, until
// the first block is in the model. Column 2 SJHM and 3 XXNR have no index,
// 4 FSSJ has one.
void BM_TitleClick(benchmark::State& state) {
  Grid grid;
  grid.model.SetQuery(History());
  grid.view.show();
  QApplication::processEvents();
  for (auto _ : state) {
    grid.model.sort(static_cast<int>(state.range(0)));
    QApplication::processEvents();
  }
  state.SetLabel(grid.model.Columns()[static_cast<std::size_t>(state.range(0))].field);
  Memory(state);
}
BENCHMARK(BM_TitleClick)->Arg(2)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first screenful without the FSSJ index: the statement's own order then
// needs a sort of every row before the first one comes.
void BM_OpenFirstScreenfulWithoutTimeIndex(benchmark::State& state) {
  Store().Execute("DROP INDEX FSZT_FSSJ");
  for (auto _ : state) {
    Grid grid;
    grid.model.SetQuery(History());
    grid.view.show();
    QApplication::processEvents();
  }
  Store().Execute("CREATE INDEX FSZT_FSSJ ON FSZT (FSSJ)");
  Memory(state);
}
BENCHMARK(BM_OpenFirstScreenfulWithoutTimeIndex)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// ---- stepped statement against keyset paging, block by block ----------------

// Keyset paging: every block is a new statement that continues after the
// previous block's last (order value, GUID), so no read stays open between
// blocks. The GUID makes the order total.
class KeysetPager {
public:
  KeysetPager(Database& db, const ListQuery& query, SortKey order) : db_(db), query_(query), order_(order) {
    std::string cols;
    for (std::size_t i = 0; i < query.columns.size(); ++i)
      cols += (i ? ",[" : "[") + query.columns[i] + "]";
    const std::string dir = order.descending ? " DESC" : "";
    const std::string head = "SELECT " + cols + " FROM (" + query.select + ") ";
    const std::string tail = "ORDER BY [" + order.column + "]" + dir + ", [GUID]" + dir + " LIMIT :LIMIT";
    first_ = head + tail;
    // col <= v AND (col < v OR GUID < g) for a descending order (>, > when
    // ascending): the first term is a range on the column's index.
    const std::string c = "[" + order.column + "]";
    const char* op = order.descending ? "<" : ">";
    next_ = head + "WHERE " + c + op + "=:LAST_VALUE AND (" + c + op + ":LAST_VALUE OR [GUID]" + op +
            ":LAST_GUID) " + tail;
    column_ = static_cast<std::size_t>(std::find(query.columns.begin(), query.columns.end(), order.column) -
                                       query.columns.begin());
    guid_ = static_cast<std::size_t>(std::find(query.columns.begin(), query.columns.end(), "GUID") -
                                     query.columns.begin());
  }

  RowBlock Next(std::size_t rows) {
    Statement st = db_.Prepare(started_ ? next_ : first_);
    for (const auto& [name, value] : query_.bindings)
      st.Bind(name, std::get<std::string>(value));
    st.Bind("LIMIT", static_cast<std::int64_t>(rows));
    if (started_) st.Bind("LAST_VALUE", lastValue_).Bind("LAST_GUID", lastGuid_);
    started_ = true;
    RowBlock block(query_.columns.size());
    std::vector<std::string> texts(query_.columns.size());
    std::vector<std::string_view> cells(texts.size());
    while (st.Step()) {
      for (std::size_t c = 0; c < texts.size(); ++c)
        cells[c] = texts[c] = st.Text(static_cast<int>(c));
      block.AddRow(cells);
    }
    if (block.Rows() > 0) {
      lastValue_ = block.Cell(block.Rows() - 1, column_);
      lastGuid_ = block.Cell(block.Rows() - 1, guid_);
    }
    return block;
  }

private:
  Database& db_;
  ListQuery query_;
  SortKey order_;
  std::string first_, next_;
  std::size_t column_ = 0, guid_ = 0;
  bool started_ = false;
  std::string lastValue_, lastGuid_;
};

// range(0): 0 stepped, 1 keyset; range(1): blocks to read (0: all);
// range(2): 0 the statement's order (FSSJ, indexed), 1 SJHM (no index).
void BM_Blocks(benchmark::State& state) {
  const bool keyset = state.range(0) == 1;
  const std::int64_t wanted = state.range(1);
  const SortKey order = state.range(2) == 0 ? SortKey{"FSSJ", true} : SortKey{"SJHM", false};
  std::int64_t rows = 0;
  std::size_t peakBlockBytes = 0;
  for (auto _ : state) {
    rows = 0;
    smevo::RowSource source(Store(), History());
    std::unique_ptr<KeysetPager> pager;
    if (keyset)
      pager = std::make_unique<KeysetPager>(Store(), History(), order);
    else
      source.Open({order});
    for (std::int64_t b = 0; wanted == 0 || b < wanted; ++b) {
      RowBlock block = keyset ? pager->Next(256) : source.Fetch(256);
      if (block.Rows() == 0) break;
      rows += static_cast<std::int64_t>(block.Rows());
      peakBlockBytes = std::max(peakBlockBytes, block.Bytes());
    }
  }
  state.SetLabel(std::string(keyset ? "keyset" : "stepped") + " " + order.column);
  state.counters["rows"] = static_cast<double>(rows);
  Memory(state);
}
BENCHMARK(BM_Blocks)
    ->ArgNames({"keyset", "blocks", "unindexed"})
    ->Args({0, 1, 0})
    ->Args({1, 1, 0})
    ->Args({0, 0, 0})
    ->Args({1, 0, 0}) // each block scans from the statement's own bound: quadratic
    ->Args({0, 1, 1})
    ->Args({1, 1, 1})
    ->Args({0, 5, 1})
    ->Args({1, 5, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

// Exporting all rows to a file, block by block.
void BM_ExportAll(benchmark::State& state) {
  smevo::RowSource source(Store(), History());
  source.Open();
  smevo::ExportFormat format;
  for (const char* field : {"FSMC", "DXMC", "SJHM", "XXNR", "FSSJ", "FSJG"})
    format.columns.push_back({field, {}});
  const std::string path = (std::filesystem::temp_directory_path() / "smevo-list-bench-export.txt").string();
  std::int64_t rows = 0;
  for (auto _ : state)
    rows = smevo::ExportToFile(source, format, path).rows;
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
  std::filesystem::remove(path);
  Memory(state);
}
BENCHMARK(BM_ExportAll)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The same rows by the sqlite3 shell, side by side: the same statement with
// its values written in, ".mode tabs", output to a file (UTF-8, no GBK step).
void BM_ExportAllSqlite3Shell(benchmark::State& state) {
  const std::string path = (std::filesystem::temp_directory_path() / "smevo-list-bench-sqlite3.txt").string();
  std::string sql = "SELECT FSMC,DXMC,SJHM,XXNR,FSSJ,FSJG FROM (" + History().select + ") ORDER BY FSSJ DESC";
  for (const auto& [name, value] : History().bindings) {
    const std::string param = ":" + name;
    sql.replace(sql.find(param), param.size(), "'" + std::get<std::string>(value) + "'");
  }
  const std::string command = "sqlite3 -tabs '" + Store().Path() + "' \"" + sql + "\" > '" + path + "'";
  auto childCpu = [] {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  };
  const double before = childCpu();
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("sqlite3 failed");
  }
  // The shell's own processor time (the CPU column shows only this process's).
  state.counters["sqlite3_cpu_ms_per_run"] =
      (childCpu() - before) * 1000.0 / static_cast<double>(state.iterations());
  if (std::filesystem::exists(path)) {
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    std::filesystem::remove(path);
  }
}
BENCHMARK(BM_ExportAllSqlite3Shell)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// Scrolling to the end: every block fetched into the model (last, as it
// holds the most memory).
void BM_FetchAllIntoModel(benchmark::State& state) {
  Grid grid;
  std::size_t rows = 0;
  for (auto _ : state) {
    grid.model.SetQuery(History());
    while (grid.model.canFetchMore({}))
      grid.model.fetchMore({});
    rows = static_cast<std::size_t>(grid.model.rowCount());
  }
  state.counters["rows"] = static_cast<double>(rows);
  Memory(state);
}
BENCHMARK(BM_FetchAllIntoModel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace

int main(int argc, char** argv) { return bench::RunWidgetBenchmarks(argc, argv); }
