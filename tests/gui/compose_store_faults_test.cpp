// The compose page when the store cannot record a send: refused before
// anything goes out, and lost status rows named after the send.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <memory>

#include "app/globals.h"
#include "day_log.h"
#include "gateway_sim.h"
#include "gui_fixture.h"
#include "services/session.h"
#include "store/database.h"
#include "store/schema.h"
#include "store_fixture.h"
#include "ui/compose/compose_page.h"
#include "ui/main/pages.h"

namespace smevo {
namespace {

using test::Count;

// Fixture that logs in to the gateway simulator and shows a compose page over a fresh store, so
// each test only has to add a failing trigger and press send.
class ComposeStoreFaultsTest : public test::GuiTest {
protected:
  void SetUp() override {
    db_ = OpenStore();
    test::SimAccount account;
    account.separator = ",";
    sim_.CreateAccount(account);
    sim_.PointSettingsAt();
    // The login must answer "0" before the page is built; otherwise the send would stop on an
    // account error instead of reaching the store fault under test.
    ASSERT_EQ(LoginAndApply(account.user, account.password, false).StatusCode, "0");
    page_ = std::make_unique<ui::ComposePage>(*db_, ui::PickerLinks(*db_));
    page_->show();
    // Lets the shown page finish its first-show work before any test fills the boxes.
    QApplication::processEvents();
  }
  // Fills both boxes and presses the send button in one call; the numbers use ";" between them, so
  // two recipients go in each send.
  void Send(const char* numbers) {
    test::Child<QPlainTextEdit>(page_.get(), "Memo_SJHM")->setPlainText(QString::fromUtf8(numbers));
    test::Child<QPlainTextEdit>(page_.get(), "Memo_DXNR")->setPlainText(QStringLiteral("通知"));
    test::Child<QPushButton>(page_.get(), "RzToolButton2")->click();
  }
  QString NumberBox() { return test::Child<QPlainTextEdit>(page_.get(), "Memo_SJHM")->toPlainText(); }

  test::GatewaySim sim_;
  std::unique_ptr<Database> db_;
  std::unique_ptr<ui::ComposePage> page_;
};

// Every insert into DXZX aborts here, so the message's own row can never be written and the page
// must refuse before any request leaves.
TEST_F(ComposeStoreFaultsTest, AStoreThatCannotRecordRefusesTheSendAndKeepsTheNumbers) {
  const std::string inbox = test::SeedInboxMessage(*db_, "13800000001", "在吗");
  page_->BeginReply(QString::fromStdString(inbox), QStringLiteral("13800000001"), QStringLiteral("在吗"));
  // RAISE(ABORT) in a BEFORE INSERT trigger makes each insert into DXZX fail with the message
  // 'disk full', the way a full disk would.
  db_->Execute("CREATE TRIGGER FULL_DISK BEFORE INSERT ON DXZX BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  Send("13800000001;13800000002");

  auto box = dialogs.LastBox();
  EXPECT_EQ(box.title, "提示信息...");
  EXPECT_EQ(box.icon, ui::BoxIcon::Critical);
  EXPECT_TRUE(box.text.startsWith("本地数据库无法写入，短信没有发送：\n\n")) << box.text.toStdString();
  // Zero messages at the simulator proves the refusal comes before the first gateway request, not
  // after it.
  EXPECT_EQ(sim_.Sent()["messages"].size(), 0u);
  EXPECT_EQ(NumberBox(), "13800000001;13800000002"); // nothing went out: kept for another try
  EXPECT_TRUE(page_->IsReplyPending());
  // No status rows either: the failed message row stops the whole send, not just its record.
  EXPECT_EQ(Count(*db_, "FSZT"), 0);
}

TEST_F(ComposeStoreFaultsTest, LostStatusRowsAreNamedAfterTheSend) {
  // The WHEN clause fails only the second number's insert into FSZT, so the send goes out and
  // exactly one of the two status rows is lost.
  db_->Execute("CREATE TRIGGER LOSE_ONE BEFORE INSERT ON FSZT WHEN NEW.SJHM='13800000002' "
               "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  Send("13800000001;13800000002");

  auto box = dialogs.LastBox();
  EXPECT_EQ(box.title, "提示信息...");
  EXPECT_EQ(box.icon, ui::BoxIcon::Warning);
  EXPECT_EQ(box.text, "本次有1个号码的发送记录未能写入本地数据库，这些号码已记入当天的日志文件（LOG目录）。");
  EXPECT_EQ(sim_.Sent()["messages"].size(), 1u);
  EXPECT_TRUE(NumberBox().isEmpty());
  // The DXZX row still counts both numbers (FSSL=2) although only one status row was written.
  EXPECT_EQ(Count(*db_, "DXZX", "FSBZ=0 AND FSSL=2"), 1);
  // The lost number must appear in the day's log in the same "1个号码：" form the warning box counts.
  EXPECT_NE(test::DayLog().find("1个号码：13800000002"), std::string::npos);
}

} // namespace
} // namespace smevo
