#include <QMessageBox>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <stdexcept>
#include <string>

#include "app/datetime.h"
#include "app/globals.h"
#include "fake_login.h"
#include "gui_fixture.h"
#include "services/worker.h"
#include "store/database.h"
#include "store/schema.h"
#include "store_fixture.h"
#include "ui/common/worker_posting.h"
#include "ui/main/main_window.h"

namespace smevo::test {
namespace {

using ui::MainWindow;

class WorkersExitTest : public GuiTest {};

TEST_F(WorkersExitTest, ConfirmedExitJoinsEveryWorkerTheWindowStarted) {
  MainWindow w;
  ASSERT_TRUE(w.Start(FakeLogin));
  TimedScanMinutes = 5;
  for (const char* identifier : {"{DUE-1}", "{DUE-2}", "{DUE-3}"})
    SeedTimedMessage(*w.Db(), "x", "13800138000", Now() - std::chrono::minutes(1), identifier);

  // A service that polls once and then sleeps for an hour.
  PollingWorkerOptions options;
  options.interval = [] { return std::chrono::hours(1); };
  PollingWorker& service = w.AdoptWorker(std::make_unique<PollingWorker>(options, [](WorkerContext&) {}));
  service.Resume();
  QMetaObject::invokeMethod(w.Timer(), "timeout"); // the timer's scan starts three workers

  dialogs.QueueAnswer(QMessageBox::Ok);
  ASSERT_TRUE(w.close());
  // Right after the exit, with no waiting: everything has ended.
  EXPECT_EQ(w.TimedWorkers().Running(), 0);
  EXPECT_EQ(service.State(), WorkerState::Finished);
  EXPECT_FALSE(w.Timer()->isActive());
  EXPECT_EQ(Count(*w.Db(), "DXZX", "FSBZ=1"), 0); // the timed workers finished their updates
}

TEST_F(WorkersExitTest, WorkerCallbacksRunOnTheUserInterfaceThread) {
  QObject receiver;
  QThread* const uiThread = QThread::currentThread();
  int onUiThread = 0, elsewhere = 0;
  std::string logged;
  bool finished = false;
  auto count = [&] { (QThread::currentThread() == uiThread ? onUiThread : elsewhere)++; };
  WorkerCallbacks callbacks;
  callbacks.logged = [&](int code, const std::string& text) {
    count();
    logged = std::to_string(code) + " " + text;
  };
  callbacks.stateChanged = [&](WorkerState) { count(); };
  callbacks.finished = [&] {
    count();
    finished = true;
  };

  PollingWorkerOptions options;
  options.openStore = false;
  options.startPaused = false;
  options.callbacks = ui::PostedTo(&receiver, callbacks);
  PollingWorker worker(options, [](WorkerContext&) { throw std::runtime_error("poll failed"); });
  worker.Join(); // the escaped error ends it; the callbacks wait in the queue
  EXPECT_EQ(onUiThread + elsewhere, 0);
  EXPECT_TRUE(WaitUntil([&] { return finished; }));
  EXPECT_EQ(elsewhere, 0);
  EXPECT_EQ(onUiThread, 4); // polling, the log line, finished (state), finished
  EXPECT_EQ(logged, "0 发生错误：Exception：poll failed");
}

} // namespace
} // namespace smevo::test
