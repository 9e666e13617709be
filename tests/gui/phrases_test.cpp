// The phrase library as the operator reaches it: the library page's tree,
// menus and commands, the phrase editor stepping through the page's list,
// and the phrase picker opened by the compose page's "导入短语".
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <algorithm>

#include "app/datetime.h"
#include "app/globals.h"
#include "gui_fixture.h"
#include "sending/message_text.h"
#include "store/groups.h"
#include "store/phrases.h"
#include "store/schema.h"
#include "store_fixture.h"
#include "store_queries.h"
#include "ui/common/category_tree_widget.h"
#include "ui/compose/compose_page.h"
#include "ui/main/main_window.h"
#include "ui/main/pages.h"
#include "ui/phrases/phrase_library_page.h"

namespace smevo::test {
namespace {

using ui::ComposePage;
using ui::PhraseLibraryPage;

// Builds a string of n copies of s, empty when n is zero or negative; the editor test uses it for
// texts of an exact length, such as 71 copies of one Chinese character to go past the 70-character
// limit.
std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i)
    out += s;
  return out;
}

// 问候 > 节日 > 春节, and 通知; one phrase each, changed a minute apart (so
// the newest, "pd", comes first), and one whose group is gone.
class PhrasesTest : public GuiTest {
protected:
  // AccountLimits is global state that the pages read, so it is set before any page exists. The
  // group codes that InsertPhraseGroup returns build the tree 问候 > 节日 > 春节 and the second root 通知.
  void SetUp() override {
    db_ = OpenStore();
    AccountLimits = AccountLimitsT{500, 70, 100};
    a_ = InsertPhraseGroup(*db_, "问候", 0);
    b_ = InsertPhraseGroup(*db_, "节日", a_);
    c_ = InsertPhraseGroup(*db_, "春节", b_);
    d_ = InsertPhraseGroup(*db_, "通知", 0);
    int minute = 0;
    for (auto [group, text] : std::vector<std::pair<std::int64_t, std::string>>{
             {4242, "orphan"}, {a_, "pa"}, {b_, "pb"}, {c_, "pc"}, {d_, "pd"}}) {
      // minute is captured by value and then advanced, so each phrase gets its own clock: orphan
      // is stamped 09:00, pa 09:01, and so on up to pd at 09:04. That gives the newest-first list
      // order the tests expect.
      SetClock([m = minute++] { return FromLocal(2024, 5, 1, 9, m); });
      InsertPhrase(*db_, group, text);
    }
    // Clearing the clock after the inserts lets later writes made through the pages use the real
    // time. The new-phrase test relies on that time being later than every seeded stamp.
    SetClock({});
  }
  // Resets the clock unconditionally, so a clock set here or in a test never reaches the next
  // test.
  void TearDown() override { SetClock({}); }

  // The page is built on first use and kept for the rest of the test, so the library's composeText
  // link and the test's own checks reach the same compose page.
  ComposePage& Compose() {
    if (!compose_) {
      compose_ = std::make_unique<ComposePage>(*db_, ui::PickerLinks(*db_));
      compose_->resize(808, 480);
      compose_->show();
      QApplication::processEvents();
    }
    return *compose_;
  }

  // The page is also built on first use. Its composeText link goes through Compose(), so
  // triggering 发送短信 creates the compose page if nothing has touched it yet, and then replaces its
  // text.
  PhraseLibraryPage& Page() {
    if (!page_) {
      page_ = std::make_unique<PhraseLibraryPage>(
          *db_, ui::PageLinks{.composeText = [this](const QString& t) { Compose().SetMessageText(t); }});
      page_->resize(1000, 600);
      page_->show();
      QApplication::processEvents();
    }
    return *page_;
  }
  // These accessors look up the page's widgets on every call, so they always see the page that
  // Page() built.
  QTreeWidget* Tree() { return Child<QTreeWidget>(&Page(), "TreeView_LM"); }
  QTableView* Grid() { return Child<QTableView>(&Page(), "DBGrid_KH"); }
  QString CountLine() { return Child<QLabel>(&Page(), "Label_TJ")->text(); }
  // When the action is missing, ASSERT_NE leaves only this helper, not the calling test: the
  // failure is recorded and the trigger is skipped.
  void Trigger(const char* action) {
    QAction* a = Page().findChild<QAction*>(action);
    ASSERT_NE(a, nullptr) << action;
    a->trigger();
  }
  // Walks every item of the tree, nested ones included, and makes the first one whose text matches
  // current. When two nodes share a name, the first in tree order wins.
  void Select(const QString& node) {
    for (QTreeWidgetItemIterator it(Tree()); *it; ++it)
      if ((*it)->text(0) == node) {
        Tree()->setCurrentItem(*it);
        return;
      }
    ADD_FAILURE() << "no node " << node.toStdString();
  }
  // The list's phrases, "text/group name", in list order.
  std::vector<std::string> Listed() {
    std::vector<std::string> out;
    // Column 1 holds the phrase text and column 0 the group name, so a phrase whose group is gone
    // comes out as "orphan/".
    QAbstractItemModel* m = Grid()->model();
    for (int r = 0; r < m->rowCount(); ++r)
      out.push_back(m->index(r, 1).data().toString().toStdString() + "/" +
                    m->index(r, 0).data().toString().toStdString());
    return out;
  }
  // Finds a phrase's GUID by exact text among the rows that SearchPhrases returns. A miss records
  // a failure and gives an empty GUID.
  std::string PhraseGuid(const std::string& text) {
    for (const PhraseRow& row : SearchPhrases(*db_))
      if (row.XXNR == text) return row.GUID;
    ADD_FAILURE() << "no phrase " << text;
    return {};
  }
  // Moves the grid's current index to column 0 of the given row; the count line and the editor
  // follow the current row.
  void SetCurrentRow(int row) { Grid()->setCurrentIndex(Grid()->model()->index(row, 0)); }

  std::unique_ptr<Database> db_;
  std::unique_ptr<ComposePage> compose_;
  std::unique_ptr<PhraseLibraryPage> page_;
  // The codes of 问候, 节日, 春节 and 通知, in that order, as SetUp inserted them.
  std::int64_t a_ = 0, b_ = 0, c_ = 0, d_ = 0;
};

TEST_F(PhrasesTest, TreeNodesChooseTheListAndTheCountLineFollows) {
  EXPECT_EQ(Page().windowTitle(), "短语库");
  EXPECT_EQ(Child<QLabel>(&Page(), "Label_Title")->text(), "系统设置——短语库");
  ASSERT_EQ(Tree()->topLevelItemCount(), 2);
  EXPECT_EQ(Tree()->topLevelItem(0)->text(0), "所有短语");
  EXPECT_EQ(Tree()->topLevelItem(1)->text(0), "未分组短语");
  QAbstractItemModel* m = Grid()->model();
  EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), "栏目名称");
  EXPECT_EQ(m->headerData(1, Qt::Horizontal).toString(), "信息内容");
  EXPECT_EQ(m->headerData(2, Qt::Horizontal).toString(), "最后修改日期");

  // The first list: the phrases whose group exists.
  EXPECT_EQ(Listed(), (std::vector<std::string>{"pd/通知", "pc/春节", "pb/节日", "pa/问候"}));
  // The count line is polled rather than read once. With the first row current and four phrases
  // listed, it reads 第 1 个短语/共 4 个短语.
  EXPECT_TRUE(WaitUntil([&] { return CountLine() == "第 1 个短语/共 4 个短语"; }))
      << CountLine().toStdString();

  Select("问候"); // its own and its direct sub-group's, not deeper
  EXPECT_EQ(Listed(), (std::vector<std::string>{"pb/节日", "pa/问候"}));
  Select("未分组短语");
  EXPECT_EQ(Listed(), (std::vector<std::string>{"orphan/"}));
  Select("所有短语"); // the outer join: the orphan too, with an empty name
  EXPECT_EQ(Listed(), (std::vector<std::string>{"pd/通知", "pc/春节", "pb/节日", "pa/问候", "orphan/"}));
  // Row 2 of the five is pb, so the line becomes 第 3 个短语/共 5 个短语: rows are counted from one, and
  // the total includes the orphan.
  SetCurrentRow(2);
  EXPECT_TRUE(WaitUntil([&] { return CountLine() == "第 3 个短语/共 5 个短语"; }))
      << CountLine().toStdString();

  Select("春节");
  EXPECT_EQ(Listed(), (std::vector<std::string>{"pc/春节"}));
  Select("通知");
  // The phrase is removed behind the page's back, and RefreshCursor runs the list's query again.
  // With no rows, the count line switches to its total-only form.
  DeletePhrase(*db_, PhraseGuid("pd"));
  Page().RefreshCursor({});
  EXPECT_TRUE(Listed().empty());
  EXPECT_TRUE(WaitUntil([&] { return CountLine() == "短语总数：0 个"; })) << CountLine().toStdString();
}

TEST_F(PhrasesTest, TreeMenuOffersWhatTheNodeAllows) {
  QMenu* menu = Child<QMenu>(&Page(), "PopupMenu1");
  std::vector<QString> texts;
  for (QAction* a : menu->actions())
    texts.push_back(a->isSeparator() ? QStringLiteral("-") : a->text());
  // Phrase groups are never renamed: no "修改组名".
  EXPECT_EQ(texts,
            (std::vector<QString>{"新增组名", "删除组名", "-", "新增短语", "-", "全部展开", "全部合并"}));
  // For each node, the case says whether 新增组名 and 删除组名 are enabled after the popup handler runs.
  // The root 所有短语 takes new groups but cannot be deleted, and 未分组短语 allows neither.
  struct Case {
    const char* node;
    bool add, remove;
  };
  for (const Case& k :
       {Case{"节日", true, true}, Case{"所有短语", true, false}, Case{"未分组短语", false, false}}) {
    SCOPED_TRACE(k.node);
    Select(QString::fromUtf8(k.node));
    // Calling the popup handler directly updates the two actions for the current node without
    // showing the menu.
    Page().PopupMenu1Popup();
    EXPECT_EQ(Page().findChild<QAction*>("MenuItem_XZZM")->isEnabled(), k.add);
    EXPECT_EQ(Page().findChild<QAction*>("MenuItem_SCZM")->isEnabled(), k.remove);
  }
  std::vector<QString> listTexts;
  for (QAction* a : Child<QMenu>(&Page(), "PopupMenu2")->actions())
    listTexts.push_back(a->isSeparator() ? QStringLiteral("-") : a->text());
  EXPECT_EQ(listTexts, (std::vector<QString>{"新增短语", "修改短语", "删除短语", "-", "发送短信"}));
  // Single selection matches the list commands, which act on the one current row.
  EXPECT_EQ(Grid()->selectionMode(), QAbstractItemView::SingleSelection);
}

TEST_F(PhrasesTest, GroupsAreAddedUnderTheSelectedNodeAndDeletedWhenEmpty) {
  Select("问候");
  // Queues the handler that fills in and confirms the 增加短语分组 dialog, then opens the dialog. The
  // parent field must show the node that was selected before the dialog opened.
  auto addGroup = [&](const QString& name) {
    dialogs.QueueModal([&, name](QDialog& d) {
      EXPECT_EQ(d.windowTitle(), "增加短语分组");
      EXPECT_EQ(Child<QLineEdit>(&d, "Edit_SJLB")->text(), "问候");
      TypeText(Child<QLineEdit>(&d, "Edit_LBMC"), name);
      Child<QPushButton>(&d, "Button_OK")->click();
    });
    Trigger("MenuItem_XZZM");
  };
  addGroup(QStringLiteral("节日")); // a sibling has the name: refused, the dialog stays open
  EXPECT_EQ(dialogs.LastBox().text, "已经存在这个短语分组名称，请重新填写！");
  // The refusal leaves the dialog unaccepted; the handler clicks OK only once, so the dialog ends
  // Rejected.
  EXPECT_EQ(dialogs.Modals().back().result, QDialog::Rejected);
  addGroup(QStringLiteral("春节")); // the same name as a group elsewhere: fine
  EXPECT_EQ(dialogs.LastBox().text, "新增短语分组成功!");
  // PhraseGroupCode looks a group up by name and parent code, here 春节 directly under 问候.
  EXPECT_EQ(PhraseGroupCode(*db_, "春节", a_).has_value(), true);
  // The new group is appended after 节日, so it is child 1, and 问候 stays the current node.
  QTreeWidgetItem* greet = Tree()->currentItem();
  ASSERT_EQ(greet->childCount(), 2);
  EXPECT_EQ(greet->child(1)->text(0), "春节");

  // Deleting: a group with phrases is refused; an empty one goes after the question.
  Select("通知");
  Trigger("MenuItem_SCZM");
  EXPECT_EQ(dialogs.LastBox().text, "你选择的类别还存在短语资料，不能被删除");
  Select("问候");
  Trigger("MenuItem_SCZM");
  EXPECT_EQ(dialogs.LastBox().text, "你选择的类别还有子类别，不能被删除");
  // The group added above has no phrases and no children, the only case that reaches the question.
  Tree()->setCurrentItem(greet->child(1));
  // Ok is queued before the trigger, so the question is answered as soon as it is shown.
  dialogs.QueueAnswer(QMessageBox::Ok);
  Trigger("MenuItem_SCZM");
  EXPECT_EQ(dialogs.LastBox().text, "您真的要删除这条短语类别？");
  EXPECT_FALSE(PhraseGroupCode(*db_, "春节", a_).has_value());
  // The tree item goes with the row, which leaves only 节日 under 问候.
  EXPECT_EQ(greet->childCount(), 1);
}

TEST_F(PhrasesTest, PhrasesAreFoundDeletedAndSentToTheComposePage) {
  // The text holds a single quote, which the Count check at the end has to double inside its SQL
  // literal.
  InsertPhrase(*db_, d_, "O'Brien 100%");
  InsertPhrase(*db_, 4242, "O'Brien 无组"); // the search lists grouped phrases only
  Select("春节");
  dialogs.QueueModal([&](QDialog& d) {
    EXPECT_EQ(d.windowTitle(), "查找短语");
    auto* field = Child<QLineEdit>(&d, "Edit_SJH");
    EXPECT_FALSE(field->isEnabled());
    EXPECT_EQ(field->maxLength(), 11);
    Child<QCheckBox>(&d, "CheckBox_SJH")->click();
    EXPECT_TRUE(field->isEnabled());
    TypeText(field, QStringLiteral(" O'Brien 100% "));
    Child<QPushButton>(&d, "Button_ChaXun")->click();
  });
  // Opens the search dialog; the queued handler runs the query from inside it. Afterwards the list
  // holds only the phrase under 通知, not the one whose group code has no group.
  Child<QPushButton>(&Page(), "Button_CZKH")->click();
  EXPECT_EQ(Listed(), (std::vector<std::string>{"O'Brien 100%/通知"}));
  EXPECT_EQ(Tree()->currentItem()->text(0), "春节"); // the tree selection stays

  // "发送短信" replaces the compose page's text; its counter follows.
  Compose().SetMessageText(QStringLiteral("旧的内容"));
  // With the single found row current, 发送短信 passes its text through the composeText link. The old
  // text is replaced, not extended.
  Trigger("MenuItem_FSDX");
  EXPECT_EQ(Child<QPlainTextEdit>(&Compose(), "Memo_DXNR")->toPlainText(), "O'Brien 100%");
  // The counter label must equal what CountMessage gives for the same text with a limit of 70.
  EXPECT_EQ(Child<QLabel>(&Compose(), "Label_DXNR")->text(),
            QString::fromStdString(CountMessage("O'Brien 100%", 70).label));

  // Answering Cancel to the question keeps the phrase. The Button_SCKH click that follows is
  // answered Ok and removes it.
  dialogs.QueueAnswer(QMessageBox::Cancel);
  Trigger("MenuItem6");
  EXPECT_EQ(dialogs.LastBox().text, "您真的要删除这条短语吗？");
  EXPECT_EQ(Listed().size(), 1u);
  dialogs.QueueAnswer(QMessageBox::Ok);
  Child<QPushButton>(&Page(), "Button_SCKH")->click();
  EXPECT_TRUE(Listed().empty());
  // The quote is doubled for the SQL literal in the count condition.
  EXPECT_EQ(Count(*db_, "DYK", "XXNR='O''Brien 100%'"), 0);
  // An empty list hands over an empty text.
  Trigger("MenuItem_FSDX");
  // With no current row the text handed over is empty, and it still replaces what the compose page
  // showed.
  EXPECT_EQ(Child<QPlainTextEdit>(&Compose(), "Memo_DXNR")->toPlainText(), "");
}

// The editor's state as the operator sees it: its text and the group chosen.
std::string Shown(QDialog& d) {
  // The first selected item is taken as the chosen group; with none selected, the group shows as
  // "-".
  auto* tree = Child<QTreeWidget>(&d, "TreeView_DY");
  const QList<QTreeWidgetItem*> chosen = tree->selectedItems();
  return Child<QPlainTextEdit>(&d, "Memo_DY")->toPlainText().toStdString() + "/" +
         (chosen.isEmpty() ? std::string("-") : chosen.first()->text(0).toStdString());
}

TEST_F(PhrasesTest, EditorStepsThroughTheLibrarysListAndSavesIntoTheRowShown) {
  // Moving to another node first makes selecting 所有短语 a real change of the current item, so its
  // five-row list is loaded.
  Select("未分组短语");
  Select("所有短语"); // pd, pc, pb, pa, orphan
  // Row 1 is pc; the editor opens on the library's current row.
  SetCurrentRow(1);
  dialogs.QueueModal([&](QDialog& d) {
    EXPECT_EQ(d.windowTitle(), "短语详细资料");
    EXPECT_EQ(Shown(d), "pc/春节");
    auto click = [&](const char* b) { Child<QPushButton>(&d, b)->click(); };
    click("Button_Prior");
    EXPECT_EQ(Shown(d), "pd/通知");
    click("Button_Prior"); // at the beginning: nothing more happens
    EXPECT_EQ(Shown(d), "pd/通知");
    // Four steps from pd reach the end of the list: pc, pb, pa, then orphan.
    for (int i = 0; i < 4; ++i)
      click("Button_Next");
    // The phrase whose group is gone: no group chosen, so it cannot be saved as it is.
    EXPECT_EQ(Shown(d), "orphan/-");
    // At the end, as at the beginning, the step is ignored.
    click("Button_Next");
    EXPECT_EQ(Shown(d), "orphan/-");
    click("Button_Save");
    EXPECT_EQ(dialogs.LastBox().text, "您没有选择栏目");
    EXPECT_EQ(dialogs.LastBox().title, "提示信息...");

    click("Button_Prior"); // pa: changed, then saved into that same row
    auto* memo = Child<QPlainTextEdit>(&d, "Memo_DY");
    // Saving drops the leading spaces and the trailing line break. The row is then found as "pa
    // 改过", still in group a_, and the row count stays at five.
    memo->setPlainText(QStringLiteral("  pa 改过\n"));
    click("Button_Save");
    EXPECT_EQ(dialogs.LastBox().text, "保存短语成功!");
    EXPECT_EQ(FindPhrase(*db_, PhraseGuid("pa 改过"))->LMDM, a_);
    EXPECT_EQ(Count(*db_, "DYK"), 5);

    // 新增: cleared, first group chosen; 71 characters refused, 70 stored once, then updated.
    click("Button_Add");
    EXPECT_EQ(Shown(d), "/问候");
    memo->setPlainText(QString::fromStdString(Repeat("短", 71)));
    click("Button_Save");
    EXPECT_EQ(dialogs.LastBox().text, "短语内容不能超过70个汉字，请重新输入");
    // After a refusal, the focus goes back to the text box.
    EXPECT_EQ(d.focusWidget(), memo);
    memo->setPlainText(QString::fromStdString(Repeat("短", 35) + "\n" + Repeat("短", 35)));
    click("Button_Save"); // a line break counts two: 72
    EXPECT_EQ(dialogs.LastBox().text, "短语内容不能超过70个汉字，请重新输入");
    // Spaces and a line break alone count as empty.
    memo->setPlainText(QStringLiteral(" \n "));
    click("Button_Save");
    EXPECT_EQ(dialogs.LastBox().text, "短语内容不能为空，请重新输入");
    // Exactly 70 characters pass and add the sixth row. After that the editor is in modify mode on
    // the new row.
    memo->setPlainText(QString::fromStdString(Repeat("短", 70)));
    click("Button_Save");
    EXPECT_EQ(dialogs.LastBox().text, "保存短语成功!");
    memo->setPlainText(QStringLiteral("第二次保存"));
    click("Button_Save"); // modify mode now: the same phrase again
    EXPECT_EQ(Count(*db_, "DYK"), 6);
    EXPECT_TRUE(FindPhrase(*db_, PhraseGuid("第二次保存")).has_value());
    // Closes the editor; the library then restores its own current row.
    click("Button_TC");
  });
  // Opens the editor on the list's current row, pc.
  Trigger("MenuItem_XGKH");
  ASSERT_EQ(dialogs.Modals().size(), 1u);
  // The row the editor was opened on is current again; the list shows the changes.
  EXPECT_EQ(Grid()->currentIndex().data().toString(), "春节");
  const auto listed = Listed();
  EXPECT_NE(std::find(listed.begin(), listed.end(), "第二次保存/问候"), listed.end());
}

TEST_F(PhrasesTest, NewPhrasesAreStoredInTheChosenGroup) {
  Select("通知");
  dialogs.QueueModal([&](QDialog& d) {
    // A new phrase starts on the first group, 问候, whatever node the library has selected.
    EXPECT_EQ(Shown(d), "/问候");
    auto* tree = Child<QTreeWidget>(&d, "TreeView_DY");
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
      if ((*it)->text(0) == "通知") {
        // The selection is cleared first so that only 通知 ends up selected, and so chosen.
        tree->clearSelection();
        tree->setCurrentItem(*it);
      }
    TypeText(Child<QPlainTextEdit>(&d, "Memo_DY"), QStringLiteral("新通知"));
    Child<QPushButton>(&d, "Button_Save")->click();
  });
  Child<QPushButton>(&Page(), "Button_XZKH")->click();
  EXPECT_EQ(FindPhrase(*db_, PhraseGuid("新通知"))->LMDM, d_);
  // Only 通知's phrases are listed. The new one comes first because it was stored on the real clock,
  // later than pd's seeded stamp.
  EXPECT_EQ(Listed(), (std::vector<std::string>{"新通知/通知", "pd/通知"}));
}

TEST_F(PhrasesTest, SavingAPhraseDeletedMeanwhileFailsAndStoresNothing) {
  ASSERT_EQ(Listed().front(), "pd/通知");
  dialogs.QueueModal([&](QDialog& d) {
    EXPECT_EQ(Shown(d), "pd/通知");
    DeletePhrase(*db_, PhraseGuid("pd")); // by another window or program
    Child<QPlainTextEdit>(&d, "Memo_DY")->setPlainText(QStringLiteral("pd 改过"));
    Child<QPushButton>(&d, "Button_Save")->click();
    // The save reports the failure in a Critical box and does not insert a new row.
    EXPECT_TRUE(dialogs.LastBox().text.startsWith(QStringLiteral("保存短语失败：")))
        << dialogs.LastBox().text.toStdString();
    EXPECT_EQ(dialogs.LastBox().icon, ui::BoxIcon::Critical);
  });
  Trigger("MenuItem_XGKH");
  // Four rows remain, the five seeded minus pd, and the edited text was stored nowhere.
  EXPECT_EQ(Count(*db_, "DYK"), 4);
  EXPECT_EQ(Count(*db_, "DYK", "XXNR='pd 改过'"), 0);
}

TEST_F(PhrasesTest, PickerNarrowsByTickedGroupsAndHandsBackTheChosenText) {
  // A phrase with a TAB inside, stored last and so the newest, checks that the picker hands back
  // the text unchanged.
  InsertPhrase(*db_, c_, "带\t制表符的短语");
  Compose().SetMessageText(QStringLiteral("原来的内容"));
  dialogs.QueueModal([&](QDialog& d) {
    EXPECT_EQ(d.windowTitle(), "导入短语");
    auto* list = Child<QTableView>(&d, "Listbox_DY");
    auto* count = Child<QLabel>(&d, "Label_SHU");
    auto* tree = Child<QTreeWidget>(&d, "CheckTree_KH");
    // The groups are there; no query has run yet.
    EXPECT_EQ(list->model()->rowCount(), 0);
    EXPECT_EQ(count->text(), "");
    EXPECT_FALSE(tree->isEnabled());
    EXPECT_EQ(tree->topLevelItemCount(), 2); // 问候, 通知: no roots

    Child<QPushButton>(&d, "Button_ChaXun")->click(); // no filter: every phrase, the orphan too
    EXPECT_EQ(count->text(), "短语数：6条");
    // Each row reads group name, TAB, phrase text. The orphan's empty group name leaves its row
    // starting with the TAB, and it comes last as the oldest phrase.
    EXPECT_EQ(list->model()->index(5, 0).data().toString(), "\torphan");

    Child<QCheckBox>(&d, "CheckBox_KHLB")->click();
    EXPECT_TRUE(tree->isEnabled());
    // Once the checkbox enables the tree, only the ticked groups narrow the query: 通知 alone gives
    // pd.
    tree->topLevelItem(1)->setCheckState(0, Qt::Checked); // 通知
    Child<QPushButton>(&d, "Button_ChaXun")->click();
    EXPECT_EQ(count->text(), "短语数：1条");
    EXPECT_EQ(list->model()->index(0, 0).data().toString(), QStringLiteral("通知\tpd"));
    // Ticking 节日 ticks its 春节 (and 问候, whose only sub-group it is).
    tree->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
    tree->topLevelItem(0)->child(0)->setCheckState(0, Qt::Checked);
    Child<QPushButton>(&d, "Button_ChaXun")->click();
    // Four rows are listed: pa, pb, pc and the TAB phrase, which comes first as the newest.
    EXPECT_EQ(count->text(), "短语数：4条");
    EXPECT_EQ(list->model()->index(0, 0).data().toString(), QStringLiteral("春节\t带\t制表符的短语"));

    Child<QPushButton>(&d, "Button_ExportAll")->click(); // nothing chosen: the dialog stays
    EXPECT_EQ(dialogs.LastBox().text, "没有选择短语");
    EXPECT_EQ(dialogs.LastBox().title, "警告");
    EXPECT_TRUE(d.isVisible());
    // With a row current, the export accepts the dialog.
    list->setCurrentIndex(list->model()->index(0, 0));
    Child<QPushButton>(&d, "Button_ExportAll")->click();
  });
  Child<QPushButton>(&Compose(), "Button_ImportPhrase")->click();
  // Exactly one modal ran, and it closed accepted.
  ASSERT_EQ(dialogs.Modals().size(), 1u);
  EXPECT_EQ(dialogs.Modals()[0].result, QDialog::Accepted);
  // The whole phrase replaces the text, the TAB inside it kept; the counter follows.
  EXPECT_EQ(Child<QPlainTextEdit>(&Compose(), "Memo_DXNR")->toPlainText(), "带\t制表符的短语");
  // The counter again matches CountMessage for the handed text with a limit of 70.
  EXPECT_EQ(Child<QLabel>(&Compose(), "Label_DXNR")->text(),
            QString::fromStdString(CountMessage("带\t制表符的短语", 70).label));
}

TEST_F(PhrasesTest, MainWindowHostsTheLibraryWhichHandsAPhraseToTheComposePage) {
  using ui::PageId;
  // Page factories are registered for this test only, so the main window builds real pages for
  // these two ids.
  ui::RegisterPage(PageId::Compose,
                   [](Database& db, const ui::PageLinks& links) { return new ComposePage(db, links); });
  ui::RegisterPage(PageId::Phrases,
                   [](Database& db, const ui::PageLinks& links) { return new PhraseLibraryPage(db, links); });
  // The destructor clears both registrations even when an ASSERT ends the test early, so later
  // tests find no factories.
  struct Unregister {
    ~Unregister() {
      ui::RegisterPage(PageId::Compose, {});
      ui::RegisterPage(PageId::Phrases, {});
    }
  } unregister;
  ui::MainWindow w;
  // The start callback sets LoginName and the window's connection, then reports success.
  ASSERT_TRUE(w.Start([](ui::MainWindow& client) {
    LoginName = std::string("demo");
    client.Connection() = OpenStore();
    return true;
  }));
  auto* button = Child<QToolButton>(&w, "Button_FSZT");
  ASSERT_TRUE(button->isEnabled());
  button->click();
  auto* library = w.PageAs<PhraseLibraryPage>(PageId::Phrases);
  ASSERT_NE(library, nullptr);
  EXPECT_EQ(w.CurrentPage(), library);
  auto* grid = Child<QTableView>(library, "DBGrid_KH");
  // The four grouped phrases appear, newest first.
  ASSERT_EQ(grid->model()->rowCount(), 4);
  grid->setCurrentIndex(grid->model()->index(1, 0)); // pc
  // 发送短信 on the hosted library switches the window to its compose page, which receives the text.
  library->findChild<QAction*>("MenuItem_FSDX")->trigger();
  auto* compose = w.PageAs<ComposePage>(PageId::Compose);
  ASSERT_NE(compose, nullptr);
  EXPECT_EQ(w.CurrentPage(), compose);
  EXPECT_EQ(Child<QPlainTextEdit>(compose, "Memo_DXNR")->toPlainText(), "pc");
  // The close button hides the page; the toolbar shows the same one again.
  button->click();
  // The toolbar has just shown the library again; its own close button now hides it.
  Child<QToolButton>(library, "RzBmpButton1")->click();
  EXPECT_FALSE(library->isVisible());
  // Reopening yields the same page object, and its grid has kept the current row.
  button->click();
  EXPECT_EQ(w.PageAs<PhraseLibraryPage>(PageId::Phrases), library);
  EXPECT_EQ(grid->currentIndex().row(), 1);
}

} // namespace
} // namespace smevo::test
