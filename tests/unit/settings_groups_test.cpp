// Saving the settings page's groups: memory and MESSENGER.INI in step, the
// polling intervals never below 1, and a failed write stopping its group.
#include <gtest/gtest.h>

#include "app/error.h"
#include "app/gbk.h"
#include "app/globals.h"
#include "app/settings_groups.h"
#include "test_support.h"

namespace smevo {
namespace {

using test::TempHome;

TEST(SettingsGroups, EveryGroupRoundTripsThroughTheFile) {
  TempHome home;
  SaveSignature("  【张记】 ");
  EXPECT_EQ(Signature.Get(), "  【张记】 "); // as typed for this run
  EXPECT_EQ(SaveTimedScanMinutes(15), 15);
  SaveReceiverSettings(
      {.autoReceive = true, .pollMinutes = 7, .autoReply = true, .replyText = "谢谢，已收到"});
  SaveBridgeSettings({.autoBridge = true,
                      .pollSeconds = 9,
                      .sql = "SELECT id, mobile, msgcontent FROM outbox",
                      .replyTable = "inbox_copy"});
  const std::string file = home.ReadFile("MESSENGER.INI");
  EXPECT_NE(file.find(Utf8ToGbk("G_GRQM=  【张记】 \r\n")), std::string::npos) << file;
  EXPECT_NE(file.find("AUTO_JSDX=1\r\n"), std::string::npos);
  EXPECT_NE(file.find("Time_DXZX=9\r\n"), std::string::npos);

  ResetGlobals();
  LoadSettings();
  EXPECT_EQ(Signature.Get(), "【张记】"); // the file's reader drops the surrounding blanks
  EXPECT_EQ(TimedScanMinutes, 15);
  EXPECT_EQ(AutoReceive, 1);
  EXPECT_EQ(ReceivePollMinutes, 7);
  EXPECT_EQ(AutoReply, 1);
  EXPECT_EQ(AutoReplyText.Get(), "谢谢，已收到");
  EXPECT_EQ(AutoBridge, 1);
  EXPECT_EQ(BridgePollSeconds, 9);
  EXPECT_EQ(BridgeSql.Get(), "SELECT id, mobile, msgcontent FROM outbox");
  EXPECT_EQ(BridgeReplyTable.Get(), "inbox_copy");

  // Switches off are written as 0.
  SaveReceiverSettings({.autoReceive = false, .pollMinutes = 7, .autoReply = false, .replyText = ""});
  ResetGlobals();
  AutoReceive = 5;
  LoadSettings();
  EXPECT_EQ(AutoReceive, 0);
  EXPECT_EQ(AutoReply, 0);
  EXPECT_EQ(AutoReplyText.Get(), "");
}

TEST(SettingsGroups, IntervalsOfZeroOrLessAreStoredAsOne) {
  TempHome home;
  for (int typed : {0, -3}) {
    EXPECT_EQ(SaveTimedScanMinutes(typed), 1);
    ReceiverSettings receiver;
    receiver.pollMinutes = typed;
    SaveReceiverSettings(receiver);
    BridgeSettings bridge;
    bridge.pollSeconds = typed;
    SaveBridgeSettings(bridge);
    EXPECT_EQ(TimedScanMinutes, 1);
    EXPECT_EQ(ReceivePollMinutes, 1);
    EXPECT_EQ(BridgePollSeconds, 1);
    ResetGlobals();
    LoadSettings();
    EXPECT_EQ(TimedScanMinutes, 1) << typed;
    EXPECT_EQ(ReceivePollMinutes, 1) << typed;
    EXPECT_EQ(BridgePollSeconds, 1) << typed;
    SaveTimedScanMinutes(5); // so that the next case starts from another value
  }
}

TEST(SettingsGroups, AFailedWriteStopsItsGroup) {
  TempHome home;
  SaveBridgeSettings({.autoBridge = false, .pollSeconds = 3, .sql = "old", .replyTable = "old_table"});
  // "😀" has no GBK form: the statement is refused, the table name after it is
  // neither stored nor written.
  EXPECT_THROW(
      SaveBridgeSettings({.autoBridge = true, .pollSeconds = 4, .sql = "SELECT '😀'", .replyTable = "new"}),
      ConvertError);
  EXPECT_EQ(AutoBridge, 1);
  EXPECT_EQ(BridgePollSeconds, 4);
  EXPECT_EQ(BridgeSql.Get(), "old");
  EXPECT_EQ(BridgeReplyTable.Get(), "old_table");
  ResetGlobals();
  LoadSettings();
  EXPECT_EQ(BridgePollSeconds, 4);
  EXPECT_EQ(BridgeSql.Get(), "old");
  EXPECT_EQ(BridgeReplyTable.Get(), "old_table");
}

} // namespace
} // namespace smevo
