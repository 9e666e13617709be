// The phrase library offscreen with 100 000 phrases in 1 000 groups:
// selecting a tree node until the list has painted its first screenful (a
// group with sub-groups, a group without, the two roots), opening the
// phrase picker until its group tree has painted, and the picker's query of
// every phrase until the list has painted.
#include <QAbstractItemView>
#include <QApplication>
#include <QPushButton>
#include <QTableView>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <benchmark/benchmark.h>
#include <memory>
#include <random>

#include "app/datetime.h"
#include "store/groups.h"
#include "store/phrases.h"
#include "store_fixture.h"
#include "ui/paint_probe.h"
#include "ui/phrases/phrase_library_page.h"
#include "ui/phrases/phrase_picker.h"
#include "ui/qt_bench_main.h"

namespace {

constexpr int kGroups = 1000;
constexpr int kPhrases = 100000;

using bench::PaintProbe;

// 1 000 groups (each parent has a lower code, the first ten at the top) and
// 100 000 phrases, one a second, in random groups; one in a hundred in a
// group that does not exist.
bench::ScratchStore& Store() {
  static bench::ScratchStore* store = [] {
    auto* s = new bench::ScratchStore;
    smevo::Database& db = s->Db();
    std::mt19937 rng(7);
    smevo::Database::Transaction tx(db);
    for (int i = 1; i <= kGroups; ++i) {
      const int parent = i <= 10 ? 0 : static_cast<int>(rng() % static_cast<unsigned>(i - 1)) + 1;
      smevo::InsertPhraseGroup(db, "短语分组" + std::to_string(i), parent);
    }
    const smevo::TimePoint start = smevo::FromLocal(2020, 1, 1);
    for (int i = 0; i < kPhrases; ++i) {
      smevo::SetClock([&] { return start + std::chrono::seconds(i); });
      const int group = i % 100 == 0 ? kGroups + 7 : static_cast<int>(rng() % kGroups) + 1;
      smevo::InsertPhrase(db, group, "第" + std::to_string(i) + "条短语：祝您节日快乐，万事如意！");
    }
    smevo::SetClock({});
    tx.Commit();
    return s;
  }();
  return *store;
}

using bench::FindNode;

// The library page, shown; each round selects another node first (untimed),
// then the node measured, until the grid has painted. The second argument 0
// measures the same without the store's index on DYK.ZHXGRQ (dropped for
// the run and made again after it), for comparison.
void BM_PhraseLibrarySelectNode(benchmark::State& state) {
  const bool withoutOrderIndex = state.range(1) == 0;
  if (withoutOrderIndex) Store().Db().Execute("DROP INDEX DYK_ZHXGRQ");
  smevo::ui::PhraseLibraryPage page(Store().Db());
  page.resize(1000, 700);
  page.show();
  QApplication::processEvents();
  auto* tree = page.findChild<QTreeWidget*>("TreeView_LM");
  auto* grid = page.findChild<QTableView*>("DBGrid_KH");
  // A top group (many sub-groups), a group without sub-groups, the roots.
  QTreeWidgetItem* withSubGroups = FindNode(tree, QStringLiteral("短语分组1"));
  QTreeWidgetItem* leaf = nullptr;
  for (QTreeWidgetItemIterator it(tree); *it && !leaf; ++it)
    if ((*it)->childCount() == 0 && (*it)->parent() && (*it)->parent()->parent()) leaf = *it;
  QTreeWidgetItem* targets[] = {withSubGroups, leaf, tree->topLevelItem(0), tree->topLevelItem(1)};
  QTreeWidgetItem* target = targets[state.range(0)];
  QTreeWidgetItem* other = target == leaf ? withSubGroups : leaf;
  PaintProbe painted(grid->viewport());
  for (auto _ : state) {
    state.PauseTiming();
    tree->setCurrentItem(other);
    QApplication::processEvents();
    painted.Reset();
    state.ResumeTiming();
    tree->setCurrentItem(target);
    painted.Wait();
  }
  state.counters["rows_shown"] = grid->model()->rowCount();
  state.SetLabel(target->text(0).toStdString() + (withoutOrderIndex ? " (no DYK_ZHXGRQ)" : ""));
  if (withoutOrderIndex) Store().Db().Execute("CREATE INDEX DYK_ZHXGRQ ON DYK (ZHXGRQ)");
}
BENCHMARK(BM_PhraseLibrarySelectNode)
    ->ArgsProduct({{0, 1, 2, 3}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The picker made and shown until its group tree has painted.
void BM_PhrasePickerOpen(benchmark::State& state) {
  Store();
  for (auto _ : state) {
    smevo::ui::PhrasePicker picker(Store().Db());
    auto* tree = picker.findChild<QTreeWidget*>("CheckTree_KH");
    PaintProbe painted(tree->viewport());
    picker.show();
    painted.Wait();
    state.PauseTiming();
    picker.hide();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PhrasePickerOpen)->Unit(benchmark::kMillisecond)->UseRealTime();

// "查询(&S)" without a filter: every phrase into the list, until it painted.
void BM_PhrasePickerQueryAll(benchmark::State& state) {
  smevo::ui::PhrasePicker picker(Store().Db());
  picker.show();
  QApplication::processEvents();
  auto* list = picker.findChild<QAbstractItemView*>("Listbox_DY");
  auto* query = picker.findChild<QPushButton*>("Button_ChaXun");
  PaintProbe painted(list->viewport());
  for (auto _ : state) {
    painted.Reset();
    query->click();
    painted.Wait();
  }
  state.counters["rows"] = list->model()->rowCount();
}
BENCHMARK(BM_PhrasePickerQueryAll)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) { return bench::RunWidgetBenchmarks(argc, argv); }
