// Filling the compose window's customer tree (groups with their customers,
// check boxes) from the store: the load from SQLite and the QTreeWidget fill.
#include <QApplication>
#include <QTreeWidget>
#include <benchmark/benchmark.h>

#include "store/category_tree.h"
#include "store_fixture.h"
#include "ui/common/category_tree_widget.h"
#include "ui/qt_bench_main.h"

namespace {

void BM_FillComposeTree(benchmark::State& state) {
  bench::ScratchStore store;
  bench::Fill(store.Db(), static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  QTreeWidget tree;
  tree.resize(400, 600);
  tree.show();
  for (auto _ : state) {
    smevo::ui::FillCategoryTree(&tree, store.Db(), smevo::ui::CategoryTreeKind::Compose);
    QApplication::processEvents(); // the first paint after the fill
  }
  int items = 0;
  for (QTreeWidgetItemIterator it(&tree); *it; ++it)
    ++items;
  state.counters["items"] = items;
}
BENCHMARK(BM_FillComposeTree)->Args({1000, 100000})->Unit(benchmark::kMillisecond)->UseRealTime();

// The widget half alone, from a forest already in memory.
void BM_FillComposeTreeFromForest(benchmark::State& state) {
  bench::ScratchStore store;
  bench::Fill(store.Db(), 1000, static_cast<int>(state.range(0)));
  const auto forest = smevo::LoadCategoryForest(store.Db(), smevo::CategoryTable::CustomerGroups, true);
  const auto style = smevo::ui::StyleOf(smevo::ui::CategoryTreeKind::Compose);
  QTreeWidget tree;
  for (auto _ : state)
    smevo::ui::FillCategoryTree(&tree, forest, style);
}
BENCHMARK(BM_FillComposeTreeFromForest)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) { return bench::RunWidgetBenchmarks(argc, argv); }
