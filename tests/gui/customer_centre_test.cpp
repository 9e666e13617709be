// The address book offscreen: the customer centre's tree, list, count line,
// menus and range selection; groups through CustomerGroupDialog; deleting and sending
// customers; the editor CustomerEditor and the search CustomerSearchDialog as the
// operator reaches them; the picker CustomerPicker from the compose page.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <algorithm>
#include <memory>
#include <optional>

#include "app/globals.h"
#include "app/utils.h"
#include "gui_fixture.h"
#include "store/customers.h"
#include "store/dictionary.h"
#include "store/groups.h"
#include "store/schema.h"
#include "store_fixture.h"
#include "ui/common/list_model.h"
#include "ui/compose/compose_page.h"
#include "ui/customers/customer_centre_page.h"
#include "ui/customers/customer_picker.h"
#include "ui/main/main_window.h"
#include "ui/main/pages.h"

namespace smevo {
namespace {

using test::Child;
using test::Count;
using test::SeedCustomer;
using test::SeedGroup;
using test::TypeText;
using ui::ScriptedDialogs;

// Builds a mouse event at a point in the target's own coordinates and delivers it with sendEvent,
// so the widget has handled it before the call returns. The held-buttons set holds the button only
// on a press; on a release it is empty, as a real release reports no button still down.
void Mouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButton button,
           Qt::KeyboardModifiers mods) {
  const QPointF global = target->mapToGlobal(QPointF(at));
  const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
  QMouseEvent event(type, QPointF(at), global, button, held, mods);
  QApplication::sendEvent(target, &event);
}

// A press and then a release at the same point, both with the same modifiers, so shift-click range
// marking and right-click handling see a whole click. With no extra arguments it is a plain left
// click.
void Click(QWidget* target, QPoint at, Qt::MouseButton button = Qt::LeftButton,
           Qt::KeyboardModifiers mods = Qt::NoModifier) {
  Mouse(target, QEvent::MouseButtonPress, at, button, mods);
  Mouse(target, QEvent::MouseButtonRelease, at, button, mods);
}

// Walks every item at every depth in the iterator's pre-order and returns the first whose column-0
// text matches exactly, or null. When two nodes share a name, the one met first wins.
QTreeWidgetItem* FindNode(QTreeWidget* tree, const QString& text) {
  for (QTreeWidgetItemIterator it(tree); *it; ++it)
    if ((*it)->text(0) == text) return *it;
  return nullptr;
}

// Groups A > B and C; ann, amy in A; bob in B; cat ungrouped; a customer
// whose number is not a mobile number (in C).
class CustomerCentreTest : public test::GuiTest {
protected:
  // Order matters: the store is opened and the globals are set before seeding, and the seeding
  // comes before the page is built, so the page's list holds all five customers from the start.
  void SetUp() override {
    db = OpenStore();
    TitleSortAscending = false;
    // The separator ";" is what later joins the numbers handed to the compose page, as in
    // ";13800000001;13900000003".
    UserSeparator = std::string(";");
    a = SeedGroup(*db, "A");
    // B is made with A as its parent, giving the A > B nesting that the tree, the sub-group checks
    // and the partial-tick case rely on.
    b = SeedGroup(*db, "B", a);
    c = SeedGroup(*db, "C");
    ann = SeedCustomer(*db, "ann", "13800000001", {a});
    amy = SeedCustomer(*db, "amy", "13800000002", {a});
    bob = SeedCustomer(*db, "bob", "13900000003", {b});
    cat = SeedCustomer(*db, "cat", "13700000004");
    // Seven digits, so this number fails the mobile-number check that sending and the editor
    // apply.
    odd = SeedCustomer(*db, "odd", "1234567", {c});
    // The compose link only records the numbers it is given, so a test can tell "nothing sent"
    // (nullopt) from the last string sent.
    page = std::make_unique<ui::CustomerCentrePage>(
        *db, ui::PageLinks{.composeNumbers = [this](const QString& n) { handedOver = n; }});
    // A fixed size and a shown window give rows and tree items real on-screen rects for clicks,
    // and make isVisible checks on menus and actions meaningful.
    page->resize(1000, 700);
    page->show();
  }

  QTreeWidget* Tree() { return page->Tree(); }
  QTableView* Grid() { return page->Grid(); }
  ui::ListModel* Model() { return page->Model(); }
  // Tests poll this label with WaitUntil rather than reading it once.
  QString CountLine() { return Child<QLabel>(page.get(), "Label_TJ")->text(); }
  // ASSERT_NE in a void helper returns only from the helper, so the calling test goes on even when
  // the node is not found.
  void Select(const QString& node) {
    QTreeWidgetItem* item = FindNode(Tree(), node);
    ASSERT_NE(item, nullptr) << node.toStdString();
    Tree()->setCurrentItem(item);
  }
  // Reads the stored name column of every row and sorts, so comparisons do not depend on the
  // list's display order.
  std::vector<std::string> ListedNames() {
    std::vector<std::string> names;
    for (int r = 0; r < Model()->rowCount(); ++r)
      names.push_back(Model()->Stored(r, "KHXM"));
    std::sort(names.begin(), names.end());
    return names;
  }
  // Returns -1 for a name not listed; Mark and MakeCurrent would then build the invalid index
  // index(-1, 0).
  int RowOf(const char* name) {
    for (int r = 0; r < Model()->rowCount(); ++r)
      if (Model()->Stored(r, "KHXM") == name) return r;
    return -1;
  }
  // The centre of the row's first cell, in viewport coordinates, which is what Click on
  // Grid()->viewport() expects.
  QPoint RowPoint(int row) { return Grid()->visualRect(Model()->index(row, 0)).center(); }
  // Adds whole rows to the existing selection without clearing it or moving the current index, so
  // successive calls accumulate marks.
  void Mark(std::initializer_list<const char*> names) {
    for (const char* n : names)
      Grid()->selectionModel()->select(Model()->index(RowOf(n), 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  // NoUpdate moves the current index without touching the selection, so the current row and the
  // marked rows can differ, as the delete and send cases need.
  void MakeCurrent(const char* name) {
    Grid()->selectionModel()->setCurrentIndex(Model()->index(RowOf(name), 0), QItemSelectionModel::NoUpdate);
  }
  QAction* Action(const char* name) { return Child<QAction>(page.get(), name); }
  // The group dialog's script: types the name and presses OK.
  void QueueGroupName(const QString& name) {
    // Queued before the page call that opens the dialog; the script then runs inside that dialog
    // while it is open.
    dialogs.QueueModal([name](QDialog& d) {
      TypeText(Child<QLineEdit>(&d, "Edit_LBMC"), name);
      Child<QPushButton>(&d, "Button_OK")->click();
    });
  }

  std::unique_ptr<Database> db;
  // Store codes returned by the seeding, used to check rows and links in the store; 0 until SetUp
  // runs.
  std::int64_t a = 0, b = 0, c = 0, ann = 0, amy = 0, bob = 0, cat = 0, odd = 0;
  std::unique_ptr<ui::CustomerCentrePage> page;
  // Empty until the compose link is called; afterwards holds the last numbers string handed over.
  std::optional<QString> handedOver;
};

TEST_F(CustomerCentreTest, TheTreeSelectsWhatTheListShows) {
  EXPECT_EQ(page->objectName(), "CustomerCentrePage");
  EXPECT_EQ(Child<QLabel>(page.get(), "Label_Title")->text(), "客户中心——客户资料管理");
  // Only two top-level nodes exist; the groups sit below them, which is why nodes are found with
  // FindNode's full walk.
  ASSERT_EQ(Tree()->topLevelItemCount(), 2);
  EXPECT_EQ(Tree()->topLevelItem(0)->text(0), "所有客户");
  EXPECT_EQ(Tree()->topLevelItem(1)->text(0), "未分组客户");
  EXPECT_EQ(ListedNames(), (std::vector<std::string>{"amy", "ann", "bob", "cat", "odd"}));
  // The count line reads as position/total: the first of five customers here.
  EXPECT_TRUE(test::WaitUntil([&] { return CountLine() == "第 1 个客户/共 5 个客户"; }))
      << CountLine().toStdString();
  const QStringList titles = {"客户姓名", "手机号码", "公司名称", "行业名称", "最后修改日期"};
  for (int i = 0; i < titles.size(); ++i)
    EXPECT_EQ(Model()->headerData(i, Qt::Horizontal).toString(), titles[i]);

  struct Case {
    const char* node;
    std::vector<std::string> names;
  };
  // The cases run in sequence, each Select replacing the list; the last one, 所有客户, brings all five
  // back.
  for (const Case& k : std::vector<Case>{{"A", {"amy", "ann"}}, // not B's bob
                                         {"B", {"bob"}},
                                         {"未分组客户", {"cat"}},
                                         {"所有客户", {"amy", "ann", "bob", "cat", "odd"}}}) {
    Select(QString::fromUtf8(k.node));
    EXPECT_EQ(ListedNames(), k.names) << k.node;
  }
  Select("B");
  MakeCurrent("bob");
  // With B's single customer current the line gives position 1 of 1.
  EXPECT_TRUE(test::WaitUntil([&] { return CountLine() == "第 1 个客户/共 1 个客户"; }));
  // D exists in the store with no customers; AddGroupNode hangs a node for it under the first
  // top-level node so Select can find it.
  const std::int64_t empty = InsertCustomerGroup(*db, "D", 0);
  (void)empty;
  ui::AddGroupNode(Tree(), Tree()->topLevelItem(0), "D", empty);
  Select("D");
  // An empty list switches the count line to a total-only form.
  EXPECT_TRUE(test::WaitUntil([&] { return CountLine() == "客户总数：0 个"; }));
}

// For each node, a right click makes it current and a context-menu event opens the tree menu.
// Group adding (XZZM) is enabled on a real group and on 所有客户 but not on 未分组客户; group deleting
// (SCZM) is enabled only on a real group; N1 stays enabled on all three nodes.
TEST_F(CustomerCentreTest, MenusFollowTheNodeAndTheSelection) {
  struct Case {
    const char* node;
    bool add, remove;
  };
  for (const Case& k :
       std::vector<Case>{{"A", true, true}, {"所有客户", true, false}, {"未分组客户", false, false}}) {
    QTreeWidgetItem* item = FindNode(Tree(), QString::fromUtf8(k.node));
    const QPoint at = Tree()->visualItemRect(item).center();
    Click(Tree()->viewport(), at, Qt::RightButton); // a right click selects
    EXPECT_EQ(Tree()->currentItem(), item) << k.node;
    // Sent by hand so the page's menu handler runs at once with the node chosen by the right click
    // already current.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, Tree()->viewport()->mapToGlobal(at));
    QApplication::sendEvent(Tree()->viewport(), &menu);
    EXPECT_TRUE(page->TreeMenu()->isVisible());
    EXPECT_EQ(Action("MenuItem_XZZM")->isEnabled(), k.add) << k.node;
    EXPECT_EQ(Action("MenuItem_SCZM")->isEnabled(), k.remove) << k.node;
    EXPECT_TRUE(Action("N1")->isEnabled());
    // Hidden after each case so the next isVisible check sees a freshly opened menu.
    page->TreeMenu()->hide();
  }
  QStringList texts;
  // Separators are written as "-" so the menu's full layout can be compared as one list.
  for (QAction* action : page->TreeMenu()->actions())
    texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
  EXPECT_EQ(texts,
            QStringList({"新增组名", "修改组名", "删除组名", "-", "新增客户", "-", "全部展开", "全部合并"}));
  texts.clear();
  for (QAction* action : page->ListMenu()->actions())
    texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
  EXPECT_EQ(texts, QStringList({"新增客户", "修改客户", "删除客户", "-", "发送短信"}));

  // One mark is cleared; with two, "修改客户" is hidden.
  Select("所有客户");
  // UpdateListMenu is called by hand so the marks are read again before checking. Mark does not
  // clear, so the second call leaves ann and bob marked.
  Mark({"ann"});
  page->UpdateListMenu();
  EXPECT_TRUE(page->SelectedRows().empty());
  EXPECT_TRUE(Action("MenuItem_XGKH")->isVisible());
  Mark({"ann", "bob"});
  page->UpdateListMenu();
  EXPECT_EQ(page->SelectedRows().size(), 2u);
  EXPECT_FALSE(Action("MenuItem_XGKH")->isVisible());
  EXPECT_FALSE(Action("MenuItem_XGKH")->isEnabled());
}

TEST_F(CustomerCentreTest, ShiftClickMarksTheRangeAndRightClickClearsTheMarks) {
  // Row 4 must exist for the right click below.
  ASSERT_GE(Model()->rowCount(), 5);
  // Row 1 becomes the anchor; the shift-click on row 3 then marks 1, 2 and 3 while the current row
  // stays 1.
  Click(Grid()->viewport(), RowPoint(1));
  Click(Grid()->viewport(), RowPoint(3), Qt::LeftButton, Qt::ShiftModifier);
  EXPECT_EQ(page->SelectedRows(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(page->CurrentRow(), 1); // the anchor row

  // The right click drops every mark and makes the clicked row current.
  Click(Grid()->viewport(), RowPoint(4), Qt::RightButton);
  EXPECT_TRUE(page->SelectedRows().empty());
  EXPECT_EQ(page->CurrentRow(), 4);
}

TEST_F(CustomerCentreTest, GroupsAreAddedRenamedAndDeletedWithTheirChecks) {
  // Adding: unique among siblings only.
  Select("所有客户");
  // Under 所有客户 a sibling named A already exists, so the duplicate message shows and the dialog
  // ends rejected.
  QueueGroupName("A");
  page->AddGroup();
  EXPECT_EQ(dialogs.LastBox().text, "已经存在这个分组名称，请重新填写！");
  EXPECT_EQ(dialogs.Modals().back().objectName, "CustomerGroupDialog");
  EXPECT_EQ(dialogs.Modals().back().result, QDialog::Rejected);
  Select("A");
  // The first OK with an empty name gives "分组名称不能为空。" (Boxes()[1], after the earlier duplicate
  // message) and the dialog stays open; the second OK with "  C  " succeeds, and the store then
  // holds "C" under A, so the name was trimmed.
  dialogs.QueueModal([](QDialog& d) {
    EXPECT_EQ(d.windowTitle(), "增加客户分组");
    EXPECT_EQ(Child<QLabel>(&d, "Label29")->text(), "上级分组：");
    EXPECT_EQ(Child<QLineEdit>(&d, "Edit_SJLB")->text(), "A");
    Child<QPushButton>(&d, "Button_OK")->click();
    TypeText(Child<QLineEdit>(&d, "Edit_LBMC"), "  C  "); // C exists, but not under A
    Child<QPushButton>(&d, "Button_OK")->click();
  });
  page->AddGroup();
  ASSERT_GE(dialogs.Boxes().size(), 3u);
  EXPECT_EQ(dialogs.Boxes()[1].text, "分组名称不能为空。");
  EXPECT_EQ(dialogs.LastBox().text, "新增分组成功!");
  // Looked up by name and parent, so the top-level C does not match.
  const auto newCode = CustomerGroupCode(*db, "C", a);
  ASSERT_TRUE(newCode);
  // The new node is A's second child, after B, and keeps its store code in kCodeRole as a string.
  QTreeWidgetItem* added = FindNode(Tree(), "A")->child(1);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->text(0), "C");
  EXPECT_EQ(added->data(0, ui::kCodeRole).toString().toLongLong(), *newCode);

  // Renaming: roots refused, the same name refused, a sibling's name refused.
  Select("所有客户");
  // A root node is refused with a message before any dialog opens.
  page->RenameGroup();
  EXPECT_EQ(dialogs.LastBox().text, "根类别不能被编辑");
  Select("B");
  // A name equal to the current one is refused with its own message.
  dialogs.QueueModal([](QDialog& d) {
    EXPECT_EQ(d.windowTitle(), "修改客户分组");
    EXPECT_EQ(Child<QLabel>(&d, "Label29")->text(), "当前名称：");
    TypeText(Child<QLineEdit>(&d, "Edit_LBMC"), "B");
    Child<QPushButton>(&d, "Button_OK")->click();
  });
  page->RenameGroup();
  EXPECT_EQ(dialogs.LastBox().text, "分组名称没有变化。");
  // Refused because the C added earlier is B's sibling under A.
  QueueGroupName("C"); // the new C under A
  page->RenameGroup();
  EXPECT_EQ(dialogs.LastBox().text, "已经存在这个分组名称，请重新填写！");
  // The renamed node stays current, the store's name changes, and bob is still linked to code b,
  // so renaming keeps the group's code.
  QueueGroupName("B2");
  page->RenameGroup();
  EXPECT_EQ(dialogs.LastBox().text, "修改分组成功!");
  EXPECT_EQ(FindNode(Tree(), "B2"), Tree()->currentItem());
  EXPECT_EQ(FindCustomerGroup(*db, b)->LBMC, "B2");
  EXPECT_EQ(GroupsOfCustomer(*db, bob), std::vector<std::int64_t>{b});

  // Deleting, in the order of the checks.
  Select("所有客户");
  // Checks run in order: root, then sub-groups, then customers. A is refused for its sub-group B2
  // before its own customers matter; B2 is refused for bob.
  page->DeleteGroup();
  EXPECT_EQ(dialogs.LastBox().text, "根类别不能被删除");
  Select("A");
  page->DeleteGroup();
  EXPECT_EQ(dialogs.LastBox().text, "你选择的类别还有子类别，不能被删除");
  Select("B2");
  page->DeleteGroup();
  EXPECT_EQ(dialogs.LastBox().text, "你选择的类别还存在客户资料，不能被删除");
  // After a search that finds nothing the list shown is empty: the check passes.
  dialogs.QueueModal([](QDialog& d) {
    Child<QCheckBox>(&d, "CheckBox_YHXM")->click();
    TypeText(Child<QLineEdit>(&d, "Edit_YHXM"), "nobody");
    Child<QPushButton>(&d, "Button_ChaXun")->click();
  });
  page->FindCustomers();
  EXPECT_EQ(Model()->rowCount(), 0);
  // The first confirmation is answered Cancel and the group stays; the second call deletes both
  // the store row and its tree node.
  dialogs.QueueAnswer(QMessageBox::Cancel);
  page->DeleteGroup();
  EXPECT_EQ(dialogs.LastBox().text, "您真的要删除这条类别？");
  EXPECT_TRUE(FindCustomerGroup(*db, b));
  page->DeleteGroup(); // OK
  EXPECT_FALSE(FindCustomerGroup(*db, b));
  EXPECT_EQ(FindNode(Tree(), "B2"), nullptr);
}

// Marks win over the current row: ann, bob and cat go although amy is current. Group links drop
// with them: of the four links (ann, amy to A, bob to B, odd to C) two remain, amy's and odd's.
TEST_F(CustomerCentreTest, DeletingTakesTheMarkedRowsOrTheCurrentOne) {
  Mark({"ann", "bob", "cat"});
  MakeCurrent("amy");
  // Cancel on the confirmation keeps all five; the next call deletes.
  dialogs.QueueAnswer(QMessageBox::Cancel);
  page->DeleteSelectedCustomers();
  EXPECT_EQ(dialogs.LastBox().text, "您真的要删除所选客户吗？");
  EXPECT_EQ(Count(*db, "KHGL"), 5);
  page->DeleteSelectedCustomers();
  EXPECT_EQ(Count(*db, "KHGL"), 2);
  EXPECT_EQ(Count(*db, "KHLB"), 2); // amy's and odd's
  EXPECT_EQ(ListedNames(), (std::vector<std::string>{"amy", "odd"}));

  // No marks are left, so the current row odd is deleted, and its link to C with it.
  MakeCurrent("odd");
  page->DeleteSelectedCustomers();
  EXPECT_EQ(ListedNames(), std::vector<std::string>{"amy"});
  EXPECT_EQ(Count(*db, "KHLB", "KHDM=" + std::to_string(odd)), 0);
}

TEST_F(CustomerCentreTest, SendHandsTheNumbersToTheComposePage) {
  // Any marked row with an invalid number stops the whole send: odd's seven digits block ann's
  // valid one too, and nothing is handed over.
  Mark({"ann", "odd"});
  page->SendToMarkedCustomers();
  EXPECT_EQ(dialogs.LastBox().text, "手机号码非法，不能发送短信");
  EXPECT_EQ(dialogs.LastBox().title, "警告");
  EXPECT_FALSE(handedOver);

  // With no marks the current row's number is sent alone, without a separator.
  Grid()->selectionModel()->clearSelection();
  MakeCurrent("bob");
  page->SendToMarkedCustomers();
  EXPECT_EQ(handedOver, "13900000003");

  // With two marks each number is preceded by ";", in row order, so the string starts with the
  // separator.
  Mark({"ann", "bob"});
  page->SendToMarkedCustomers();
  const int annRow = RowOf("ann"), bobRow = RowOf("bob");
  EXPECT_EQ(handedOver, annRow < bobRow ? ";13800000001;13900000003" : ";13900000003;13800000001");
  EXPECT_EQ(page->SelectedRows().size(), 2u); // the marks stay

  // A right click leaves the row under the mouse alone.
  Click(Grid()->viewport(), RowPoint(RowOf("cat")), Qt::RightButton);
  page->UpdateListMenu();
  page->SendToMarkedCustomers();
  EXPECT_EQ(handedOver, "13700000004");
}

// The page in the main window: its toolbar button hosts it, and "发送短信"
// fills the compose page's number box and brings that page up.
TEST_F(CustomerCentreTest, TheMainWindowHostsTheCentreAndItsHandOver) {
  // The fixture's page is dropped so only the main window's centre page is alive; RegisterPages
  // sets up the pages the window builds.
  page.reset();
  ui::RegisterPages();
  {
    ui::MainWindow client;
    // The start callback only opens a store and returns true, so the window starts without a login
    // dialog.
    ASSERT_TRUE(client.Start([](ui::MainWindow& window) {
      window.Connection() = OpenStore();
      return true;
    }));
    auto* button = Child<QToolButton>(&client, "Button_YHGL");
    EXPECT_TRUE(button->isEnabled());
    // The toolbar button builds the centre page and makes it the current page.
    button->click();
    auto* centre = client.PageAs<ui::CustomerCentrePage>(ui::PageId::Customers);
    ASSERT_NE(centre, nullptr);
    EXPECT_EQ(client.CurrentPage(), centre);
    int bobRow = -1;
    for (int r = 0; r < centre->Model()->rowCount(); ++r)
      if (centre->Model()->Stored(r, "KHXM") == "bob") bobRow = r;
    ASSERT_GE(bobRow, 0);
    centre->Grid()->setCurrentIndex(centre->Model()->index(bobRow, 0));
    // bob's number goes through the page's compose link, which here fills the compose page's
    // number box and makes that page current.
    centre->SendToMarkedCustomers();
    auto* compose = client.PageAs<ui::ComposePage>(ui::PageId::Compose);
    ASSERT_NE(compose, nullptr);
    EXPECT_EQ(client.CurrentPage(), compose);
    EXPECT_EQ(Child<QPlainTextEdit>(compose, "Memo_SJHM")->toPlainText(), "13900000003");
  }
  // Every page id is registered again with an empty entry so later tests start without these
  // pages.
  for (int i = 0; i < ui::kPageCount; ++i)
    ui::RegisterPage(static_cast<ui::PageId>(i), {});
}

// ---------------------------------------------------------------- the editor

TEST_F(CustomerCentreTest, TheEditorChecksItsFieldsAndSavesNewCustomersWithGroups) {
  // Each case opens a fresh editor: a name of spaces only, ten digits, eleven characters with a
  // letter, and ann's existing number. Every refusal uses the title "提示信息..." and the store keeps
  // five customers.
  struct Refusal {
    const char* name;
    const char* number;
    const char* text;
  };
  const std::vector<Refusal> refusals = {{"   ", "13600000009", "客户姓名不能为空"},
                                         {"fay", "1360000000", "手机号码非法，请重新输入"},
                                         {"fay", "1360000000a", "手机号码非法，请重新输入"},
                                         {"fay", "13800000001", "已经存在这个手机号码，请重新输入"}};
  for (const Refusal& r : refusals) {
    // r is captured by reference; the script runs inside NewCustomer, while r is still alive.
    dialogs.QueueModal([&r](QDialog& d) {
      TypeText(Child<QLineEdit>(&d, "Edit_KHXM"), QString::fromUtf8(r.name));
      TypeText(Child<QLineEdit>(&d, "Edit_SJHM"), QString::fromUtf8(r.number));
      Child<QPushButton>(&d, "Button_Save")->click();
    });
    page->NewCustomer();
    EXPECT_EQ(dialogs.LastBox().text, QString::fromUtf8(r.text)) << r.name << " " << r.number;
    EXPECT_EQ(dialogs.LastBox().title, "提示信息...");
  }
  EXPECT_EQ(Count(*db, "KHGL"), 5);

  // The editor opens with import enabled and the industry box on "0=其他". The name " fay " is
  // stored as "fay", index 3 is stored as HYLX 3, and ticking A ticks B too, giving links to a and
  // b. The second save updates: the count goes from 5 to 6 only.
  dialogs.QueueModal([](QDialog& d) {
    EXPECT_EQ(d.windowTitle(), "客户详细资料");
    EXPECT_TRUE(Child<QPushButton>(&d, "Button_Import")->isEnabled());
    EXPECT_EQ(Child<QComboBox>(&d, "ComboBox_HYMC")->currentText(), "0=其他");
    TypeText(Child<QLineEdit>(&d, "Edit_KHXM"), " fay ");
    TypeText(Child<QLineEdit>(&d, "Edit_SJHM"), "13600000009");
    Child<QComboBox>(&d, "ComboBox_HYMC")->setCurrentIndex(3);
    auto* tree = Child<QTreeWidget>(&d, "CheckTree_KH");
    FindNode(tree, "A")->setCheckState(0, Qt::Checked); // ticks B too
    Child<QPushButton>(&d, "Button_Save")->click();
    // A second save updates the customer just made.
    Child<QLineEdit>(&d, "Edit_DZYJ")->setText("Acme");
    Child<QPushButton>(&d, "Button_Save")->click();
  });
  page->NewCustomer();
  EXPECT_EQ(dialogs.LastBox().text, "保存客户资料成功!");
  EXPECT_EQ(Count(*db, "KHGL"), 6);
  const auto fay = CustomerCodeByMobile(*db, "13600000009");
  ASSERT_TRUE(fay);
  const auto row = FindCustomer(*db, *fay);
  EXPECT_EQ(row->KHXM, "fay");
  EXPECT_EQ(row->DZYJ, "Acme");
  EXPECT_EQ(row->HYLX, 3);
  // With the birthday box unticked the stored birthday is "1900-01-01".
  EXPECT_EQ(row->CSRQ, "1900-01-01");
  std::vector<std::int64_t> groups = GroupsOfCustomer(*db, *fay);
  std::sort(groups.begin(), groups.end());
  EXPECT_EQ(groups, (std::vector<std::int64_t>{a, b}));
  // After the save, the new customer's row is the page's current one.
  EXPECT_EQ(page->CurrentKey(), std::to_string(*fay));
}

TEST_F(CustomerCentreTest, TheEditorImportsRecordsWithItsIndustryBirthdayAndGroups) {
  const std::string file = home.Dir() + "k.txt";
  // Of the five lines, the first gives name, number, DZYJ and SFZH split by commas, and the tab
  // line gives hal. The other three are refused: "1350000001" has ten digits, and on the "ann
  // again" and "gus twice" lines the report names "again" and "twice" as the numbers read.
  SaveTextToFile(file, "gus,13500000010,Acme,12345\r\nbad 1350000001\r\nann again;13800000001\r\n"
                       "hal\t13500000011\r\ngus twice 13500000010\r\n");
  dialogs.QueueModal([&](QDialog& d) {
    TypeText(Child<QLineEdit>(&d, "Edit_KHXM"), "shown");
    Child<QComboBox>(&d, "ComboBox_HYMC")->setCurrentIndex(3);
    Child<QCheckBox>(&d, "CheckBox_CSRQ")->setChecked(true);
    Child<QDateEdit>(&d, "DateTimePicker_CSRQ")->setDate(QDate(1990, 5, 6));
    FindNode(Child<QTreeWidget>(&d, "CheckTree_KH"), "C")->setCheckState(0, Qt::Checked);
    // The import dialog, opened from the editor: a text file of records.
    dialogs.QueueModal([&](QDialog& imp) {
      Child<QLineEdit>(&imp, "Edit_WB_Path")->setText(QString::fromStdString(file));
      Child<QPushButton>(&imp, "Button_ok")->click();
    });
    Child<QPushButton>(&d, "Button_Import")->click();
    // What was added and skipped, the invalid numbers named.
    EXPECT_EQ(dialogs.LastBox().text.toStdString(),
              "共 5 条记录：新增 2 个客户，跳过 3 条（手机号码不合法 3 条，号码已存在 0 条，无法保存 0 条）\n"
              "不合法的手机号码：1350000001、again、twice");
    // The editor's fields stay as typed.
    EXPECT_EQ(Child<QLineEdit>(&d, "Edit_KHXM")->text(), "shown");
  });
  page->NewCustomer();
  ASSERT_EQ(dialogs.Modals().size(), 2u);
  EXPECT_EQ(dialogs.Modals()[1].title, "从外部文件中导入客户手机号");
  // Imported customers take the editor's industry (3), birthday (1990-05-06) and ticked group C,
  // not its typed name.
  EXPECT_EQ(Count(*db, "KHGL"), 7); // gus and hal added
  const auto gus = FindCustomer(*db, *CustomerCodeByMobile(*db, "13500000010"));
  EXPECT_EQ(gus->KHXM, "gus");
  EXPECT_EQ(gus->DZYJ, "Acme");
  EXPECT_EQ(gus->SFZH, "12345");
  EXPECT_EQ(gus->HYLX, 3);
  EXPECT_EQ(gus->CSRQ, "1990-05-06");
  EXPECT_EQ(GroupsOfCustomer(*db, gus->KHDM), std::vector<std::int64_t>{c});
  // ann's record is left as it was.
  EXPECT_EQ(FindCustomer(*db, ann)->KHXM, "ann");
  EXPECT_TRUE(CustomerCodeByMobile(*db, "13500000011"));
}

TEST_F(CustomerCentreTest, WithoutIndustriesTheEditorCannotSave) {
  // With every industry entry deleted the combo is empty, and saving fails with a critical box
  // beginning with "FormatError"; the store still has five customers.
  for (const DictionaryRow& row : DictionaryEntries(*db, kDictIndustry))
    DeleteDictionaryEntry(*db, kDictIndustry, row.ZDDM);
  dialogs.QueueModal([](QDialog& d) {
    EXPECT_EQ(Child<QComboBox>(&d, "ComboBox_HYMC")->count(), 0);
    TypeText(Child<QLineEdit>(&d, "Edit_KHXM"), "fay");
    TypeText(Child<QLineEdit>(&d, "Edit_SJHM"), "13600000009");
    Child<QPushButton>(&d, "Button_Save")->click();
  });
  page->NewCustomer();
  EXPECT_TRUE(dialogs.LastBox().text.startsWith("保存客户资料失败：FormatError"))
      << dialogs.LastBox().text.toStdString();
  EXPECT_EQ(dialogs.LastBox().icon, ui::BoxIcon::Critical);
  EXPECT_EQ(Count(*db, "KHGL"), 5);
}

TEST_F(CustomerCentreTest, TheEditorModifiesStepsAndKeepsTheRowCurrent) {
  // A customer linked to A but not to its sub-group B loads with A partly
  // ticked; saving drops that link.
  MakeCurrent("ann");
  // ann is linked to A but not to B, so A loads not fully ticked; saving writes the tree's ticks,
  // leaving her with no groups.
  const int annRow = page->CurrentRow();
  dialogs.QueueModal([&](QDialog& d) {
    EXPECT_EQ(Child<QLineEdit>(&d, "Edit_KHXM")->text(), "ann");
    EXPECT_FALSE(Child<QCheckBox>(&d, "CheckBox_CSRQ")->isChecked());
    auto* tree = Child<QTreeWidget>(&d, "CheckTree_KH");
    EXPECT_NE(FindNode(tree, "A")->checkState(0), Qt::Checked);
    Child<QLineEdit>(&d, "Edit_KHXM")->setText("ann2");
    Child<QCheckBox>(&d, "CheckBox_CSRQ")->setChecked(true);
    Child<QDateEdit>(&d, "DateTimePicker_CSRQ")->setDate(QDate(1990, 5, 6));
    Child<QPushButton>(&d, "Button_Save")->click(); // same number: no duplicate check
  });
  page->ModifyCustomer();
  EXPECT_EQ(dialogs.LastBox().text, "保存客户资料成功!");
  EXPECT_EQ(FindCustomer(*db, ann)->KHXM, "ann2");
  EXPECT_EQ(FindCustomer(*db, ann)->CSRQ, "1990-05-06");
  EXPECT_TRUE(GroupsOfCustomer(*db, ann).empty());
  EXPECT_EQ(page->CurrentKey(), std::to_string(ann)); // moved to the top, still current
  (void)annRow;

  // Previous at the first row stays; next loads the second row's customer.
  Grid()->setCurrentIndex(Model()->index(0, 0));
  // Read before the editor opens: Prior on the first row stays there, Next loads the second row,
  // and when the editor closes the page is back on row 0.
  const std::string first = Model()->Stored(0, "KHXM"), second = Model()->Stored(1, "KHXM");
  dialogs.QueueModal([&](QDialog& d) {
    Child<QPushButton>(&d, "Button_Prior")->click();
    EXPECT_EQ(Child<QLineEdit>(&d, "Edit_KHXM")->text().toStdString(), first);
    Child<QPushButton>(&d, "Button_Next")->click();
    EXPECT_EQ(Child<QLineEdit>(&d, "Edit_KHXM")->text().toStdString(), second);
  });
  page->ModifyCustomer();
  EXPECT_EQ(page->CurrentRow(), 0); // the row the editor was opened on
  // On the last row Next stays put; setting bob's number there is refused because another customer
  // owns it.
  const int last = Model()->rowCount() - 1;
  Grid()->setCurrentIndex(Model()->index(last, 0));
  const std::string lastName = Model()->Stored(last, "KHXM");
  dialogs.QueueModal([&](QDialog& d) {
    Child<QPushButton>(&d, "Button_Next")->click();
    EXPECT_EQ(Child<QLineEdit>(&d, "Edit_KHXM")->text().toStdString(), lastName);
    // Another customer's number is refused.
    Child<QLineEdit>(&d, "Edit_SJHM")->setText("13900000003");
    Child<QPushButton>(&d, "Button_Save")->click();
  });
  page->ModifyCustomer();
  EXPECT_EQ(dialogs.LastBox().text, "已经存在这个手机号码，请重新输入");
}

// ---------------------------------------------------------------- the search

TEST_F(CustomerCentreTest, TheSearchCombinesItsFilters) {
  // Every filter control stays disabled until its box is ticked, and the number edit takes at most
  // 11 characters. Number "138", group A and industry "0=其他" together leave amy and ann, and the
  // tree's current node does not change.
  dialogs.QueueModal([](QDialog& d) {
    EXPECT_EQ(d.windowTitle(), "查找客户资料");
    for (const char* name : {"Edit_SJH", "Edit_YHXM", "ComboBox_HYMC", "CheckTree_KH"})
      EXPECT_FALSE(Child<QWidget>(&d, name)->isEnabled()) << name;
    Child<QCheckBox>(&d, "CheckBox_SJH")->click();
    EXPECT_TRUE(Child<QLineEdit>(&d, "Edit_SJH")->isEnabled());
    EXPECT_EQ(Child<QLineEdit>(&d, "Edit_SJH")->maxLength(), 11);
    TypeText(Child<QLineEdit>(&d, "Edit_SJH"), "138");
    Child<QCheckBox>(&d, "CheckBox_KHLB")->click();
    FindNode(Child<QTreeWidget>(&d, "CheckTree_KH"), "A")->setCheckState(0, Qt::Checked);
    Child<QCheckBox>(&d, "CheckBox_HYMC")->click();
    EXPECT_EQ(Child<QComboBox>(&d, "ComboBox_HYMC")->currentText(), "0=其他");
    Child<QPushButton>(&d, "Button_ChaXun")->click();
  });
  Select("C");
  page->FindCustomers();
  EXPECT_EQ(ListedNames(), (std::vector<std::string>{"amy", "ann"}));
  EXPECT_EQ(Tree()->currentItem()->text(0), "C"); // the tree selection stays

  // A quote or wildcard typed is matched as itself.
  SeedCustomer(*db, "O'Neil 100%", "13500000005");
  dialogs.QueueModal([](QDialog& d) {
    Child<QCheckBox>(&d, "CheckBox_YHXM")->click();
    TypeText(Child<QLineEdit>(&d, "Edit_YHXM"), "'Neil 100%");
    Child<QPushButton>(&d, "Button_ChaXun")->click();
  });
  page->FindCustomers();
  EXPECT_EQ(ListedNames(), std::vector<std::string>{"O'Neil 100%"});
  // Leaving by "退出(&X)" keeps the list.
  dialogs.QueueModal([](QDialog& d) { Child<QPushButton>(&d, "Button_Exit")->click(); });
  page->FindCustomers();
  EXPECT_EQ(ListedNames(), std::vector<std::string>{"O'Neil 100%"});
}

// ---------------------------------------------------------------- the picker

TEST_F(CustomerCentreTest, ThePickerHandsItsChoiceToTheComposePage) {
  // Built with PickerLinks so the import button opens the picker; the number box already holds
  // bob's number.
  ui::ComposePage compose(*db, ui::PickerLinks(*db));
  compose.show();
  auto* numbers = Child<QPlainTextEdit>(&compose, "Memo_SJHM");
  numbers->setPlainText("13900000003");
  // Adding all before any query shows "当前查询到的手机号码为空"; exporting with nothing chosen shows
  // "当前选择的手机号码为空". The query "13" finds four (not odd), from 13900000003 down to 13700000004. Row
  // 3, cat, is added first, then the rest: cat, bob, amy, ann; item 2 (amy) is removed. Exporting
  // appends cat and ann after bob, whose number was already present.
  dialogs.QueueModal([](QDialog& d) {
    EXPECT_EQ(d.windowTitle(), "导入客户");
    auto* found = Child<QTableView>(&d, "ListBox_DQCX"); // rows through its model, fetched as it scrolls
    auto* chosen = Child<QListWidget>(&d, "ListBox_DQXZ");
    EXPECT_EQ(Child<QLabel>(&d, "Label_DQXZ")->text(), "客户数：0 人");
    Child<QPushButton>(&d, "Button_DRQB")->click();
    Child<QPushButton>(&d, "Button_ExportAll")->click(); // nothing chosen: stays open
    EXPECT_TRUE(d.isVisible());

    Child<QCheckBox>(&d, "CheckBox_SJH")->click();
    TypeText(Child<QLineEdit>(&d, "Edit_SJH"), "13");
    Child<QPushButton>(&d, "Button_ChaXun")->click();
    Child<QPushButton>(&d, "Button_ChaXun")->click(); // twice: the second query's rows only
    ASSERT_EQ(found->model()->rowCount(), 4);
    EXPECT_EQ(found->model()->index(0, 0).data().toString(), "13900000003 bob"); // by descending number
    EXPECT_EQ(Child<QLabel>(&d, "Label_DQCX")->text(), "当前客户数：4人");
    found->selectionModel()->select(found->model()->index(3, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    Child<QPushButton>(&d, "Button_DRXD")->click();
    Child<QPushButton>(&d, "Button_DRQB")->click();
    Child<QPushButton>(&d, "Button_DRQB")->click(); // nothing more the second time
    ASSERT_EQ(chosen->count(), 4);
    EXPECT_EQ(chosen->item(0)->text(), "13700000004 cat"); // in the order added
    EXPECT_EQ(Child<QLabel>(&d, "Label_DQXZ")->text(), "当前客户数：4人");
    Child<QPushButton>(&d, "Button_QXXD")->click(); // none highlighted: asks, removes nothing
    EXPECT_EQ(chosen->count(), 4);
    chosen->item(2)->setSelected(true); // amy
    Child<QPushButton>(&d, "Button_QXXD")->click();
    EXPECT_EQ(chosen->count(), 3);
    Child<QPushButton>(&d, "Button_ExportAll")->click();
  });
  Child<QPushButton>(&compose, "Button_ImportCustomers")->click();
  ASSERT_FALSE(dialogs.Modals().empty());
  EXPECT_EQ(dialogs.Modals().back().objectName, "CustomerPicker");
  EXPECT_EQ(dialogs.Modals().back().result, QDialog::Accepted);
  const auto boxes = dialogs.Boxes();
  ASSERT_GE(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].text, "当前查询到的手机号码为空");
  EXPECT_EQ(boxes[1].text, "当前选择的手机号码为空");
  EXPECT_EQ(boxes[2].text, "您真的要取消选定？");
  // bob's number was in the box already: the substring rule keeps it once.
  EXPECT_EQ(numbers->toPlainText(), "13900000003;13700000004;13800000001");
}

// 600 extra customers in one transaction make 605, more than one read of the picker's list holds.
TEST_F(CustomerCentreTest, ThePickerReadsAScreenfulAndChoosesEveryCustomerOfItsQuery) {
  {
    Database::Transaction tx(*db);
    CustomerWriter writer(*db);
    CustomerRow row;
    for (int i = 0; i < 600; ++i) {
      row.KHXM = "批量" + std::to_string(i);
      row.SJHM = std::to_string(13600000000LL + i);
      writer.Insert(row);
    }
    tx.Commit();
  }
  const std::int64_t total = Count(*db, "KHGL");
  ui::CustomerPicker picker(nullptr, *db);
  picker.show();
  auto* found = Child<QTableView>(&picker, "ListBox_DQCX");
  Child<QPushButton>(&picker, "Button_ChaXun")->click();
  // Not every customer is read: the count comes from the store.
  EXPECT_LT(found->model()->rowCount(), total);
  // The count label shows the store's total, not the rows read so far.
  EXPECT_EQ(Child<QLabel>(&picker, "Label_DQCX")->text(), QStringLiteral("当前客户数：%1人").arg(total));
  EXPECT_FALSE(found->currentIndex().isValid()); // nothing chosen until the operator does

  // Adding all reaches every customer of the query: by descending number bob is first, 13600000599
  // is fifth after the four 137–139 numbers, and odd's seven-digit number is last. No message box
  // appears.
  Child<QPushButton>(&picker, "Button_DRQB")->click();
  const QStringList chosen = picker.Chosen();
  ASSERT_EQ(chosen.size(), total);
  EXPECT_EQ(chosen.front(), "13900000003 bob"); // the list's order, to its end
  EXPECT_EQ(chosen[4], "13600000599 批量599");
  EXPECT_EQ(chosen.back(), "1234567 odd");
  EXPECT_EQ(Child<QLabel>(&picker, "Label_DQXZ")->text(), QStringLiteral("当前客户数：%1人").arg(total));
  EXPECT_TRUE(dialogs.Boxes().empty());
}

} // namespace
} // namespace smevo
