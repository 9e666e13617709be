// The address book offscreen with 100 000 customers in 1 000 groups: the
// customer centre selecting a tree node, running a search and deleting 1 000
// marked customers, and the customer picker opening and querying every
// customer. Every figure runs until the list (or the picker's tree) has
// painted, since that is where a frozen window shows.
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTreeWidget>
#include <benchmark/benchmark.h>
#include <memory>
#include <string>

#include "store_fixture.h"
#include "ui/common/dialogs.h"
#include "ui/common/list_model.h"
#include "ui/customers/customer_centre_page.h"
#include "ui/customers/customer_picker.h"
#include "ui/paint_probe.h"
#include "ui/qt_bench_main.h"

namespace {

constexpr int kGroups = 1000;
constexpr int kCustomers = 100000;

using bench::PaintProbe;

// One store for every benchmark of the run (filling it is the slow part).
struct Store {
  Store() { bench::Fill(scratch.Db(), kGroups, kCustomers); }
  bench::ScratchStore scratch;
};
Store& SharedStore() {
  static Store store;
  return store;
}

struct Centre {
  Centre() {
    page = std::make_unique<smevo::ui::CustomerCentrePage>(SharedStore().scratch.Db());
    page->resize(1000, 700);
    page->show();
    QApplication::processEvents();
    grid = page->Grid();
    paint = std::make_unique<PaintProbe>(grid->viewport());
  }
  ~Centre() { paint.reset(); }
  QTreeWidgetItem* Node(const QString& text) { return bench::FindNode(page->Tree(), text); }

  smevo::ui::ScriptedDialogs dialogs;
  std::unique_ptr<smevo::ui::CustomerCentrePage> page;
  QTableView* grid = nullptr;
  std::unique_ptr<PaintProbe> paint;
};

// Selecting a node until the list's first screenful has painted: 0 the
// "所有客户" root, 1 "未分组客户", 2 a group with members.
void BM_CentreSelectNode(benchmark::State& state) {
  Centre c;
  const QString texts[] = {QStringLiteral("所有客户"), QStringLiteral("未分组客户"),
                           QStringLiteral("分组500")};
  QTreeWidgetItem* target = c.Node(texts[state.range(0)]);
  QTreeWidgetItem* other = c.Node(QStringLiteral("分组7"));
  for (auto _ : state) {
    state.PauseTiming();
    c.page->Tree()->setCurrentItem(other);
    QApplication::processEvents();
    c.paint->Reset();
    state.ResumeTiming();
    c.page->Tree()->setCurrentItem(target);
    c.paint->Wait();
  }
  state.counters["rows"] = static_cast<double>(c.page->Model()->TotalRows());
}
BENCHMARK(BM_CentreSelectNode)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// "查找客户" with a number prefix and a name part, until the list has painted.
void BM_CentreSearch(benchmark::State& state) {
  Centre c;
  for (auto _ : state) {
    c.paint->Reset();
    c.dialogs.QueueModal([](QDialog& d) {
      d.findChild<QCheckBox*>("CheckBox_SJH")->click();
      d.findChild<QLineEdit*>("Edit_SJH")->setText(QStringLiteral("13800"));
      d.findChild<QCheckBox*>("CheckBox_YHXM")->click();
      d.findChild<QLineEdit*>("Edit_YHXM")->setText(QStringLiteral("户9"));
      d.findChild<QPushButton*>("Button_ChaXun")->click();
    });
    c.page->FindCustomers();
    c.paint->Wait();
  }
  state.counters["rows"] = static_cast<double>(c.page->Model()->TotalRows());
}
BENCHMARK(BM_CentreSearch)->Unit(benchmark::kMillisecond)->UseRealTime();

// Deleting 1 000 marked customers (and their links) until the list has
// painted again; the customers are written back between iterations.
void BM_CentreDelete1000(benchmark::State& state) {
  Centre c;
  smevo::Database& db = SharedStore().scratch.Db();
  int batch = 0;
  for (auto _ : state) {
    state.PauseTiming();
    {
      smevo::Database::Transaction tx(db);
      smevo::CustomerWriter writer(db);
      smevo::CustomerRow row;
      for (int i = 0; i < 1000; ++i) {
        row.KHXM = "删除" + std::to_string(i);
        row.SJHM = std::to_string(13000000000LL + batch * 1000 + i);
        writer.Link(writer.Insert(row), 1 + i % kGroups);
      }
      tx.Commit();
      ++batch;
    }
    c.page->Tree()->setCurrentItem(c.Node(QStringLiteral("所有客户")));
    smevo::ui::ListModel* model = c.page->Model();
    model->Refresh();
    while (model->rowCount() < 1000 && model->canFetchMore({}))
      model->fetchMore({});
    c.grid->selectionModel()->select(
        QItemSelection(model->index(0, 0), model->index(999, model->columnCount() - 1)),
        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QApplication::processEvents();
    c.paint->Reset();
    state.ResumeTiming();
    c.page->DeleteSelectedCustomers(); // the question is answered with OK
    c.paint->Wait();
  }
}
BENCHMARK(BM_CentreDelete1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Opening the customer picker until its group tree has painted.
void BM_PickerOpen(benchmark::State& state) {
  smevo::Database& db = SharedStore().scratch.Db();
  for (auto _ : state) {
    smevo::ui::CustomerPicker picker(nullptr, db);
    PaintProbe paint(picker.findChild<QTreeWidget*>("CheckTree_KH")->viewport());
    picker.show();
    paint.Wait();
    state.PauseTiming();
    picker.hide();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PickerOpen)->Unit(benchmark::kMillisecond)->UseRealTime();

// The picker's "查询(&S)" without a filter: every customer of the book is
// the query's result, until the list has painted.
void BM_PickerQueryAll(benchmark::State& state) {
  smevo::Database& db = SharedStore().scratch.Db();
  smevo::ui::CustomerPicker picker(nullptr, db);
  picker.show();
  QApplication::processEvents();
  auto* list = picker.findChild<QAbstractItemView*>("ListBox_DQCX");
  auto* query = picker.findChild<QPushButton*>("Button_ChaXun");
  PaintProbe paint(list->viewport());
  for (auto _ : state) {
    paint.Reset();
    query->click();
    paint.Wait();
  }
  state.counters["rows_listed"] = list->model()->rowCount();
}
BENCHMARK(BM_PickerQueryAll)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) { return bench::RunWidgetBenchmarks(argc, argv); }
