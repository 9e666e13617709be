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
#include "ui/main/Unit_Client.h"

namespace smevo::test {
namespace {

using ui::TForm_Client;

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
    TForm_Client w;
    EXPECT_EQ(w.Receiver(), nullptr);
    ASSERT_TRUE(w.Start(FakeLogin));
    ASSERT_NE(w.Receiver(), nullptr);
    ASSERT_NE(w.Bridge(), nullptr);
    EXPECT_EQ(w.Receiver()->IsPaused(), c.autoReceive == 0);
    EXPECT_EQ(BridgeRunning(*w.Bridge()), c.autoBridge == 1);
    EXPECT_EQ(BridgeStarted.load(), c.autoBridge == 1);
    // The settings page's start/stop.
    StopBridge(*w.Bridge());
    EXPECT_FALSE(BridgeRunning(*w.Bridge()));
    EXPECT_FALSE(BridgeStarted.load());
    EXPECT_TRUE(StartBridge(*w.Bridge()));
    EXPECT_TRUE(BridgeRunning(*w.Bridge()));
    EXPECT_TRUE(BridgeStarted.load());
    w.StopWorkers();
  }
}

TEST_F(ServicesStartTest, ABridgeThatEndsIsReportedAndNoLongerStarted) {
  AutoBridge = 1;
  BridgePollSeconds = 1; // its first poll finds no link.udl and ends the bridge
  TForm_Client w;
  int changed = 0;
  QObject::connect(&w, &TForm_Client::BridgeStateChanged, &w, [&] { ++changed; });
  ASSERT_TRUE(w.Start(FakeLogin));
  ASSERT_TRUE(
      WaitUntil([&] { return w.Bridge()->State() == WorkerState::Finished && !BridgeStarted; }, 20000));
  EXPECT_GT(changed, 0);
  EXPECT_FALSE(BridgeRunning(*w.Bridge()));
  EXPECT_FALSE(StartBridge(*w.Bridge()));
  w.StopWorkers();
}

} // namespace
} // namespace smevo::test
