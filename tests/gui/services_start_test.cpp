// The main window creates the receiver and the enterprise SMS centre bridge
// after the login, starts each as its setting says, and tells when the
// bridge has ended.
#include <string>

#include "app/globals.h"
#include "fake_login.h"
#include "gui_fixture.h"
#include "services/bridge.h"
#include "services/worker.h"
#include "store/schema.h"
#include "ui/main/main_window.h"

namespace smevo::test {
namespace {

using ui::MainWindow;

class ServicesStartTest : public GuiTest {};

TEST_F(ServicesStartTest, LoginStartsTheServicesTheSettingsAskFor) {
  struct Case {
    int autoReceive, autoBridge;
  };
  for (Case c : {Case{1, 0}, Case{0, 1}}) {
    SCOPED_TRACE(std::to_string(c.autoReceive) + std::to_string(c.autoBridge));
    AutoReceive = c.autoReceive;
    AutoBridge = c.autoBridge;
    BridgePollSeconds = 3600;
    MainWindow w;
    EXPECT_EQ(w.ReceiverWorker(), nullptr);
    ASSERT_TRUE(w.Start(FakeLogin));
    ASSERT_NE(w.ReceiverWorker(), nullptr);
    ASSERT_NE(w.BridgeWorker(), nullptr);
    EXPECT_EQ(w.ReceiverWorker()->IsPaused(), c.autoReceive == 0);
    EXPECT_EQ(BridgeRunning(*w.BridgeWorker()), c.autoBridge == 1);
    EXPECT_EQ(BridgeStarted.load(), c.autoBridge == 1);
    // The settings page's start/stop.
    StopBridge(*w.BridgeWorker());
    EXPECT_FALSE(BridgeRunning(*w.BridgeWorker()));
    EXPECT_FALSE(BridgeStarted.load());
    EXPECT_TRUE(StartBridge(*w.BridgeWorker()));
    EXPECT_TRUE(BridgeRunning(*w.BridgeWorker()));
    EXPECT_TRUE(BridgeStarted.load());
    w.StopWorkers();
  }
}

TEST_F(ServicesStartTest, ABridgeThatEndsIsReportedAndNoLongerStarted) {
  AutoBridge = 1;
  BridgePollSeconds = 1; // its first poll finds no link.udl and ends the bridge
  MainWindow w;
  int changed = 0;
  QObject::connect(&w, &MainWindow::BridgeStateChanged, &w, [&] { ++changed; });
  ASSERT_TRUE(w.Start(FakeLogin));
  ASSERT_TRUE(
      WaitUntil([&] { return w.BridgeWorker()->State() == WorkerState::Finished && !BridgeStarted; }, 20000));
  EXPECT_GT(changed, 0);
  EXPECT_FALSE(BridgeRunning(*w.BridgeWorker()));
  EXPECT_FALSE(StartBridge(*w.BridgeWorker()));
  w.StopWorkers();
}

} // namespace
} // namespace smevo::test
