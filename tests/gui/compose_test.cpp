// The compose page offscreen: its counter, preview and signature box, the
// customer tree and its commands, the send button's checks, and whole sends
// (immediate and timed) through the gateway stand-in.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateEdit>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTextCursor>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <functional>
#include <memory>

#include "app/globals.h"
#include "gateway_sim.h"
#include "gui_fixture.h"
#include "services/session.h"
#include "store/database.h"
#include "store/messages.h"
#include "store/schema.h"
#include "store_fixture.h"
#include "store_queries.h"
#include "ui/common/send_progress_window.h"
#include "ui/compose/compose_page.h"
#include "ui/main/pages.h"

namespace smevo {
namespace {

using ui::ComposePage;

using test::Count;

using test::TypeText;

// One node of the page's customer tree, read and ticked through the tree's
// model as the view does.
class TreeNode {
public:
  // Test-side handle on one tree node that reads and ticks it through the view's model, so tests
  // see what the view shows.
  TreeNode(QTreeView* view, QModelIndex index) : view_(view), index_(index) {}
  // Returning this lets tests write node->text(0) as well as node.text(0).
  const TreeNode* operator->() const { return this; }
  bool valid() const { return index_.isValid(); }
  const QModelIndex& index() const { return index_; }
  // The column argument is ignored; every read uses the column-0 index held by the node.
  QString text(int) const { return index_.data(Qt::DisplayRole).toString(); }
  int childCount() const { return view_->model()->rowCount(index_); }
  TreeNode child(int i) const { return {view_, view_->model()->index(i, 0, index_)}; }
  bool isExpanded() const { return view_->isExpanded(index_); }
  Qt::ItemFlags flags() const { return view_->model()->flags(index_); }
  // The check state travels as an int under CheckStateRole and is cast back to Qt::CheckState
  // here.
  Qt::CheckState checkState(int) const {
    return static_cast<Qt::CheckState>(index_.data(Qt::CheckStateRole).toInt());
  }
  // Ticking goes through the model's setData, so whatever the model does on a tick (such as
  // ticking a group's children) runs as it would for the view.
  void setCheckState(int, Qt::CheckState state) const {
    view_->model()->setData(index_, state, Qt::CheckStateRole);
  }

private:
  QTreeView* view_;
  QModelIndex index_;
};

// Fixture with a fresh store, a balance and account limits; the page itself is created only on
// first use, so a test can seed the store or change globals first.
class ComposeTest : public test::GuiTest {
protected:
  void SetUp() override {
    db_ = OpenStore();
    // A balance of 1000 lets the send checks pass the balance test unless a case sets its own.
    Balance = std::string("1000");
    // The tests below rely on these values: 501 characters are rejected, more than 70 asks to
    // split, and 250 numbers go out as 3 requests of up to 100.
    AccountLimits = AccountLimitsT{500, 70, 100};
  }

  // Creates and shows the page (the first show builds the tree).
  ComposePage& Page() {
    // Later calls reuse the page, so every Find looks inside the same instance.
    if (!page_) {
      page_ = std::make_unique<ComposePage>(*db_, ui::PickerLinks(*db_));
      page_->resize(808, 480);
      page_->show();
      QApplication::processEvents();
      // The customers join the tree right after its first paint.
      EXPECT_TRUE(test::WaitUntil([this] { return !page_->IsTreeLoading(); }));
    }
    return *page_;
  }
  // Finds a named child of the page, creating and showing the page first if needed.
  template <class T> T* Find(const char* name) { return test::Child<T>(&Page(), name); }
  QPlainTextEdit* Numbers() { return Find<QPlainTextEdit>("Memo_SJHM"); }
  QPlainTextEdit* Text() { return Find<QPlainTextEdit>("Memo_DXNR"); }
  QTreeView* Tree() { return Find<QTreeView>("CheckTree_KH"); }
  int TopCount() { return Tree()->model()->rowCount(); }
  // Top-level nodes sit under the invalid root index of the model.
  TreeNode Top(int row) { return {Tree(), Tree()->model()->index(row, 0)}; }
  // Every node, each before its children, as displayed from top to bottom.
  std::vector<TreeNode> AllNodes() {
    std::vector<TreeNode> out;
    // Depth-first walk: each node is pushed before its children, which gives the top-to-bottom
    // order of a fully expanded tree.
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
      for (int i = 0; i < Tree()->model()->rowCount(parent); ++i) {
        QModelIndex index = Tree()->model()->index(i, 0, parent);
        out.emplace_back(Tree(), index);
        walk(index);
      }
    };
    walk(QModelIndex());
    return out;
  }
  // Emits the signal directly instead of sending mouse events, so the page's handler runs without
  // depending on where the node is painted.
  void DoubleClick(const TreeNode& node) { emit Tree()->doubleClicked(node.index()); }
  void Click(const char* button) { Find<QPushButton>(button)->click(); }
  // Actions are found by object name anywhere under the page, including those in the popup menu.
  void Trigger(const char* action) {
    QAction* a = Page().findChild<QAction*>(action);
    // A failed ASSERT here returns only from this helper; the calling test goes on and reports the
    // failure.
    ASSERT_NE(a, nullptr) << action;
    a->trigger();
  }

  // A parent of 0 makes a top-level group, as SeedCustomers does for A and C.
  std::int64_t AddGroup(const char* name, std::int64_t parent) { return test::SeedGroup(*db_, name, parent); }
  void AddCustomer(const char* name, const char* mobile, std::initializer_list<std::int64_t> groups) {
    test::SeedCustomer(*db_, name, mobile, groups);
  }
  // Customers: 张三 in groups A and its child B, 李四 in B, 王五 without a group;
  // group C is empty.
  void SeedCustomers() {
    auto a = AddGroup("A", 0);
    auto b = AddGroup("B", a);
    AddGroup("C", 0);
    AddCustomer("张三", "13800000001", {a, b});
    AddCustomer("李四", "13800000002", {b});
    AddCustomer("王五", "13800000003", {});
  }
  // Returns the first node in display order with that text, or a node whose valid() is false when
  // none matches.
  TreeNode NodeWithText(const QString& text) {
    for (const TreeNode& node : AllNodes())
      if (node.text(0) == text) return node;
    return {Tree(), QModelIndex()};
  }

  std::unique_ptr<Database> db_;
  std::unique_ptr<ComposePage> page_;
};

TEST_F(ComposeTest, ControlsCarryTheirNamesAndCaptions) {
  // Set before the first Find, which creates the page, since the label and tooltip below show this
  // signature.
  Signature = std::string("【蓝天】");
  struct Named {
    const char* name;
    const char* caption;
    bool enabled;
  };
  // Each button must exist, carry its caption and start enabled.
  for (const Named& n :
       std::initializer_list<Named>{{"RzToolButton1", "新增短信", true},
                                    {"RzToolButton2", "立即发送短信", true},
                                    {"Button_ImportPhrase", "导入短语", true},
                                    {"Button_ImportHistoryText", "导入历史短信", true},
                                    {"Button_ImportCustomers", "导入登记客户", true},
                                    {"Button_ImportHistoryNumbers", "导入历史手机号码", true},
                                    {"Button_ImportFile", "导入外部文件", true}}) {
    auto* b = Find<QPushButton>(n.name);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->text(), QString::fromUtf8(n.caption));
    EXPECT_EQ(b->isEnabled(), n.enabled) << n.name;
  }
  EXPECT_EQ(Find<QCheckBox>("CheckBox_GRQM")->text(), "添加签名");
  EXPECT_EQ(Find<QCheckBox>("CheckBox_DS")->text(), "设定定时时间发送");
  auto* tabs = Find<QTabWidget>("PageControl_Top");
  ASSERT_EQ(tabs->count(), 3);
  EXPECT_EQ(tabs->tabText(0), "短信内容");
  EXPECT_EQ(tabs->tabText(1), "短信内容预览");
  EXPECT_EQ(tabs->tabText(2), "设置定时");
  EXPECT_EQ(tabs->currentIndex(), 0);
  EXPECT_EQ(Find<QLabel>("Label_DXNR")->text(), "当前字数:");
  EXPECT_EQ(Find<QLabel>("Label_BT")->text(), "每条短信最多可以容纳70个字；默认签名为：【蓝天】");
  EXPECT_EQ(Text()->toolTip(), "每条短信最多可以容纳70个字\n每条短信默认签名：【蓝天】");
  EXPECT_EQ(Tree()->toolTip(), "单击鼠标右键导入手机号码");
  EXPECT_EQ(Find<QLabel>("Label_SJHMTS")->text(), "多个手机号码之间请使用半角（；）分号或者回车换行隔开");
  // RzBmpButton1 is only checked to exist, so any widget type will do.
  EXPECT_NE(Page().findChild<QWidget*>("RzBmpButton1"), nullptr);
  // The pickers start disabled, as the timed box starts cleared.
  EXPECT_FALSE(Find<QDateEdit>("DateTimePicker_DSRQ")->isEnabled());
  EXPECT_FALSE(Find<QTimeEdit>("DateTimePicker_DSSJ")->isEnabled());
  // Separators are written as "-" so the menu's layout compares as one list.
  QStringList menu;
  for (QAction* a : Page().findChild<QMenu*>("PopupMenu1")->actions())
    menu << (a->isSeparator() ? QStringLiteral("-") : a->text());
  EXPECT_EQ(menu, (QStringList{"全部展开", "全部合并", "-", "全部选择", "全部取消", "反选", "-",
                               "导入所选手机号码", "导入全部手机号码"}));
}

TEST_F(ComposeTest, CounterFollowsTypingAndPreviewSplitsTheText) {
  auto* label = Find<QLabel>("Label_DXNR");
  TypeText(Text(), QStringLiteral("  你好"));
  // Leading blanks are not counted: two characters make one message.
  EXPECT_EQ(label->text(), "当前字数：2个，短信条数：1条"); // leading blanks not counted
  Text()->setPlainText(QString(71, QChar(u'字')));
  // 71 characters are one over the 70 per message, so the count becomes 2.
  EXPECT_EQ(label->text(), "当前字数：71个，短信条数：2条");
  Text()->clear();
  EXPECT_EQ(label->text(), "当前字数：0个，短信条数：0条");

  auto* tabs = Find<QTabWidget>("PageControl_Top");
  auto* list = Find<QListWidget>("ListBox_DXNR");
  // 136 characters split into two parts of 68, each shown behind a "1)" or "2)" prefix, so every
  // line is 70 characters long.
  Text()->setPlainText(QString(136, QChar(u'a')));
  tabs->setCurrentIndex(1);
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->item(0)->text(), "1)" + QString(68, QChar(u'a')));
  EXPECT_EQ(list->item(1)->text(), "2)" + QString(68, QChar(u'a')));
  // Text written while the preview is shown (by another page) shows at once.
  Text()->setPlainText(QStringLiteral("短短的一条"));
  ASSERT_EQ(list->count(), 1);
  // A text that fits in one part is shown without a number prefix.
  EXPECT_EQ(list->item(0)->text(), "短短的一条");
  tabs->setCurrentIndex(2);
  // Leaving the preview tab empties the list.
  EXPECT_EQ(list->count(), 0);
  Text()->setPlainText(QString(700, QChar(u'x')));
  tabs->setCurrentIndex(1);
  ASSERT_GE(list->count(), 10);
  EXPECT_TRUE(list->item(9)->text().startsWith("10)"));
  // With 10 or more parts the prefix "10)" takes three characters, so item 9 holds 67 of the x's
  // for a line of 70.
  EXPECT_EQ(list->item(9)->text().size(), 70);
}

// Covers append, exact removal, a second append, and text typed after the signature.
TEST_F(ComposeTest, SignatureBoxAppendsOnceAndRemovesOnlyAnExactEnding) {
  Signature = std::string("【蓝天】");
  auto* box = Find<QCheckBox>("CheckBox_GRQM");
  Text()->setPlainText(QStringLiteral("明天开会"));
  box->click();
  // The signature is appended to the end of the text.
  EXPECT_EQ(Text()->toPlainText(), "明天开会【蓝天】");
  box->click();
  EXPECT_EQ(Text()->toPlainText(), "明天开会");
  box->click();
  EXPECT_EQ(Text()->toPlainText(), "明天开会【蓝天】");
  TypeText(Text(), QStringLiteral("!"));
  // The text no longer ends with the signature exactly, so unticking leaves it alone.
  box->click(); // typed behind the signature: nothing is removed
  EXPECT_EQ(Text()->toPlainText(), "明天开会【蓝天】!");
}

TEST_F(ComposeTest, EmptySignatureMakesTheBoxDoNothing) {
  // An empty signature leaves nothing to append or remove.
  Signature = std::string();
  Text()->setPlainText(QStringLiteral("明天开会"));
  Find<QCheckBox>("CheckBox_GRQM")->click();
  EXPECT_EQ(Text()->toPlainText(), "明天开会");
}

TEST_F(ComposeTest, TimedBoxEnablesThePickersAtTheCurrentMoment) {
  auto* box = Find<QCheckBox>("CheckBox_DS");
  auto* date = Find<QDateEdit>("DateTimePicker_DSRQ");
  auto* time = Find<QTimeEdit>("DateTimePicker_DSSJ");
  // A date far in the past proves that ticking the box resets the pickers instead of keeping the
  // old value.
  date->setDate(QDate(2001, 1, 1));
  box->click();
  EXPECT_TRUE(date->isEnabled());
  EXPECT_TRUE(time->isEnabled());
  EXPECT_EQ(date->date(), QDate::currentDate());
  // Two seconds of slack allows for the time between the click and the check.
  EXPECT_LE(std::abs(time->time().secsTo(QTime::currentTime())), 2);
  box->click();
  EXPECT_FALSE(date->isEnabled());
  EXPECT_FALSE(time->isEnabled());
}

// The pickers' white background stays on the editors: the calendar's month
// and year bar keeps its own colours and its text can be read.
TEST_F(ComposeTest, TheCalendarHeaderIsReadable) {
  // Ticking the timed box enables the pickers, so the calendar is drawn in its enabled style.
  Find<QCheckBox>("CheckBox_DS")->click();
  QCalendarWidget* calendar = Find<QDateEdit>("DateTimePicker_DSRQ")->calendarWidget();
  ASSERT_NE(calendar, nullptr);
  calendar->resize(300, 220);
  calendar->show();
  // Qt's own object names for the calendar's navigation bar and month button.
  auto* bar = calendar->findChild<QWidget*>(QStringLiteral("qt_calendar_navigationbar"));
  auto* month = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
  ASSERT_NE(bar, nullptr);
  ASSERT_NE(month, nullptr);
  QApplication::processEvents();
  // The bar as painted, its background taken at its left edge; the month
  // name's pixels must differ clearly from it.
  const QImage shot = bar->grab().toImage();
  // The background is sampled one pixel in from the bar's left edge, halfway down.
  const QRgb background = shot.pixel(1, shot.height() / 2);
  const QRect name = month->geometry();
  int differing = 0;
  for (int y = name.top(); y <= name.bottom(); ++y)
    for (int x = name.left(); x <= name.right(); ++x)
      if (std::abs(qGray(shot.pixel(x, y)) - qGray(background)) > 60) ++differing;
  // More than 20 such pixels inside the month button are taken as readable text.
  EXPECT_GT(differing, 20) << "the month name does not stand out from its background";
  calendar->hide();
}

TEST_F(ComposeTest, NewMessageAsksForgetsTheReplyAndClearsOnOk) {
  // A pending reply is set up first to show that the new-message button forgets it.
  Page().BeginReply(QStringLiteral("{AN-INBOX-ROW}"), QStringLiteral("13800000009"), QStringLiteral("在吗"));
  Numbers()->setPlainText("13800000001");
  Text()->setPlainText(QStringLiteral("内容"));
  // Moving to the third tab shows that OK brings the page back to the first.
  Find<QTabWidget>("PageControl_Top")->setCurrentIndex(2);
  // The first confirmation is answered Cancel; the second click has no queued answer and is
  // treated as OK.
  dialogs.QueueAnswer(QMessageBox::Cancel);
  Click("RzToolButton1");
  EXPECT_EQ(dialogs.LastBox().text, "您真的要新增短信？");
  EXPECT_EQ(dialogs.LastBox().title, "提示");
  // The reply is dropped as soon as the button is pressed, before the answer is known.
  EXPECT_FALSE(Page().IsReplyPending()); // forgotten even though cancelled
  EXPECT_EQ(Numbers()->toPlainText(), "13800000001");
  EXPECT_EQ(Text()->toPlainText(), "内容");

  Click("RzToolButton1"); // OK
  EXPECT_TRUE(Numbers()->toPlainText().isEmpty());
  EXPECT_TRUE(Text()->toPlainText().isEmpty());
  EXPECT_EQ(Find<QTabWidget>("PageControl_Top")->currentIndex(), 0);
}

TEST_F(ComposeTest, HandOverReplacesTheBoxesAndBeginsAReply) {
  Signature = std::string("【蓝天】");
  Find<QCheckBox>("CheckBox_GRQM")->click();
  Text()->setPlainText(QStringLiteral("旧的内容"));
  // The signature box stays ticked, but handed-over text replaces the box as given, without
  // another signature.
  Page().SetMessageText(QStringLiteral("今天的短语"));
  EXPECT_EQ(Text()->toPlainText(), "今天的短语"); // no second signature appended
  EXPECT_TRUE(Find<QCheckBox>("CheckBox_GRQM")->isChecked());
  Numbers()->setPlainText(QStringLiteral("13900000000"));
  Page().SetNumbers(QStringLiteral("13800000001;13800000002"));
  // AddNumbers returns how many numbers it added: 13800000002 is already present, so only
  // 13800000003 counts.
  EXPECT_EQ(Page().AddNumbers({"13800000002", "13800000003"}), 1);
  EXPECT_EQ(Numbers()->toPlainText(), "13800000001;13800000002;13800000003");
  EXPECT_FALSE(Page().IsReplyPending());

  // A reply puts the sender in the numbers box, the quoted text behind a "[回复:…]" prefix, and
  // keeps the inbox row's guid pending.
  Page().BeginReply(QStringLiteral("{ROW-1}"), QStringLiteral("13800000009"), QStringLiteral("在吗"));
  EXPECT_EQ(Numbers()->toPlainText(), "13800000009");
  EXPECT_EQ(Text()->toPlainText(), "[回复:13800000009]在吗");
  EXPECT_TRUE(Page().IsReplyPending());
  EXPECT_EQ(Page().PendingReplyGuid(), "{ROW-1}");
  // A second reply replaces the first; from an empty list it has no number.
  Page().BeginReply(QStringLiteral("{ROW-2}"), QString(), QString());
  EXPECT_TRUE(Numbers()->toPlainText().isEmpty());
  EXPECT_EQ(Text()->toPlainText(), "[回复:]");
  EXPECT_EQ(Page().PendingReplyGuid(), "{ROW-2}");
}

TEST_F(ComposeTest, TreeShowsCustomersUnderTheirGroupsAndUngroupedLast) {
  SeedCustomers();
  ASSERT_EQ(TopCount(), 2);
  TreeNode all = Top(0);
  EXPECT_EQ(all->text(0), "所有客户");
  // Only top-level groups sit under 所有客户; B lies inside A.
  ASSERT_EQ(all->childCount(), 2); // A, C
  TreeNode a = all->child(0);
  EXPECT_EQ(a->text(0), "A");
  ASSERT_EQ(a->childCount(), 2);
  // Customers are listed before sub-groups; 张三 also appears again under B.
  EXPECT_EQ(a->child(0)->text(0), "13800000001 张三"); // customers before sub-groups
  EXPECT_EQ(a->child(1)->text(0), "B");
  EXPECT_EQ(a->child(1)->childCount(), 2);
  EXPECT_EQ(Top(1)->text(0), "未分组客户");
  ASSERT_EQ(Top(1)->childCount(), 1);
  EXPECT_EQ(Top(1)->child(0)->text(0), "13800000003 王五");
  EXPECT_TRUE(a->isExpanded());
  EXPECT_TRUE(a->flags().testFlag(Qt::ItemIsUserCheckable));
  // Loading the tree without error shows no message box.
  EXPECT_TRUE(dialogs.Boxes().empty());

  // MenuItem9 collapses every node and MenuItem8 expands them all, down to the nested B.
  Trigger("MenuItem9");
  EXPECT_FALSE(all->isExpanded());
  Trigger("MenuItem8");
  EXPECT_TRUE(all->isExpanded());
  EXPECT_TRUE(a->child(1)->isExpanded());
}

TEST_F(ComposeTest, TreeFailureShowsTheLoadBoxAndTheRestOfTheFirstShowRuns) {
  // Dropping KHLB makes the customer load fail on the first show.
  db_->Execute("DROP TABLE KHLB");
  Page();
  auto box = dialogs.LastBox();
  EXPECT_EQ(box.title, "提示信息...");
  EXPECT_EQ(box.icon, ui::BoxIcon::Critical);
  // The load box quotes the error type after its fixed prefix.
  EXPECT_TRUE(box.text.startsWith("打开客户资料失败：DatabaseError")) << box.text.toStdString();
  // The pickers are still set to disabled, so the first-show steps after the failed load still
  // ran.
  EXPECT_FALSE(Find<QDateEdit>("DateTimePicker_DSRQ")->isEnabled());
}

TEST_F(ComposeTest, DoubleClickAddsACustomerNumberOnce) {
  SeedCustomers();
  TreeNode li = NodeWithText("13800000002 李四");
  ASSERT_TRUE(li.valid());
  DoubleClick(li);
  // A number added to an empty box still gets a leading ";" before it.
  EXPECT_EQ(Numbers()->toPlainText(), ";13800000002");
  DoubleClick(li);
  // A second double-click finds the number already present and adds nothing.
  EXPECT_EQ(Numbers()->toPlainText(), ";13800000002");
  DoubleClick(NodeWithText("B")); // a group adds nothing
  DoubleClick(NodeWithText("所有客户"));
  EXPECT_EQ(Numbers()->toPlainText(), ";13800000002");

  // A number inside a longer digit run counts as present.
  Numbers()->setPlainText("9913800000001");
  DoubleClick(NodeWithText("13800000001 张三"));
  // Presence is a plain substring check, so a longer run of digits that contains the number blocks
  // the add.
  EXPECT_EQ(Numbers()->toPlainText(), "9913800000001");
  // Typed numbers count too; the box keeps what was typed.
  Numbers()->setPlainText("13800000003\n");
  DoubleClick(NodeWithText("13800000001 张三"));
  // The new number is appended after whatever was typed, newline included.
  EXPECT_EQ(Numbers()->toPlainText(), "13800000003\n;13800000001");
}

TEST_F(ComposeTest, TickCommandsAndMenuImports) {
  SeedCustomers();
  // N15 imports the ticked customers; with nothing ticked the box stays empty.
  Trigger("N15"); // nothing ticked: nothing added
  EXPECT_TRUE(Numbers()->toPlainText().isEmpty());

  // Ticking A also ticks its sub-group B and the customers under both.
  NodeWithText("A")->setCheckState(0, Qt::Checked); // A and its sub-group B
  Trigger("N15");
  // 张三 is under A and B: added once.
  EXPECT_EQ(Numbers()->toPlainText(), ";13800000001;13800000002");

  // N11 ticks every node, group rows included.
  Trigger("N11");
  for (const TreeNode& node : AllNodes())
    EXPECT_EQ(node->checkState(0), Qt::Checked) << node->text(0).toStdString();
  // N13 inverts every tick, so after ticking all of them every node ends unticked.
  Trigger("N13"); // inverting after ticking everything clears every customer
  for (const TreeNode& node : AllNodes())
    EXPECT_EQ(node->checkState(0), Qt::Unchecked) << node->text(0).toStdString();
  NodeWithText("13800000003 王五")->setCheckState(0, Qt::Checked);
  Trigger("N13");
  EXPECT_EQ(NodeWithText("13800000003 王五")->checkState(0), Qt::Unchecked);
  EXPECT_EQ(NodeWithText("13800000002 李四")->checkState(0), Qt::Checked);
  // N12 clears the remaining ticks.
  Trigger("N12");
  EXPECT_EQ(NodeWithText("13800000002 李四")->checkState(0), Qt::Unchecked);

  // Every childless node: the three customers, and the empty group C, whose
  // name has no blank and so adds a bare ";" (dropped when sending).
  Numbers()->clear();
  // N16 imports every childless node in display order, whether ticked or not.
  Trigger("N16");
  EXPECT_EQ(Numbers()->toPlainText(), ";13800000001;13800000002;;13800000003");
  // ParseRecipients drops the empty item between the two semicolons, leaving 3 numbers.
  EXPECT_EQ(ParseRecipients(Numbers()->toPlainText().toStdString()).size(), 3u);
}

TEST_F(ComposeTest, ImportsAppendInOneStepAndAddsFollowEditsOfTheBox) {
  SeedCustomers();
  Numbers()->setPlainText(QStringLiteral("13800000009"));
  // Both numbers are new, so the return is 2 and each joins with ";".
  EXPECT_EQ(Page().AddNumbers({"13800000001", "13800000002"}), 2);
  EXPECT_EQ(Numbers()->toPlainText(), "13800000009;13800000001;13800000002");
  // The cursor is left at the end so further typing follows the imported numbers.
  EXPECT_EQ(Numbers()->textCursor().position(), Numbers()->toPlainText().size());
  // One import is one step to undo; the numbers it brought count as absent
  // again afterwards.
  Numbers()->undo();
  EXPECT_EQ(Numbers()->toPlainText(), "13800000009");
  DoubleClick(NodeWithText("13800000002 李四"));
  // After the undo 13800000002 is absent again, so the double-click adds it.
  EXPECT_EQ(Numbers()->toPlainText(), "13800000009;13800000002");
  // Typing at the end and in the middle is seen by the next add.
  Numbers()->moveCursor(QTextCursor::End);
  TypeText(Numbers(), QStringLiteral(";13800000003"));
  // The typed 13800000003 is found, so of the two only 13800000001 is added and the return is 1.
  EXPECT_EQ(Page().AddNumbers({"13800000003", "13800000001"}), 1);
  Numbers()->moveCursor(QTextCursor::Start);
  TypeText(Numbers(), QStringLiteral("13800000004;"));
  // Both are already present, one typed at the start and one added before, so nothing is added.
  EXPECT_EQ(Page().AddNumbers({"13800000004", "13800000001"}), 0);
  EXPECT_EQ(Numbers()->toPlainText(), "13800000004;13800000009;13800000002;13800000003;13800000001");
}

TEST_F(ComposeTest, TreeCommandsBeforeTheCustomersArriveWaitForThem) {
  SeedCustomers();
  // The page is shown but the event loop has not run yet: the tree holds
  // the groups only.
  page_ = std::make_unique<ComposePage>(*db_, ui::PickerLinks(*db_));
  page_->resize(808, 480);
  page_->show();
  ASSERT_TRUE(page_->IsTreeLoading());
  // The import runs while loading is pending, so the page finishes the load first and then
  // imports.
  Trigger("N16");
  EXPECT_FALSE(page_->IsTreeLoading());
  EXPECT_EQ(Numbers()->toPlainText(), ";13800000001;13800000002;;13800000003");
  QApplication::processEvents(); // the pending second step finds nothing left to do
  // Nine nodes: 所有客户, A, 张三, B, 张三, 李四, C, 未分组客户 and 王五, so the pending load step added no second
  // copy.
  EXPECT_EQ(AllNodes().size(), 9u);
}

// ---------------------------------------------------------------- send checks

struct CheckCase {
  // Label shown by SCOPED_TRACE when a case fails.
  const char* what;
  const char* balance;
  QString numbers, text;
  // Answers queued for the dialogs in the order they appear.
  std::vector<QMessageBox::StandardButton> answers;
  const char* title;
  QString expectedText; // empty: only the start is checked (see textStart)
  const char* textStart;
  const char* focus; // objectName, or "" for no change
};

// Each case must stop the send with its own box, put the focus on the box at fault, and leave the
// numbers as typed.
TEST_F(ComposeTest, SendButtonChecksShowTheirBoxAndMoveTheFocus) {
  const QString ok = QStringLiteral("13800000001;13800000002");
  const std::vector<CheckCase> cases = {
      {"no balance", "0", ok, "通知", {}, "提示", "您的账户余额不足，请充值!", "", "Memo_SJHM"},
      {"unreadable balance", "abc", ok, "通知", {}, "提示", "您的账户余额不足，请充值!", "", "Memo_SJHM"},
      {"empty numbers", "100", " \n ", "通知", {}, "提示", "您没有填写手机号码，请重新填写", "", "Memo_SJHM"},
      {"no valid number",
       "100",
       ";12345;0138000000011",
       "通知",
       {},
       "提示",
       "您填写的手机号码有误，请重新填写",
       "",
       "Memo_SJHM"},
      {"only a separator",
       "100",
       ";",
       "通知",
       {},
       "提示",
       "您填写的手机号码有误，请重新填写",
       "",
       "Memo_SJHM"},
      {"empty text", "100", ok, "", {}, "提示", "您没有填写短信内容，请重新填写", "", "Memo_DXNR"},
      {"xml characters",
       "100",
       ok,
       "a<b",
       {},
       "提示信息...",
       "包含\"<,>,&\"等特殊字符，请使用\"{,},#等符号代替\"",
       "",
       "Memo_DXNR"},
      {"not in GBK",
       "100",
       ok,
       QStringLiteral("好的😀"),
       {},
       "提示信息...",
       "",
       "短信内容包含无法发送的字符",
       "Memo_DXNR"},
      {"too long",
       "100",
       ok,
       QString(501, QChar(u'字')),
       {},
       "警告",
       "您填写的短信内容长度超过允许长度，请重新输入",
       "",
       "Memo_DXNR"},
      {"split declined",
       "100",
       ok,
       QString(71, QChar(u'字')),
       {QMessageBox::Cancel},
       "警告",
       "",
       "信息内容长度已经大于70个汉字",
       "Memo_DXNR"},
      {"send declined",
       "100",
       ok,
       "通知",
       {QMessageBox::Cancel},
       "提示",
       "本次发送短信条数:=1,用户数量:=2\n\n您真的要发送此条短信？",
       "",
       ""},
      {"short balance",
       "3",
       ok,
       QString(71, QChar(u'字')),
       {},
       "提示",
       "您的账户余额不足，请充值! 当前你的短信余额为：3条，此次短信发送需扣费4条。",
       "",
       "Memo_SJHM"},
  };
  auto* numbers = Numbers();
  auto* text = Text();
  auto* other = Find<QPushButton>("RzToolButton1");
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Clearing keeps LastBox from reporting a box left over from an earlier case.
    dialogs.Clear();
    Balance = std::string(c.balance);
    numbers->setPlainText(c.numbers);
    text->setPlainText(c.text);
    // Focus starts on a third button, so a check that moves it can be seen and one that does not
    // leaves it there.
    other->setFocus();
    for (auto a : c.answers)
      dialogs.QueueAnswer(a);
    Click("RzToolButton2");
    auto box = dialogs.LastBox();
    EXPECT_EQ(box.title, QString::fromUtf8(c.title));
    if (!c.expectedText.isEmpty())
      EXPECT_EQ(box.text, c.expectedText);
    else
      EXPECT_TRUE(box.text.startsWith(QString::fromUtf8(c.textStart))) << box.text.toStdString();
    // An empty focus name means the focus must stay on that third button.
    QWidget* expectedFocus = *c.focus ? Page().findChild<QWidget*>(c.focus) : other;
    EXPECT_EQ(Page().focusWidget(), expectedFocus)
        << (Page().focusWidget() ? Page().focusWidget()->objectName().toStdString() : std::string("none"));
    EXPECT_EQ(numbers->toPlainText(), c.numbers); // nothing sent, nothing emptied
  }
  // No case may have written a row, declined or not.
  EXPECT_EQ(Count(*db_, "DXZX"), 0);
  EXPECT_EQ(Count(*db_, "FSZT"), 0);
}

// ---------------------------------------------------------------- whole sends

class ComposeSendTest : public ComposeTest {
protected:
  void SetUp() override {
    ComposeTest::SetUp();
    test::SimAccount account;
    account.balance = 1000;
    account.separator = ",";
    sim_.CreateAccount(account);
    sim_.PointSettingsAt();
    TSendAuthUserRsp rsp = LoginAndApply(account.user, account.password, false);
    // The status text is printed if the login fails, so the cause shows in the report.
    ASSERT_EQ(rsp.StatusCode, "0") << rsp.StatusText;
  }
  // Seeds one inbox message and returns its guid for BeginReply.
  std::string InsertInboxRow() { return test::SeedInboxMessage(*db_, "13800000009", "在吗"); }

  test::GatewaySim sim_;
};

TEST_F(ComposeSendTest, ImmediateSendRecordsEmptiesTheNumbersAndKeepsTheText) {
  const std::string inbox = InsertInboxRow();
  Page().BeginReply(QString::fromStdString(inbox), QStringLiteral("13800000009"), QStringLiteral("在吗"));
  // The full-width "；" and newlines both separate numbers; 12345 is dropped, leaving 3 recipients.
  Numbers()->setPlainText(QStringLiteral("13800000001；13800000002\n12345\n13800000003"));
  Text()->setPlainText(QStringLiteral("会议改到\n下午三点"));
  Click("RzToolButton2");

  auto boxes = dialogs.Boxes();
  // Only the send confirmation appears: no box after a successful immediate send.
  ASSERT_EQ(boxes.size(), 1u); // the confirmation only
  EXPECT_EQ(boxes[0].text, "本次发送短信条数:=1,用户数量:=3\n\n您真的要发送此条短信？");
  auto sent = sim_.Sent()["messages"];
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["numbers"].size(), 3u);
  // Newlines are sent as "\r\n", while the box keeps its plain "\n".
  EXPECT_EQ(sent[0]["content"], "会议改到\r\n下午三点");
  // The request's identify field carries the same guid the page reports as its last message.
  EXPECT_EQ(sent[0]["identify"], Page().LastMessageGuid().toStdString());
  EXPECT_EQ(Page().LastRecipients(), (QStringList{"13800000001", "13800000002", "13800000003"}));
  EXPECT_EQ(Page().LastMessageText(), "会议改到\r\n下午三点");

  EXPECT_EQ(Count(*db_, "FSZT", "XXLX=0 AND CGBZ=0"), 3);
  // One message row with FSSL=3, and one FSZT row per recipient.
  EXPECT_EQ(Count(*db_, "DXZX", "FSBZ=0 AND XXLX=0 AND FSSL=3"), 1);
  // The answered inbox row is marked with HFBZ=1 and given an HFSJ.
  EXPECT_EQ(Count(*db_, "JSDX", "HFBZ=1 AND HFSJ IS NOT NULL"), 1);
  EXPECT_FALSE(Page().IsReplyPending());
  EXPECT_TRUE(Numbers()->toPlainText().isEmpty());
  EXPECT_EQ(Text()->toPlainText(), "会议改到\n下午三点");
  // One part to three numbers costs 3 from the 1000 set at login: 1000 - 3 = 997.
  EXPECT_EQ(Balance.Get(), "997");
}

TEST_F(ComposeSendTest, TimedSendWritesItsPendingRowAndDropsTheReply) {
  const std::string inbox = InsertInboxRow();
  Page().BeginReply(QString::fromStdString(inbox), QStringLiteral("13800000009"), QStringLiteral("在吗"));
  Find<QCheckBox>("CheckBox_DS")->click();
  Find<QDateEdit>("DateTimePicker_DSRQ")->setDate(QDate(2031, 5, 6));
  Find<QTimeEdit>("DateTimePicker_DSSJ")->setTime(QTime(8, 30, 15));
  Numbers()->setPlainText(QStringLiteral("13800000001;13800000002"));
  Text()->setPlainText(QStringLiteral("周五下午放假"));
  Click("RzToolButton2");

  auto boxes = dialogs.Boxes();
  // Three boxes: the send confirmation, the time confirmation and the notice that the message was
  // submitted.
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[1].title, "警告");
  // The chosen moment is shown as 年/月/日 with two-digit fields.
  EXPECT_EQ(boxes[1].text, "这条信息真的要设定在下面时间：\n\n2031年05月06日 08:30:15    发送？");
  EXPECT_EQ(boxes[2].title, "提示信息...");
  EXPECT_EQ(boxes[2].text, "这条定时短信已经提交到服务器，\n\n服务器将于指定时间完成短信发送任务！");

  auto rows = test::SearchMessages(*db_);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].FSBZ, 1);
  EXPECT_EQ(rows[0].XXLX, 1);
  EXPECT_EQ(rows[0].FSSL, 2);
  // FSSJ holds the chosen moment in "yyyy-MM-dd HH:mm:ss" form.
  EXPECT_EQ(rows[0].FSSJ, "2031-05-06 08:30:15");
  EXPECT_EQ(rows[0].FSJG, Page().LastMessageGuid().toStdString());
  EXPECT_EQ(Count(*db_, "FSZT", "XXLX=1"), 2);
  auto timed = sim_.Timed()["timed"];
  ASSERT_EQ(timed.size(), 1u);
  // The inbox row is not marked as answered, yet the pending reply is dropped.
  EXPECT_EQ(Count(*db_, "JSDX", "HFBZ=1"), 0);
  EXPECT_FALSE(Page().IsReplyPending());
  EXPECT_TRUE(Numbers()->toPlainText().isEmpty());
  EXPECT_EQ(Text()->toPlainText(), "周五下午放假");
}

TEST_F(ComposeSendTest, DecliningTheTimeKeepsTheNumbersAndSendsNothing) {
  Find<QCheckBox>("CheckBox_DS")->click();
  Numbers()->setPlainText(QStringLiteral("13800000001"));
  Text()->setPlainText(QStringLiteral("周五下午放假"));
  // Ok answers the send confirmation and No the time confirmation, so the send stops at the second
  // box.
  dialogs.QueueAnswer(QMessageBox::Ok);
  dialogs.QueueAnswer(QMessageBox::No);
  Click("RzToolButton2");
  EXPECT_EQ(Numbers()->toPlainText(), "13800000001");
  // The only request the simulator saw is the login from SetUp.
  EXPECT_EQ(sim_.Requests()["requests"].size(), 1u); // the login only
  EXPECT_EQ(Count(*db_, "DXZX"), 0);
}

TEST_F(ComposeSendTest, FailedRecordShowsItsBoxAndKeepsThePendingReply) {
  const std::string inbox = InsertInboxRow();
  Page().BeginReply(QString::fromStdString(inbox), QStringLiteral("13800000009"), QStringLiteral("在吗"));
  // The message's row is written before the first request; its completion fails.
  db_->Execute(
      "CREATE TRIGGER FAIL_COMPLETION BEFORE UPDATE ON DXZX BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  Numbers()->setPlainText(QStringLiteral("13800000001"));
  Text()->setPlainText(QStringLiteral("通知"));
  Click("RzToolButton2");

  auto box = dialogs.LastBox();
  EXPECT_EQ(box.title, "错误...");
  EXPECT_EQ(box.icon, ui::BoxIcon::Critical);
  EXPECT_TRUE(box.text.startsWith("发生错误：请检查您是否可以正常连接互联网?\n\n错误对象：DatabaseError"))
      << box.text.toStdString();
  // The message did reach the simulator before the completion failed.
  EXPECT_EQ(sim_.Sent()["messages"].size(), 1u); // the message went out
  EXPECT_EQ(Count(*db_, "FSZT"), 1);
  // The reply stays pending because its row was never marked.
  EXPECT_TRUE(Page().IsReplyPending()); // not recorded: the next send answers the row
  EXPECT_EQ(Count(*db_, "JSDX", "HFBZ=1"), 0);
  // The numbers are emptied although the record failed.
  EXPECT_TRUE(Numbers()->toPlainText().isEmpty());

  // A timed send whose row cannot be written says so in its own words.
  dialogs.Clear();
  // The trigger is still in place, so the timed send's own save runs into it.
  Find<QCheckBox>("CheckBox_DS")->click();
  Numbers()->setPlainText(QStringLiteral("13800000001"));
  Click("RzToolButton2");
  box = dialogs.LastBox();
  EXPECT_EQ(box.title, "提示信息...");
  EXPECT_TRUE(box.text.startsWith("保存数据失败：")) << box.text.toStdString();
  // The timed send drops the pending reply even though its save failed.
  EXPECT_FALSE(Page().IsReplyPending());
}

TEST_F(ComposeSendTest, RefusedRequestsAreReportedNotPassedOffAsSubmitted) {
  // The stand-in allows one number per request; the client believes 100.
  test::SimAccount account;
  // Each request may carry one number here, while the client sends both numbers in one request.
  account.maxUserCount = 1;
  sim_.CreateAccount(account);
  // The first pass sends at once; the second ticks the timed box, which stays ticked from then on.
  for (bool timed : {false, true}) {
    SCOPED_TRACE(timed ? "timed" : "immediate");
    dialogs.Clear();
    if (timed) Find<QCheckBox>("CheckBox_DS")->click();
    Numbers()->setPlainText(QStringLiteral("13800000001;13800000002"));
    Text()->setPlainText(QStringLiteral("通知"));
    Click("RzToolButton2");
    auto boxes = dialogs.Boxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().title, "提示信息...");
    EXPECT_EQ(boxes.back().icon, ui::BoxIcon::Warning);
    EXPECT_TRUE(boxes.back().text.startsWith(timed ? "本次有2个号码的定时短信未能提交到服务器："
                                                   : "本次有2个号码的短信发送失败："))
        << boxes.back().text.toStdString();
    for (const auto& b : boxes)
      EXPECT_FALSE(b.text.startsWith("这条定时短信已经提交到服务器"));
    // Each refused number gets its own status row with CGBZ=2 under the matching XXLX.
    EXPECT_EQ(Count(*db_, "FSZT", "CGBZ=2 AND XXLX=" + std::to_string(timed ? 1 : 0)), 2);
    EXPECT_TRUE(Numbers()->toPlainText().isEmpty()); // recorded per number, as any completed send
  }
}

TEST_F(ComposeSendTest, WindowKeepsRunningWhileTheBarFollowsTheBatches) {
  // 250 numbers in batches of 100, each request held back by the stand-in.
  QStringList numbers;
  // Numbers 13800000000 to 13800000249; at 100 per request they go out as 100, 100 and 50.
  for (int i = 0; i < 250; ++i)
    numbers << QString::number(13800000000LL + i);
  Numbers()->setPlainText(numbers.join('\n'));
  Text()->setPlainText(QStringLiteral("通知"));
  // Each request is held back by the simulator, so the send lasts long enough for the timer to
  // tick.
  sim_.Inject("delay", 3, 300);

  int ticks = 0, total = 0, complete = 0;
  QTimer probe;
  probe.setInterval(20);
  // Every 20 ms the probe counts a tick and reads the progress window if one exists.
  QObject::connect(&probe, &QTimer::timeout, [&] {
    ++ticks;
    // The window is found only while it exists under the page.
    if (auto* progress = Page().findChild<ui::SendProgressWindow*>()) {
      total = progress->TotalParts();
      // The highest count seen is kept, since later ticks may come after the window has closed.
      complete = std::max(complete, progress->PartsComplete());
    }
  });
  probe.start();
  // The click returns only when the send has finished, so every tick counted happened during it.
  Click("RzToolButton2");
  probe.stop();

  // More than 10 ticks shows the event loop kept running while the requests were held.
  EXPECT_GT(ticks, 10); // the user-interface thread ran its timers throughout
  EXPECT_EQ(total, 3);
  EXPECT_GE(complete, 2);
  EXPECT_EQ(sim_.Sent()["messages"].size(), 3u);
  EXPECT_EQ(Count(*db_, "FSZT"), 250);
  EXPECT_TRUE(Numbers()->toPlainText().isEmpty());
}

} // namespace
} // namespace smevo
