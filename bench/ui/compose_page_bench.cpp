// The compose page offscreen with a large customer store: opening it (first
// paint of the customer tree, resident memory), the tree's tick commands,
// "导入全部手机号码", one double-click add to a full number box, and a
// keystroke in the message box. Every figure includes the repaint that
// follows the command, since that is where a frozen window shows.
//
// The argument is the number of customers; the store always has 1 000
// groups (most customers in one or two of them, a tenth in none).
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QStringList>
#include <benchmark/benchmark.h>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>

#include "process_memory.h"
#include "store_fixture.h"
#include "ui/compose/compose_page.h"
#include "ui/main/pages.h"
#include "ui/paint_probe.h"
#include "ui/qt_bench_main.h"

namespace {

constexpr int kGroups = 1000;

using bench::PaintProbe;

// A store and the compose page on it, shown.
struct Fixture {
  explicit Fixture(int customers) {
    bench::Fill(store.Db(), kGroups, customers);
    page = std::make_unique<smevo::ui::ComposePage>(store.Db(), smevo::ui::PickerLinks(store.Db()));
    page->resize(808, 480);
    page->show();
    QApplication::processEvents();
    while (page->IsTreeLoading())
      QApplication::processEvents();
    tree = page->findChild<QAbstractItemView*>("CheckTree_KH");
    numbers = page->findChild<QPlainTextEdit*>("Memo_SJHM");
    if (!tree || !numbers) throw std::runtime_error("compose page without its tree or number box");
    treePaint = std::make_unique<PaintProbe>(tree->viewport());
    boxPaint = std::make_unique<PaintProbe>(numbers->viewport());
  }
  ~Fixture() {
    treePaint.reset();
    boxPaint.reset();
  }
  void Trigger(const char* action) {
    QAction* a = page->findChild<QAction*>(action);
    if (!a) throw std::runtime_error(action);
    a->trigger();
  }

  bench::ScratchStore store;
  std::unique_ptr<smevo::ui::ComposePage> page;
  QAbstractItemView* tree = nullptr;
  QPlainTextEdit* numbers = nullptr;
  std::unique_ptr<PaintProbe> treePaint, boxPaint;
};

// "导入全部手机号码" into an empty box, until the box has painted them.
void BM_ComposeImportAll(benchmark::State& state) {
  Fixture f(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    f.page->SetNumbers(QString());
    QApplication::processEvents();
    f.boxPaint->Reset();
    state.ResumeTiming();
    f.Trigger("N16");
    f.boxPaint->Wait();
  }
  state.counters["chars"] = static_cast<double>(f.numbers->document()->characterCount());
}
BENCHMARK(BM_ComposeImportAll)
    ->Arg(10000)
    ->Arg(30000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One double-click add to a box that already holds as many numbers as there
// are customers (other numbers than theirs), until the box has painted.
void BM_ComposeAddOne(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Fixture f(n);
  QStringList held;
  held.reserve(n);
  for (int i = 0; i < n; ++i)
    held << QString::number(13900000000LL + i);
  f.page->SetNumbers(held.join(u';'));
  QApplication::processEvents();
  // The customers under "未分组客户", one per add.
  QAbstractItemModel* model = f.tree->model();
  const QModelIndex ungrouped = model->index(1, 0);
  int next = 0;
  int added = 0;
  for (auto _ : state) {
    if (next >= model->rowCount(ungrouped)) {
      // Every customer added once: the box starts again from the held numbers.
      state.PauseTiming();
      f.page->SetNumbers(held.join(u';'));
      QApplication::processEvents();
      next = 0;
      state.ResumeTiming();
    }
    const QModelIndex customer = model->index(next++, 0, ungrouped);
    ++added;
    f.boxPaint->Reset();
    emit f.tree->doubleClicked(customer);
    f.boxPaint->Wait();
  }
  state.counters["added"] = added;
}
BENCHMARK(BM_ComposeAddOne)
    ->Arg(10000)
    ->Arg(30000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// "全部选择" on an unticked tree, then its repaint.
void BM_ComposeTickAll(benchmark::State& state) {
  Fixture f(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    f.Trigger("N12");
    QApplication::processEvents();
    f.treePaint->Reset();
    state.ResumeTiming();
    f.Trigger("N11");
    f.treePaint->Wait();
  }
}
BENCHMARK(BM_ComposeTickAll)
    ->Arg(10000)
    ->Arg(30000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// "全部取消" on a fully ticked tree, then its repaint.
void BM_ComposeUntickAll(benchmark::State& state) {
  Fixture f(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    f.Trigger("N11");
    QApplication::processEvents();
    f.treePaint->Reset();
    state.ResumeTiming();
    f.Trigger("N12");
    f.treePaint->Wait();
  }
}
BENCHMARK(BM_ComposeUntickAll)
    ->Arg(10000)
    ->Arg(30000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// "反选" with the ungrouped customers ticked and the rest not, then its
// repaint; every run inverts the state the one before left.
void BM_ComposeInvert(benchmark::State& state) {
  Fixture f(static_cast<int>(state.range(0)));
  f.tree->model()->setData(f.tree->model()->index(1, 0), Qt::Checked, Qt::CheckStateRole);
  QApplication::processEvents();
  for (auto _ : state) {
    f.treePaint->Reset();
    f.Trigger("N13");
    f.treePaint->Wait();
  }
}
BENCHMARK(BM_ComposeInvert)
    ->Arg(10000)
    ->Arg(30000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A new compose page created and shown until its customer tree has painted
// (the tree is built at the first show). Counters: the time until the tree
// also holds every customer and has painted them (complete_ms, mean),
// resident memory with the page open and the process's peak, in MB (run one
// size per process for figures that do not carry over from a larger run).
void BM_ComposeOpen(benchmark::State& state) {
  bench::ScratchStore store;
  bench::Fill(store.Db(), kGroups, static_cast<int>(state.range(0)));
  double rss = 0, complete = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto page = std::make_unique<smevo::ui::ComposePage>(store.Db(), smevo::ui::PickerLinks(store.Db()));
    page->resize(808, 480);
    auto* tree = page->findChild<QAbstractItemView*>("CheckTree_KH");
    if (!tree) throw std::runtime_error("no tree");
    {
      PaintProbe painted(tree->viewport());
      page->show();
      painted.Wait();
      state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      if (page->IsTreeLoading()) {
        painted.Reset();
        while (page->IsTreeLoading())
          QApplication::processEvents();
        painted.Wait();
      }
    }
    complete += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    rss = bench::ProcessMemoryMb("VmRSS");
    page.reset();
    QApplication::processEvents();
  }
  state.counters["complete_ms"] = complete / static_cast<double>(state.iterations());
  state.counters["rss_MB"] = rss;
  state.counters["peak_rss_MB"] = bench::ProcessMemoryMb("VmHWM");
}
BENCHMARK(BM_ComposeOpen)->Arg(100)->Arg(100000)->Unit(benchmark::kMillisecond)->UseManualTime();

// One character typed into the message box of an open page, until the box
// has repainted.
void BM_ComposeKeystroke(benchmark::State& state) {
  Fixture f(static_cast<int>(state.range(0)));
  auto* text = f.page->findChild<QPlainTextEdit*>("Memo_DXNR");
  text->setFocus();
  PaintProbe painted(text->viewport());
  QApplication::processEvents();
  for (auto _ : state) {
    painted.Reset();
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("字"));
    QApplication::sendEvent(text, &press);
    painted.Wait();
    if (text->document()->characterCount() > 60) {
      state.PauseTiming();
      text->clear();
      QApplication::processEvents();
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_ComposeKeystroke)->Arg(100)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) { return bench::RunWidgetBenchmarks(argc, argv); }
