// The record windows under the offscreen platform: the sent history
// (SentHistoryPage), the timed messages (TimedMessagesPage), the inbox (InboxPage)
// and the history picker (HistoryPicker) opened from the compose page.
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QToolButton>
#include <filesystem>
#include <memory>
#include <tuple>

#include "app/gbk.h"
#include "app/globals.h"
#include "fake_login.h"
#include "gateway/gateway.h"
#include "gateway_sim.h"
#include "gui_fixture.h"
#include "services/session.h"
#include "store/inbox.h"
#include "store/messages.h"
#include "store/schema.h"
#include "store_fixture.h"
#include "ui/compose/compose_page.h"
#include "ui/main/main_window.h"
#include "ui/main/pages.h"
#include "ui/records/inbox_page.h"
#include "ui/records/sent_history_page.h"
#include "ui/records/timed_messages_page.h"

namespace smevo::test {
namespace {

using ui::InboxPage;
using ui::SentHistoryPage;
using ui::TimedMessagesPage;

// Parses a time stamp and dereferences the result, so the text must be one that ParseDateTime
// accepts.
TimePoint At(const std::string& text) { return *ParseDateTime(text); }

// The display text of one cell.
QString Cell(QTableView* grid, int row, int column) {
  return grid->model()->index(row, column).data().toString();
}

// One column's cells from top to bottom, in the grid's current order.
std::vector<QString> Column(QTableView* grid, int column) {
  std::vector<QString> values;
  for (int r = 0; r < grid->model()->rowCount(); ++r)
    values.push_back(Cell(grid, r, column));
  return values;
}

// Each named button shows its text.
void ExpectButtons(QWidget* page, std::initializer_list<std::pair<const char*, const char*>> buttons) {
  // Each failure names the button whose text differs.
  for (const auto& [name, text] : buttons)
    EXPECT_EQ(Child<QPushButton>(page, name)->text(), QString::fromUtf8(text)) << name;
}

// Every page built here shares one store, and each of them reads the clock fixed in the
// constructor.
class RecordPagesTest : public GuiTest {
protected:
  // "Now" is 2024-03-10 10:00:00: the history pages open on 03-03 .. 03-11.
  RecordPagesTest() : db_(OpenStore()) {
    // The fixed clock gives every page built later the same default date range and the same "now".
    SetClock([] { return At("2024-03-10 10:00:00"); });
  }
  // Restores the real clock for whatever runs after this fixture.
  ~RecordPagesTest() override { SetClock({}); }

  // Sizes and shows the page, lets it handle its pending events, then hands ownership back. Every
  // page below is built through it.
  template <class Page> std::unique_ptr<Page> Shown(std::unique_ptr<Page> page) {
    page->resize(1000, 600);
    page->show();
    QApplication::processEvents();
    return page;
  }
  std::unique_ptr<SentHistoryPage> History() { return Shown(std::make_unique<SentHistoryPage>(*db_)); }
  // The optional reply callback becomes the page's beginReply link; the default leaves the link
  // empty.
  std::unique_ptr<InboxPage>
  Inbox(std::function<void(const QString&, const QString&, const QString&)> reply = {}) {
    return Shown(std::make_unique<InboxPage>(*db_, ui::PageLinks{.beginReply = std::move(reply)}));
  }
  std::unique_ptr<TimedMessagesPage> Timed() { return Shown(std::make_unique<TimedMessagesPage>(*db_)); }

  // Writes a status row for an immediate message. The description is 提交成功 for kSendSubmitted and
  // 发送失败 for any other flag.
  void Sent(const std::string& number, const std::string& text, const std::string& at,
            std::int64_t flag = kSendSubmitted) {
    StatusRowInsert(*db_).Execute(kMsgImmediate, number, text, At(at), flag,
                                  flag == kSendSubmitted ? "提交成功" : "发送失败");
  }
  // Writes a sent message. The numbers are joined with \r\n, and count is the value the content
  // view shows in its column 2.
  void Message(const std::string& text, const std::string& numbers, const std::string& at, int count = 1) {
    InsertImmediateMessage(*db_, text, numbers, count, At(at));
  }
  // Seeds a received message and returns its GUID, which the reply tests compare against.
  std::string Received(const std::string& number, const std::string& text, const std::string& at) {
    return SeedInboxMessage(*db_, number, text, At(at));
  }

  std::unique_ptr<Database> db_;
};

// ------------------------------------------------------------- sent history

TEST_F(RecordPagesTest, HistoryOpensByNumberOnTheLastWeekAndSwitchesToByContent) {
  // Four status rows sit on the edges of the 03-03 .. 03-11 range. 03-03 00:00:00 and 03-11
  // 23:59:58 are listed; 03-02 23:59:59 and 03-11 23:59:59 are not, so the last day ends one
  // second before midnight.
  Sent("13800000001", "first day", "2024-03-03 00:00:00");
  Sent("13800000002", "too early", "2024-03-02 23:59:59");
  Sent("13800000003", "last day", "2024-03-11 23:59:58");
  Sent("13800000004", "too late", "2024-03-11 23:59:59");
  // Two messages for the content view: one in range, with two numbers and a count of 2, and one
  // after the range.
  Message("在范围内", "13800000001\r\n13800000003", "2024-03-05 09:30:00", 2);
  Message("范围外", "13800000002", "2024-03-12 00:00:00");
  auto page = History();
  EXPECT_EQ(page->windowTitle(), "查看历史短信");
  EXPECT_EQ(Child<QLabel>(page.get(), "Label_Title")->text(), "短信中心——查看历史短信");
  EXPECT_EQ(Child<QDateEdit>(page.get(), "DateTimePicker1")->date(), QDate(2024, 3, 3));
  EXPECT_EQ(Child<QDateEdit>(page.get(), "DateTimePicker2")->date(), QDate(2024, 3, 11));
  EXPECT_EQ(Child<QGroupBox>(page.get(), "RzRadioGroup1")->title(), "显示方式");
  auto* byContent = Child<QRadioButton>(page.get(), "RzRadioGroup1_0");
  EXPECT_EQ(byContent->text(), "发送内容");
  EXPECT_EQ(Child<QRadioButton>(page.get(), "RzRadioGroup1_1")->text(), "手机号码");
  // By number is the mode the page opens in.
  EXPECT_TRUE(Child<QRadioButton>(page.get(), "RzRadioGroup1_1")->isChecked());
  ExpectButtons(page.get(), {{"Button_ChaXun", "查询(&S)"},
                             {"Button_DeleteRecord", "删除当前记录(&D)"},
                             {"Button_Export", "导出(&P)"},
                             {"Button_ClearHistory", "清除历史(&D)"}});

  auto* byNumberGrid = Child<QTableView>(page.get(), "RzDBGrid_MX");
  auto* byContentGrid = Child<QTableView>(page.get(), "DBGrid_KH");
  auto* memo = Child<QPlainTextEdit>(page.get(), "RzDBMemo1");
  EXPECT_TRUE(byNumberGrid->isVisible());
  EXPECT_FALSE(byContentGrid->isVisible());
  EXPECT_FALSE(memo->isVisible());
  // Column 3 holds the text, newest first.
  EXPECT_EQ(Column(byNumberGrid, 3), (std::vector<QString>{"last day", "first day"}));
  EXPECT_EQ(Cell(byNumberGrid, 1, 4), "2024-03-03"); // midnight shows the date alone
  EXPECT_EQ(byNumberGrid->model()->headerData(5, Qt::Horizontal).toString(), "状态描述");

  // Switching mode swaps the grids and shows the memo of the current message's numbers; the stored
  // \r\n come out as \n.
  byContent->click();
  EXPECT_EQ(page->DisplayMode(), SentHistoryPage::kByContent);
  EXPECT_FALSE(byNumberGrid->isVisible());
  EXPECT_TRUE(byContentGrid->isVisible());
  EXPECT_TRUE(memo->isVisible());
  ASSERT_EQ(byContentGrid->model()->rowCount(), 1);
  EXPECT_EQ(Column(byContentGrid, 3), (std::vector<QString>{"在范围内"}));
  EXPECT_EQ(Cell(byContentGrid, 0, 2), "2");
  EXPECT_EQ(memo->toPlainText(), "13800000001\n13800000003"); // the current message's numbers

  // In this mode the number filter plays no part; the content filter does.
  Child<QLineEdit>(page.get(), "RzEdit2")->setText("99999");
  Child<QPushButton>(page.get(), "Button_ChaXun")->click();
  EXPECT_EQ(byContentGrid->model()->rowCount(), 1);
  // No message contains 不在, so the content grid empties and the memo clears with it.
  Child<QLineEdit>(page.get(), "RzEdit1")->setText("  不在  ");
  Child<QPushButton>(page.get(), "Button_ChaXun")->click();
  EXPECT_EQ(byContentGrid->model()->rowCount(), 0);
  EXPECT_TRUE(memo->toPlainText().isEmpty());
  // Back by number, both filters apply.
  Child<QLineEdit>(page.get(), "RzEdit1")->setText(" day ");
  Child<QLineEdit>(page.get(), "RzEdit2")->setText("0003");
  Child<QRadioButton>(page.get(), "RzRadioGroup1_1")->click();
  EXPECT_EQ(Column(byNumberGrid, 3), (std::vector<QString>{"last day"}));
}

TEST_F(RecordPagesTest, HistoryDeletesTheCurrentRowOfItsModeAndClearsBothTablesInTheRange) {
  Sent("13800000001", "a", "2024-03-05 10:00:00");
  Sent("13800000002", "b", "2024-03-05 11:00:00");
  Sent("13800000003", "old", "2024-02-01 11:00:00");
  Message("a", "13800000001", "2024-03-05 10:00:00");
  Message("old", "13800000003", "2024-02-01 11:00:00");
  auto page = History();
  auto* remove = Child<QPushButton>(page.get(), "Button_DeleteRecord");

  // No answer is queued and the question is accepted, so the newest status row, 13800000002 at
  // 11:00, is deleted.
  remove->click(); // by number, current row: the newest
  ASSERT_EQ(dialogs.Boxes().size(), 1u);
  EXPECT_EQ(dialogs.LastBox().text, "您是否真的要删除当前记录？");
  EXPECT_EQ(dialogs.LastBox().title, "提示");
  EXPECT_EQ(dialogs.LastBox().icon, ui::BoxIcon::Warning);
  EXPECT_EQ(Count(*db_, "FSZT"), 2);
  EXPECT_EQ(Count(*db_, "FSZT", "SJHM='13800000002'"), 0);
  EXPECT_EQ(Count(*db_, "DXZX"), 2); // the message of a status row stays

  // In by-content mode the first click is cancelled, and the second deletes the in-range message
  // "a"; the status rows are untouched.
  Child<QRadioButton>(page.get(), "RzRadioGroup1_0")->click();
  dialogs.QueueAnswer(QMessageBox::Cancel);
  remove->click();
  EXPECT_EQ(Count(*db_, "DXZX"), 2);
  remove->click();
  EXPECT_EQ(Count(*db_, "DXZX"), 1);
  EXPECT_EQ(Count(*db_, "FSZT"), 2); // and the reverse
  // The only message left, old, lies outside the range, so the list is empty.
  EXPECT_EQ(page->Model()->rowCount(), 0);

  // Clearing: the range of the pickers, both tables, whatever mode and filters.
  Message("c", "13800000001", "2024-03-06 10:00:00");
  // A content filter that matches nothing does not narrow what clearing deletes.
  Child<QLineEdit>(page.get(), "RzEdit1")->setText("nothing like it");
  dialogs.QueueAnswer(QMessageBox::Cancel);
  Child<QPushButton>(page.get(), "Button_ClearHistory")->click();
  EXPECT_EQ(Count(*db_, "DXZX"), 2);
  // Answered by default, the clear removes c from DXZX and a from FSZT, so only the rows dated
  // 02-01 remain in each table.
  Child<QPushButton>(page.get(), "Button_ClearHistory")->click();
  EXPECT_EQ(dialogs.LastBox().text, "您是否真的要删除历史记录，以前的历史数据将被清空？");
  EXPECT_EQ(dialogs.LastBox().title, "提示");
  EXPECT_EQ(dialogs.LastBox().buttons, QMessageBox::Ok | QMessageBox::Cancel);
  EXPECT_EQ(Count(*db_, "DXZX"), 1);
  EXPECT_EQ(Count(*db_, "FSZT"), 1);
  EXPECT_EQ(Count(*db_, "FSZT", "XXNR='old'") + Count(*db_, "DXZX", "XXNR='old'"), 2);
}

TEST_F(RecordPagesTest, HistoryExportsFiveValuesByContentAndSixByNumber) {
  // The content holds a TAB and a line break, which the content export writes as they are.
  Message("中文\t内容\r\n第二行", "13800000001", "2024-03-05 10:00:00", 3);
  Message("午夜", "13800000002", "2024-03-04 00:00:00");
  Sent("13800000001", "中文", "2024-03-05 10:00:00");
  Sent("13800000002", "失败的", "2024-03-04 00:00:00", kSendFailed);
  auto page = History();
  const std::string path = home.Dir() + "history.txt";

  page->Grid()->setCurrentIndex(page->Model()->index(1, 0)); // a current row at the end still exports all
  // A file name is queued for the save dialog before each export.
  dialogs.QueueFileName(QString::fromStdString(path));
  Child<QPushButton>(page.get(), "Button_Export")->click();
  EXPECT_EQ(dialogs.AllShown().back().file.filter, "导出文件(*.txt)");
  EXPECT_EQ(dialogs.AllShown().back().file.defaultSuffix, "txt");
  // By number, each row has six TAB-separated values: status, type, number, text, time and
  // description. Each row ends in \r\n and is written in GBK; the midnight stamp is written as the
  // date alone, as the grid shows it.
  EXPECT_EQ(ReadFileBytes(path),
            Utf8ToGbk("已提交\t即时短信\t13800000001\t中文\t2024-03-05 10:00:00\t提交成功\r\n"
                      "发送失败\t即时短信\t13800000002\t失败的\t2024-03-04\t发送失败\r\n"));

  // By content, each row has five values: status, type, count, text and time. The failed status
  // row plays no part here.
  Child<QRadioButton>(page.get(), "RzRadioGroup1_0")->click();
  dialogs.QueueFileName(QString::fromStdString(path));
  Child<QPushButton>(page.get(), "Button_Export")->click();
  EXPECT_EQ(ReadFileBytes(path),
            Utf8ToGbk("已提交\t即时短信\t3\t中文\t内容\r\n第二行\t2024-03-05 10:00:00\r\n"
                      "已提交\t即时短信\t1\t午夜\t2024-03-04\r\n"));

  // An empty list writes no file.
  std::filesystem::remove(path);
  // After a query that lists nothing, the export writes no file, even though a name was queued.
  Child<QLineEdit>(page.get(), "RzEdit1")->setText("none");
  Child<QPushButton>(page.get(), "Button_ChaXun")->click();
  dialogs.QueueFileName(QString::fromStdString(path));
  Child<QPushButton>(page.get(), "Button_Export")->click();
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(RecordPagesTest, TitleClickDirectionIsSharedBetweenTheRecordPages) {
  Sent("13800000002", "b", "2024-03-05 10:00:00");
  Sent("13800000001", "c", "2024-03-05 11:00:00");
  Received("13900000002", "y", "2024-03-05 10:00:00");
  Received("13900000001", "z", "2024-03-05 11:00:00");
  auto history = History();
  auto inbox = Inbox();
  // TitleSortAscending is program-wide, so it must start false for the first click to sort
  // ascending.
  ASSERT_FALSE(TitleSortAscending.load());
  // Each title click flips the shared direction, whatever page it is on: ascending here,
  // descending in the inbox, then ascending again.
  ClickTitle(history->Grid(), 2); // the program's first click: ascending
  EXPECT_EQ(Column(history->Grid(), 2), (std::vector<QString>{"13800000001", "13800000002"}));
  ClickTitle(inbox->Grid(), 1); // the next click, in another page: descending
  EXPECT_EQ(Column(inbox->Grid(), 1), (std::vector<QString>{"13900000002", "13900000001"}));
  ClickTitle(history->Grid(), 2); // and ascending again
  EXPECT_EQ(Column(history->Grid(), 2), (std::vector<QString>{"13800000001", "13800000002"}));
}

// ------------------------------------------------------------ timed messages

class TimedPageTest : public RecordPagesTest {
protected:
  // The simulated gateway gets an account and the settings point at it. The login must then report
  // status 0 before any test runs.
  void SetUp() override {
    SetClock({}); // the gateway checks the request's time stamp
    sim_.CreateAccount();
    sim_.PointSettingsAt();
    ASSERT_EQ(LoginAndApply("demo", "secret", false).StatusCode, "0");
  }
  // A timed message the gateway holds, with its local row.
  void Submitted(const std::string& id, const std::string& sendAt) {
    // The gateway holds the message under the given id. The local row carries the same id, its own
    // send time and two numbers.
    ASSERT_EQ(SubmitTimedSMS("13800000001", "定时问候", id, "203001011200").StatusCode, "0");
    SeedTimedMessage(*db_, "定时 " + id, "13800000001\r\n13800000002", At(sendAt), id);
  }
  // The simulated gateway; Timed() and Sent() expose what it holds.
  GatewaySim sim_;
};

TEST_F(RecordPagesTest, TimedOpensOnMessagesCreatedInTheLastWeekAndItsBoxesGreyTheirPickers) {
  auto page = Timed();
  auto* created = Child<QCheckBox>(page.get(), "CheckBox_CJSJ");
  auto* scheduled = Child<QCheckBox>(page.get(), "CheckBox_DSSJ");
  EXPECT_EQ(created->text(), "创建时间");
  EXPECT_EQ(scheduled->text(), "定时时间");
  EXPECT_EQ(Child<QPushButton>(page.get(), "Button_ChaXun")->text(), "查 询");
  EXPECT_EQ(Child<QPushButton>(page.get(), "Button_CancelTimed")->text(), "取消定时");
  EXPECT_TRUE(created->isChecked());
  EXPECT_FALSE(scheduled->isChecked());
  // Pickers 1 and 2 hold the creation range, 03-03 .. 03-10, and are enabled because that box
  // starts ticked. Pickers 3 and 4 hold the scheduled range, 03-10 .. 03-17, and are disabled and
  // greyed.
  const char* pickers[] = {"DateTimePicker1", "DateTimePicker2", "DateTimePicker3", "DateTimePicker4"};
  const QDate dates[] = {{2024, 3, 3}, {2024, 3, 10}, {2024, 3, 10}, {2024, 3, 17}};
  for (int i = 0; i < 4; ++i) {
    auto* picker = Child<QDateEdit>(page.get(), pickers[i]);
    EXPECT_EQ(picker->date(), dates[i]) << pickers[i];
    EXPECT_EQ(picker->isEnabled(), i < 2) << pickers[i];
    EXPECT_EQ(picker->styleSheet().contains("rgb(242, 242, 238)"), i >= 2) << pickers[i];
  }
  // Ticking a box enables its pickers on a white background; unticking greys them again.
  scheduled->click();
  EXPECT_TRUE(Child<QDateEdit>(page.get(), "DateTimePicker3")->isEnabled());
  EXPECT_TRUE(Child<QDateEdit>(page.get(), "DateTimePicker3")->styleSheet().contains("white"));
  created->click();
  EXPECT_FALSE(Child<QDateEdit>(page.get(), "DateTimePicker1")->isEnabled());
  EXPECT_TRUE(Child<QDateEdit>(page.get(), "DateTimePicker1")->styleSheet().contains("rgb(242, 242, 238)"));
  EXPECT_EQ(page->Grid()->model()->headerData(1, Qt::Horizontal).toString(), "最后修改日期");
}

TEST_F(TimedPageTest, CancelDeletesTheRowOnlyWhenTheGatewayConfirms) {
  auto page = Timed();
  auto* cancel = Child<QPushButton>(page.get(), "Button_CancelTimed");
  cancel->click(); // an empty list: nothing asked, nothing sent
  EXPECT_TRUE(dialogs.AllShown().empty());

  // One message is known to both the gateway and the local store, dated 03-20.
  Submitted("{0F8E2D3C-1111-2222-3333-444455556666}", "2024-03-20 08:00:00");
  // Known locally, unknown to the gateway: refused.
  SeedTimedMessage(*db_, "不在网关", "13800000009", At("2024-03-21 08:00:00"),
                   "{00000000-0000-0000-0000-000000000000}");
  // With both rows listed, row 0 is the local-only one, and the memo shows its number.
  Child<QPushButton>(page.get(), "Button_ChaXun")->click();
  ASSERT_EQ(page->Model()->rowCount(), 2);
  EXPECT_EQ(Cell(page->Grid(), 0, 2), "不在网关");
  EXPECT_EQ(Child<QPlainTextEdit>(page.get(), "RzDBMemo1")->toPlainText(), "13800000009");

  // The gateway refuses an id it never received, so the local row stays and no further box
  // appears.
  cancel->click();
  ASSERT_EQ(dialogs.Boxes().size(), 1u); // the question only: a refusal shows nothing
  EXPECT_EQ(dialogs.LastBox().text, "您真的要取消当前定时短信吗？");
  EXPECT_EQ(dialogs.LastBox().title, "警告");
  EXPECT_EQ(page->Model()->rowCount(), 2);
  EXPECT_EQ(Count(*db_, "DXZX"), 2);

  // Row 1 is the message the gateway holds. Answering Cancel keeps it there; the next click,
  // accepted, removes it from the gateway and then removes the local row.
  page->Grid()->setCurrentIndex(page->Model()->index(1, 0));
  dialogs.QueueAnswer(QMessageBox::Cancel);
  cancel->click();
  EXPECT_EQ(sim_.Timed()["timed"].size(), 1u);
  cancel->click();
  // There are three boxes in all, one question per click, with no message after the success.
  EXPECT_EQ(dialogs.Boxes().size(), 3u);
  EXPECT_EQ(sim_.Timed()["timed"].size(), 0u);
  EXPECT_EQ(Count(*db_, "DXZX"), 1);
  ASSERT_EQ(page->Model()->rowCount(), 1);
  EXPECT_EQ(Cell(page->Grid(), 0, 2), "不在网关");
}

// -------------------------------------------------------------------- inbox

TEST_F(RecordPagesTest, InboxListsItsRangeAndExportsNumbersOnOneLine) {
  // The first message has two sender numbers joined by \r\n, and 太早 lies one second before the
  // range.
  Received("13900000001\r\n13900000002", "两行号码", "2024-03-04 08:00:00");
  Received("13900000003", "50%折扣", "2024-03-03 00:00:00");
  Received("13900000004", "太早", "2024-03-02 23:59:59");
  auto page = Inbox();
  EXPECT_EQ(page->windowTitle(), "查看接收短信");
  EXPECT_EQ(Child<QDateEdit>(page.get(), "DateTimePicker1")->date(), QDate(2024, 3, 3));
  EXPECT_EQ(Child<QDateEdit>(page.get(), "DateTimePicker2")->date(), QDate(2024, 3, 11));
  ExpectButtons(page.get(), {{"Button_DeleteRecord", "删除当前记录(&D)"},
                             {"Button_Reply", "回复(&P)"},
                             {"Button_Receive", "接收短信(&R)"},
                             {"Button_Export", "导出(&P)"},
                             {"Button_ClearHistory", "清除历史(&D)"}});
  // Rows are listed newest first, and each starts as 未回复.
  EXPECT_EQ(Column(page->Grid(), 2), (std::vector<QString>{"两行号码", "50%折扣"}));
  EXPECT_EQ(Cell(page->Grid(), 0, 0), "未回复");
  EXPECT_TRUE(page->Grid()->isColumnHidden(6));

  const std::string path = home.Dir() + "inbox.txt";
  dialogs.QueueFileName(QString::fromStdString(path));
  Child<QPushButton>(page.get(), "Button_Export")->click();
  // Each exported row holds the numbers joined by ";", the text, an empty value, the time (the
  // date alone at midnight) and another empty value, then \r\n, all in GBK.
  EXPECT_EQ(ReadFileBytes(path), Utf8ToGbk("13900000001;13900000002\t两行号码\t\t2024-03-04 08:00:00\t\r\n"
                                           "13900000003\t50%折扣\t\t2024-03-03\t\r\n"));

  // The filters: content and the sender's number, literally.
  Child<QLineEdit>(page.get(), "RzEdit1")->setText(" % ");
  Child<QPushButton>(page.get(), "Button_ChaXun")->click();
  EXPECT_EQ(Column(page->Grid(), 2), (std::vector<QString>{"50%折扣"}));
  Child<QLineEdit>(page.get(), "RzEdit1")->clear();
  // The number filter matches part of the sender's number: 0002 is inside the second number of the
  // two-line row.
  Child<QLineEdit>(page.get(), "RzEdit2")->setText("0002");
  Child<QPushButton>(page.get(), "Button_ChaXun")->click();
  EXPECT_EQ(Column(page->Grid(), 2), (std::vector<QString>{"两行号码"}));

  // Delete the current row; clear the range whatever the filters say.
  Child<QPushButton>(page.get(), "Button_DeleteRecord")->click();
  // The filtered row, 两行号码, is gone. Clearing then removes 50%折扣 from the range but keeps 太早,
  // which lies outside it.
  EXPECT_EQ(Count(*db_, "JSDX"), 2);
  Child<QPushButton>(page.get(), "Button_ClearHistory")->click();
  EXPECT_EQ(Count(*db_, "JSDX"), 1);
  EXPECT_EQ(Count(*db_, "JSDX", "XXNR='太早'"), 1);
}

// Runs with the timed fixture's gateway and login, which receiving and replying need.
class InboxSendTest : public TimedPageTest {};

TEST_F(InboxSendTest, FetchNowStoresTheGatewaysMessagesAndListsThem) {
  auto page = Inbox();
  EXPECT_EQ(page->Model()->rowCount(), 0);
  // Two messages wait at the gateway for the demo account. 接收短信 stores both without showing any
  // box, and the list shows them at once.
  sim_.Inbound("demo", "13900000007", "收到了吗");
  sim_.Inbound("demo", "13900000008", "好的");
  Child<QPushButton>(page.get(), "Button_Receive")->click();
  EXPECT_TRUE(dialogs.AllShown().empty());
  EXPECT_EQ(Count(*db_, "JSDX"), 2);
  EXPECT_EQ(page->Model()->rowCount(), 2);
}

TEST_F(InboxSendTest, ReplyHandsTheSenderToTheComposePageAndTheSendMarksOnlyThatRow) {
  // Balance is global state, set before the send.
  Balance = std::string("1000");
  // Both rows are stamped relative to the real clock, which SetUp restored; second is the newer
  // one.
  const std::string first = SeedInboxMessage(*db_, "13900000001", "在吗", Now() - std::chrono::hours(2));
  const std::string second = SeedInboxMessage(*db_, "13900000002", "几点", Now() - std::chrono::hours(1));
  ui::ComposePage compose(*db_, ui::PickerLinks(*db_));
  compose.show();
  // The page's reply link forwards straight to this compose page's BeginReply.
  auto page = Inbox([&](const QString& guid, const QString& number, const QString& content) {
    compose.BeginReply(guid, number, content);
  });
  auto* reply = Child<QPushButton>(page.get(), "Button_Reply");
  reply->click(); // the newest: 13900000002
  page->Grid()->setCurrentIndex(page->Model()->index(1, 0));
  reply->click(); // then the other: only this one is answered
  // The later reply replaces the earlier one: the number, the prefixed text and the pending GUID
  // are all those of first.
  EXPECT_EQ(Child<QPlainTextEdit>(&compose, "Memo_SJHM")->toPlainText(), "13900000001");
  EXPECT_EQ(Child<QPlainTextEdit>(&compose, "Memo_DXNR")->toPlainText(), "[回复:13900000001]在吗");
  EXPECT_EQ(compose.PendingReplyGuid().toStdString(), first);

  Child<QPushButton>(&compose, "RzToolButton2")->click(); // send now, confirmed
  EXPECT_EQ(sim_.Sent()["messages"].size(), 1u);
  // Only the pending reply's row is marked, with HFBZ=1 and a reply time; second keeps HFBZ=0.
  EXPECT_EQ(Count(*db_, "JSDX", "HFBZ=1 AND HFSJ IS NOT NULL AND GUID='" + first + "'"), 1);
  EXPECT_EQ(Count(*db_, "JSDX", "HFBZ=0 AND GUID='" + second + "'"), 1);
  // After a new query, row 1, which is first, shows 已回复.
  Child<QPushButton>(page.get(), "Button_ChaXun")->click();
  EXPECT_EQ(Cell(page->Grid(), 1, 0), "已回复");

  // On an empty list the reply still opens the compose page, with empty texts.
  Child<QLineEdit>(page.get(), "RzEdit1")->setText("none");
  Child<QPushButton>(page.get(), "Button_ChaXun")->click();
  // With no current row the link is still called, with empty values, so the number is empty and
  // the text is the bare prefix.
  reply->click();
  EXPECT_EQ(Child<QPlainTextEdit>(&compose, "Memo_SJHM")->toPlainText(), "");
  EXPECT_EQ(Child<QPlainTextEdit>(&compose, "Memo_DXNR")->toPlainText(), "[回复:]");
}

// The pages as the program registers them: their toolbar buttons work, and
// the inbox's reply goes to the main window's compose page.
TEST_F(RecordPagesTest, TheMainWindowHostsTheRecordPagesAndTheReplyReachesItsComposePage) {
  // Clears every page id on exit, including those RegisterPages filled, even when an ASSERT ends
  // the test early.
  struct Unregister {
    ~Unregister() {
      for (int i = 0; i < ui::kPageCount; ++i)
        ui::RegisterPage(static_cast<ui::PageId>(i), {});
    }
  } unregister;
  // Registers the program's own page factories.
  ui::RegisterPages();
  const std::string guid = Received("13900000005", "请回电", "2024-03-09 08:00:00");
  ui::MainWindow w;
  // FakeLogin supplies the window's session.
  ASSERT_TRUE(w.Start(FakeLogin));
  // Each toolbar button must create its page, whose object name is its class name, and show it.
  for (auto [button, id, type] : {std::tuple{"Button_YJBJ", ui::PageId::TimedMessages, "TimedMessagesPage"},
                                  std::tuple{"Button_JSYJ", ui::PageId::SentHistory, "SentHistoryPage"},
                                  std::tuple{"SpeedButton1", ui::PageId::Inbox, "InboxPage"}}) {
    auto* toolButton = Child<QToolButton>(&w, button);
    ASSERT_TRUE(toolButton->isEnabled()) << button;
    toolButton->click();
    QWidget* page = w.Page(id);
    ASSERT_NE(page, nullptr) << button;
    EXPECT_EQ(page->objectName(), type);
    EXPECT_TRUE(page->isVisible()) << button;
  }
  auto* inbox = w.PageAs<InboxPage>(ui::PageId::Inbox);
  // The seeded message of 03-09 lies inside the inbox's default range.
  ASSERT_EQ(inbox->Model()->rowCount(), 1);
  // Replying switches the window to its compose page and hides the inbox; the compose page carries
  // the GUID of the seeded row.
  Child<QPushButton>(inbox, "Button_Reply")->click();
  auto* compose = w.PageAs<ui::ComposePage>(ui::PageId::Compose);
  ASSERT_NE(compose, nullptr);
  EXPECT_TRUE(compose->isVisible());
  EXPECT_FALSE(inbox->isVisible());
  EXPECT_EQ(Child<QPlainTextEdit>(compose, "Memo_SJHM")->toPlainText(), "13900000005");
  EXPECT_EQ(Child<QPlainTextEdit>(compose, "Memo_DXNR")->toPlainText(), "[回复:13900000005]请回电");
  EXPECT_TRUE(compose->IsReplyPending());
  EXPECT_EQ(compose->PendingReplyGuid().toStdString(), guid);
}

// ---------------------------------------------------------- history picker

TEST_F(RecordPagesTest, PickerHandsTheContentOrTheNumbersOfTheChosenMessageToTheComposePage) {
  // Today's message has two numbers and yesterday's has one; the picker's default range holds only
  // today.
  Message("今天的通知", "13800000001\r\n13800000002", "2024-03-10 08:00:00", 2);
  Message("昨天的", "13800000003", "2024-03-09 08:00:00");
  ui::ComposePage compose(*db_, ui::PickerLinks(*db_));
  compose.show();
  auto* importText = Child<QPushButton>(&compose, "Button_ImportHistoryText");
  auto* importNumbers = Child<QPushButton>(&compose, "Button_ImportHistoryNumbers");
  EXPECT_TRUE(importText->isEnabled());
  EXPECT_TRUE(importNumbers->isEnabled());

  // First comes the text import: the range box starts ticked, and the export button hands back the
  // current message's content.
  dialogs.QueueModal([&](QDialog& d) {
    EXPECT_EQ(d.windowTitle(), "导入历史记录");
    EXPECT_EQ(Child<QPushButton>(&d, "Button_ExportAll")->text(), "导入当前选择的短信内容");
    EXPECT_EQ(Child<QPushButton>(&d, "Button_Cancel")->text(), "取消导入(&E)");
    EXPECT_TRUE(Child<QCheckBox>(&d, "CheckBox_FSSJ")->isChecked());
    auto* grid = Child<QTableView>(&d, "DBGrid_KH");
    ASSERT_EQ(grid->model()->rowCount(), 1); // today only
    EXPECT_EQ(Child<QPlainTextEdit>(&d, "RzDBMemo1")->toPlainText(), "13800000001\n13800000002");
    Child<QPushButton>(&d, "Button_ExportAll")->click();
  });
  importText->click();
  EXPECT_EQ(Child<QPlainTextEdit>(&compose, "Memo_DXNR")->toPlainText(), "今天的通知");

  dialogs.QueueModal([&](QDialog& d) {
    EXPECT_EQ(Child<QPushButton>(&d, "Button_ExportAll")->text(), "导入当前选择的手机号码");
    // Without the range every message is listed; a double-click hands back.
    Child<QCheckBox>(&d, "CheckBox_FSSJ")->click();
    EXPECT_FALSE(Child<QDateEdit>(&d, "DateTimePicker1")->isEnabled());
    Child<QPushButton>(&d, "Button_ChaXun")->click();
    auto* grid = Child<QTableView>(&d, "DBGrid_KH");
    ASSERT_EQ(grid->model()->rowCount(), 2);
    // Emitting doubleClicked on row 0, today's message, acts like the export button; here it hands
    // back the numbers with \n between them.
    emit grid->doubleClicked(grid->model()->index(0, 0));
  });
  importNumbers->click();
  EXPECT_EQ(Child<QPlainTextEdit>(&compose, "Memo_SJHM")->toPlainText(), "13800000001\n13800000002");
  EXPECT_EQ(dialogs.Modals().back().result, QDialog::Accepted);

  // An empty list: a warning, and the dialog stays open until cancelled.
  dialogs.QueueModal([&](QDialog& d) {
    // A content filter that matches nothing leaves an empty list, and exporting from it warns and
    // keeps the dialog open.
    Child<QLineEdit>(&d, "RzEdit1")->setText("没有这条");
    Child<QPushButton>(&d, "Button_ChaXun")->click();
    Child<QPushButton>(&d, "Button_ExportAll")->click();
    EXPECT_EQ(dialogs.LastBox().text, "当前没有历史记录数据");
    EXPECT_EQ(dialogs.LastBox().title, "警告");
    EXPECT_TRUE(d.isVisible());
    Child<QPushButton>(&d, "Button_Cancel")->click();
  });
  // Cancelling closes the dialog as rejected, and the compose text keeps the content imported
  // first.
  importText->click();
  EXPECT_EQ(dialogs.Modals().back().result, QDialog::Rejected);
  EXPECT_EQ(Child<QPlainTextEdit>(&compose, "Memo_DXNR")->toPlainText(), "今天的通知");
}

} // namespace
} // namespace smevo::test
