// "导入外部文件" on the compose page end to end: the import dialog driven as
// the operator drives it (Excel page, browse, sheet, column, "确定(&O)"), the
// workbook read, the numbers sorted by carrier, added to the empty number box
// by the substring rule, the counts box, until the box has painted. 100 000
// numbers from .xlsx and .csv, 65 535 from .xls (its most rows per sheet).
#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <benchmark/benchmark.h>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "numbers_workbook.h"
#include "store_fixture.h"
#include "ui/common/dialogs.h"
#include "ui/compose/compose_page.h"
#include "ui/main/pages.h"
#include "ui/qt_bench_main.h"

namespace {

// The workbook is written to dir as numbers.<ext> with rows numbers, and the returned path is what
// the scripted file dialog later hands back.
std::string Workbook(const std::filesystem::path& dir, const std::string& ext, int rows) {
  return bench::WriteNumbersWorkbook((dir / ("numbers." + ext)).string(), ext, rows);
}

// Set by the event filter below and cleared before each timed run; the wait loop at the end of
// each iteration polls it.
bool painted = false;
class PaintProbe : public QObject {
protected:
  // Only records that a paint reached the viewport; returning false lets the paint go through
  // unchanged.
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) painted = true;
    return false;
  }
};

void ImportIntoComposeBox(benchmark::State& state, const std::string& ext) {
  const int rows = static_cast<int>(state.range(0));
  bench::ScratchStore store;
  const std::filesystem::path dir = std::filesystem::temp_directory_path();
  const QString path = QString::fromStdString(Workbook(dir, ext, rows));
  smevo::ui::ScriptedDialogs dialogs;
  smevo::ui::ComposePage page(store.Db(), smevo::ui::PickerLinks(store.Db()));
  page.resize(808, 480);
  page.show();
  QApplication::processEvents();
  // The tree load must finish here so it does not run inside the timed iterations.
  while (page.IsTreeLoading())
    QApplication::processEvents();
  auto* box = page.findChild<QPlainTextEdit*>("Memo_SJHM");
  auto* button = page.findChild<QPushButton*>("Button_ImportFile");
  if (!box || !button) throw std::runtime_error("compose page without its number box or import button");
  PaintProbe probe;
  box->viewport()->installEventFilter(&probe);
  for (auto _ : state) {
    state.PauseTiming();
    // Every run starts from an empty number box, so each import adds the whole workbook.
    page.SetNumbers(QString());
    QApplication::processEvents();
    painted = false;
    state.ResumeTiming();
    // Queued before the click that opens the dialog; the file name is queued before the browse
    // button so the browse returns path, then the first sheet and first column are chosen and the
    // dialog is confirmed.
    dialogs.QueueModal([&](QDialog& d) {
      d.findChild<QComboBox*>("ComboBox_LX")->setCurrentIndex(1);
      dialogs.QueueFileName(path);
      d.findChild<QToolButton*>("Edit_EXCEL_PathButton")->click();
      d.findChild<QListWidget*>("ListBox_Excel_TN")->setCurrentRow(0);
      d.findChild<QListWidget*>("ListBox_Excel_FN")->setCurrentRow(0);
      d.findChild<QPushButton*>("Button_ok")->click();
    });
    button->click();
    QApplication::processEvents();
    // Bounded wait of up to 10 000 rounds, each given 1 ms, so a missing paint ends the iteration
    // instead of hanging the run.
    for (int i = 0; !painted && i < 10000; ++i)
      QApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
  }
  box->viewport()->removeEventFilter(&probe);
  const QString last = dialogs.LastBox().text;
  // The last message box must start with 新导入; any other text marks the benchmark as failed.
  if (!last.startsWith(QStringLiteral("新导入"))) state.SkipWithError("the import did not add the numbers");
  state.counters["chars"] = static_cast<double>(box->document()->characterCount());
  std::filesystem::remove(path.toStdString());
}

void BM_ComposeImportXlsx(benchmark::State& state) { ImportIntoComposeBox(state, "xlsx"); }
void BM_ComposeImportCsv(benchmark::State& state) { ImportIntoComposeBox(state, "csv"); }
void BM_ComposeImportXls(benchmark::State& state) { ImportIntoComposeBox(state, "xls"); }
// Fixed at three iterations, each timed in wall-clock time.
BENCHMARK(BM_ComposeImportXlsx)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ComposeImportCsv)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ComposeImportXls)->Arg(65535)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv) { return bench::RunWidgetBenchmarks(argc, argv); }
