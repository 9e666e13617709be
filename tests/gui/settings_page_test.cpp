// The settings page offscreen: what its first show loads, the industry
// list's checks, each group's save, the bridge's start/stop switch, and the
// link.udl editor (drivers, trial connection, owner-only file).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>
#include <chrono>
#include <memory>

#include "app/globals.h"
#include "gui_fixture.h"
#include "services/bridge.h"
#include "services/worker.h"
#include "store/customers.h"
#include "store/database.h"
#include "store/dictionary.h"
#include "store/schema.h"
#include "store_fixture.h"
#include "ui/main/main_window.h"
#include "ui/main/pages.h"
#include "ui/settings/link_editor.h"
#include "ui/settings/settings_page.h"

namespace smevo {
namespace {

using test::Child;
using test::Count;
using ui::BoxIcon;
using ui::SettingsPage;

// Fixture for the settings page. The store is opened per test, and the page is built only on the
// first call to Page(), so a test can set globals, insert rows or make a bridge before the page's
// first show loads them. TearDown destroys the page first and then the bridge, so the page goes
// away while the bridge its link returns still exists.
class SettingsPageTest : public test::GuiTest {
protected:
  // Each test starts from a store freshly opened by OpenStore; the page and every dictionary check
  // in the test use this same connection.
  void SetUp() override { db_ = OpenStore(); }
  void TearDown() override {
    page_.reset();
    bridge_.reset();
  }

  // Builds the page on first use, then sizes it, shows it and processes events so that everything
  // the first show loads is already in the widgets before any check. Later calls return the same
  // page. The bridge link is a lambda that reads bridge_ at call time, so a bridge made or reset
  // after the page exists is the one the page sees.
  SettingsPage& Page() {
    if (!page_) {
      page_ = std::make_unique<SettingsPage>(*db_, ui::PageLinks{.bridge = [this] { return bridge_.get(); }});
      page_->resize(900, 600);
      page_->show();
      QApplication::processEvents();
    }
    return *page_;
  }
  // Looking up a child also creates and shows the page if it does not exist yet, so the first Find
  // in a test triggers the page's first load.
  template <class T> T* Find(const char* name) { return Child<T>(&Page(), name); }
  void Click(const char* button) { Find<QPushButton>(button)->click(); }
  // Replaces a number field's text as the operator would (select all, type).
  void TypeNumber(const char* field, const QString& text) {
    // The number is changed with key presses rather than setValue, so the spin box's own editing
    // rules apply to what was typed, e.g. "0" typed into a field whose minimum is 1.
    auto* spin = Find<QSpinBox>(field);
    spin->setFocus();
    spin->selectAll();
    test::PressKey(spin, Qt::Key_Delete);
    test::TypeText(spin, text);
  }
  QTableWidget* List() { return Find<QTableWidget>("ListView1"); }
  // The list's rows as "name=value".
  QStringList ListRows() {
    QStringList rows;
    for (int i = 0; i < List()->rowCount(); ++i)
      rows << List()->item(i, 0)->text() + u'=' + List()->item(i, 1)->text();
    return rows;
  }
  // The industry rows of the dictionary, read straight from the store and not through the page, as
  // "ZDMC=ZDDM".
  QStringList StoredIndustries() {
    QStringList rows;
    for (const DictionaryRow& row : DictionaryEntries(*db_, kDictIndustry))
      rows << QString::fromStdString(row.ZDMC) + u'=' + QString::number(row.ZDDM);
    return rows;
  }
  void SelectRow(int row) { List()->selectRow(row); }
  // Returns the first row whose value column shows value, or -1 when there is none; -1 is how a
  // removed row is detected.
  int RowOfValue(int value) {
    for (int i = 0; i < List()->rowCount(); ++i)
      if (List()->item(i, 1)->text() == QString::number(value)) return i;
    return -1;
  }
  // Checks the most recent message box: a fixed title, the text given as UTF-8, and the icon. The
  // text is printed when the icon differs.
  void ExpectBox(const char* text, BoxIcon icon) {
    auto box = dialogs.LastBox();
    EXPECT_EQ(box.title, "提示信息...");
    EXPECT_EQ(box.text, QString::fromUtf8(text));
    EXPECT_EQ(box.icon, icon) << box.text.toStdString();
  }
  // The settings file in the test home. The switch test compares it with "" to show that nothing
  // was written.
  std::string IniText() { return home.ReadFile("MESSENGER.INI"); }

  // Declared in this order, so the destructor would also drop the page first, then the bridge,
  // then the store the page was built on.
  std::unique_ptr<Database> db_;
  std::unique_ptr<PollingWorker> bridge_;
  std::unique_ptr<SettingsPage> page_;
};

TEST_F(SettingsPageTest, FirstShowLoadsEveryFieldAndLaterShowsKeepWhatWasTyped) {
  struct Case {
    bool on;
  };
  // Two passes, one with every option on and one with every option off. Resetting page_ makes each
  // pass build a new page, whose first show loads the globals set just below.
  for (Case c : {Case{true}, Case{false}}) {
    SCOPED_TRACE(c.on);
    page_.reset();
    Signature = std::string(c.on ? " 【张记】 " : "");
    TimedScanMinutes = c.on ? 7 : 1;
    AutoReceive = c.on ? 2 : 0; // anything but 0 ticks the box
    ReceivePollMinutes = c.on ? 4 : 3;
    AutoReply = c.on ? 1 : 0;
    AutoReplyText = std::string(c.on ? "谢谢" : "[信息已收到]");
    AutoBridge = c.on ? 1 : 0;
    BridgePollSeconds = c.on ? 9 : 3;
    BridgeSql = std::string(c.on ? "SELECT id,mobile,msgcontent FROM outbox" : "");
    BridgeReplyTable = std::string(c.on ? "inbox_copy" : "");
    // Only the flag is set here, and no bridge worker exists, so the button text and label below
    // follow BridgeStarted alone.
    BridgeStarted = c.on;

    EXPECT_EQ(Find<QLineEdit>("Edit_DXQM")->text(), QString::fromStdString(Signature.Get()));
    EXPECT_EQ(Find<QSpinBox>("SpinEdit_DSDX")->value(), TimedScanMinutes.load());
    EXPECT_EQ(Find<QCheckBox>("RzCheckBox_JS")->isChecked(), c.on);
    EXPECT_EQ(Find<QSpinBox>("RzSpinEdit1")->value(), ReceivePollMinutes.load());
    EXPECT_EQ(Find<QCheckBox>("RzCheckBox1")->isChecked(), c.on);
    EXPECT_EQ(Find<QLineEdit>("RzEdit3")->text(), QString::fromStdString(AutoReplyText.Get()));
    EXPECT_EQ(Find<QCheckBox>("RzCheckBox_DXZX")->isChecked(), c.on);
    EXPECT_EQ(Find<QSpinBox>("RzSpinEdit2")->value(), BridgePollSeconds.load());
    EXPECT_EQ(Find<QLineEdit>("RzEdit1")->text(), QString::fromStdString(BridgeSql.Get()));
    EXPECT_EQ(Find<QLineEdit>("RzEdit4")->text(), QString::fromStdString(BridgeReplyTable.Get()));
    EXPECT_EQ(Find<QPushButton>("Button_StartBridge")->text(), c.on ? "停止" : "启动");
    EXPECT_EQ(Find<QLabel>("Label_DXZX")->text(), c.on ? "运行中... ..." : "");
    // The list shows the stored industries in stored order; the store as opened already holds at
    // least ten of them.
    EXPECT_EQ(ListRows(), StoredIndustries());
    EXPECT_GE(List()->rowCount(), 10);
    // A load that succeeds raises no message box.
    EXPECT_TRUE(dialogs.Boxes().empty());
  }

  // What the page always shows.
  EXPECT_EQ(Page().windowTitle(), "参数设置");
  EXPECT_EQ(Find<QLabel>("Label_Title")->text(), "系统设置——参数设置");
  EXPECT_EQ(Find<QLineEdit>("RzEdit2")->text(), "FILE NAME=LINK.UDL");
  EXPECT_TRUE(Find<QLineEdit>("RzEdit2")->isReadOnly());
  EXPECT_EQ(List()->horizontalHeaderItem(0)->text(), "行业名称");
  EXPECT_EQ(List()->horizontalHeaderItem(1)->text(), "行业数值");
  EXPECT_EQ(List()->columnWidth(0), 200);
  EXPECT_EQ(List()->columnWidth(1), 68);
  EXPECT_EQ(List()->item(0, 1)->textAlignment(), Qt::AlignCenter);
  EXPECT_EQ(List()->selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_TRUE(List()->showGrid());
  // Minimum 1 for the two minute intervals, 0 for the bridge seconds and the industry value, and a
  // maximum of 10000 for all four.
  for (auto [name, minimum] :
       {std::pair{"SpinEdit_DSDX", 1}, {"RzSpinEdit1", 1}, {"RzSpinEdit2", 0}, {"SpinEdit_HYSZ", 0}}) {
    EXPECT_EQ(Find<QSpinBox>(name)->minimum(), minimum) << name;
    EXPECT_EQ(Find<QSpinBox>(name)->maximum(), 10000) << name;
  }
  // The group titles include their surrounding blanks, so they must match exactly.
  const QStringList groups = {" 短信签名 ", " 行业列表 ", " 定时短信间隔扫描时间 ", " 短信接收 ",
                              " 企业短信中心 "};
  QStringList shown;
  for (QGroupBox* g : Page().findChildren<QGroupBox*>())
    shown << g->title();
  for (const QString& g : groups)
    EXPECT_TRUE(shown.contains(g)) << g.toStdString();
  EXPECT_EQ(Find<QCheckBox>("RzCheckBox_JS")->text(), "是否自动接收，时间间隔：");
  EXPECT_EQ(Find<QCheckBox>("RzCheckBox1")->text(), "是否自动回复，回复内容：");
  EXPECT_EQ(Find<QCheckBox>("RzCheckBox_DXZX")->text(), "是否自动启动");
  EXPECT_EQ(Find<QPushButton>("Button_EditLink")->text(), "编译");
  EXPECT_EQ(Find<QLabel>("Label10")->text().split(u'\n').size(), 5);
  EXPECT_TRUE(Find<QLabel>("Label10")->text().startsWith(
      QStringLiteral("企业短信中心是提供给客户一个数据库的开放接口:\n[1]发送短信:")));

  // Later shows keep what the operator typed, saved or not.
  Find<QLineEdit>("Edit_DXQM")->setText(QStringLiteral("未保存"));
  // The global is changed after the field was edited. If a later show reloaded the fields, the
  // check below would see "换了" instead of the unsaved text.
  Signature = std::string("换了");
  Page().hide();
  Page().show();
  QApplication::processEvents();
  EXPECT_EQ(Find<QLineEdit>("Edit_DXQM")->text(), "未保存");
  EXPECT_EQ(List()->rowCount(), static_cast<int>(StoredIndustries().size()));
}

// Dropping SJZD makes the dictionary read fail during the first show. The signature field still
// holds its value, so the error box comes after the fields are loaded, and the list stays empty.
TEST_F(SettingsPageTest, AFailedDictionaryReadIsReportedAfterTheFieldsAreLoaded) {
  Signature = std::string("【张记】");
  db_->Execute("DROP TABLE SJZD");
  Page();
  auto box = dialogs.LastBox();
  EXPECT_EQ(box.title, "提示信息...");
  EXPECT_EQ(box.icon, BoxIcon::Critical);
  EXPECT_TRUE(box.text.startsWith(QStringLiteral("打开数据字典失败：DatabaseError")))
      << box.text.toStdString();
  EXPECT_EQ(Find<QLineEdit>("Edit_DXQM")->text(), "【张记】");
  EXPECT_EQ(List()->rowCount(), 0);
}

TEST_F(SettingsPageTest, AddingAnIndustryChecksValueThenName) {
  // Inserted before the page exists, so the first show lists 物流 with value 50, and the cases below
  // clash with it.
  InsertDictionaryEntry(*db_, {kDictIndustry, 50, "物流"});
  Page();
  const QStringList before = StoredIndustries();
  struct Case {
    const char* name;
    int value;
    const char* box;
    BoxIcon icon;
    const char* focus; // the field the operator is sent back to
    bool added;
  };
  // Name, value, expected box and icon, the field that must have focus afterwards, and whether a
  // row is added. Only the last two cases add rows, so the counts end at two more than before.
  const Case cases[] = {
      {"快递", 50, "已经存在这个行业数值，请重新输入", BoxIcon::Warning, "SpinEdit_HYSZ", false},
      {"物流", 51, "已经存在这个行业名称，请重新输入", BoxIcon::Warning, "Edit_HYMC", false},
      // The value is checked first, even when the name is also taken.
      {"物流", 50, "已经存在这个行业数值，请重新输入", BoxIcon::Warning, "SpinEdit_HYSZ", false},
      // A quote is just a character; an empty name is accepted.
      {"O'Neil's 100%", 52, "添加完成", BoxIcon::Information, nullptr, true},
      {"", 53, "添加完成", BoxIcon::Information, nullptr, true},
  };
  int added = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Find<QLineEdit>("Edit_HYMC")->setText(QString::fromUtf8(c.name));
    TypeNumber("SpinEdit_HYSZ", QString::number(c.value));
    // Focus is put on the name field before the click. When the value clashes, the focus check
    // therefore shows that the page itself moved focus to the number field.
    Find<QLineEdit>("Edit_HYMC")->setFocus();
    Click("Button_TJHY");
    ExpectBox(c.box, c.icon);
    if (c.focus) {
      ASSERT_NE(Page().focusWidget(), nullptr);
      EXPECT_EQ(Page().focusWidget()->objectName(), c.focus);
    }
    if (c.added) {
      ++added;
      EXPECT_EQ(ListRows().back(), QString::fromUtf8(c.name) + u'=' + QString::number(c.value));
      auto stored = FindDictionaryEntry(*db_, kDictIndustry, c.value);
      ASSERT_TRUE(stored.has_value());
      EXPECT_EQ(stored->ZDMC, c.name);
    }
    // The store and the list grow together, and only for accepted cases; e.g. after the fourth
    // case both have before+1 rows.
    EXPECT_EQ(StoredIndustries().size(), before.size() + added);
    EXPECT_EQ(List()->rowCount(), before.size() + added);
  }
  // One box per case, five in all, so no case raised a second box such as a question.
  EXPECT_EQ(dialogs.Boxes().size(), std::size(cases));
}

TEST_F(SettingsPageTest, DeletingAnIndustryRefusesOneInUse) {
  InsertDictionaryEntry(*db_, {kDictIndustry, 60, "物流"});
  InsertDictionaryEntry(*db_, {kDictIndustry, 61, "快递"});
  // Both customers are put in industry 60, and none in 61.
  for (const char* mobile : {"13800000001", "13800000002"}) {
    CustomerRow customer;
    customer.KHXM = "客户";
    customer.SJHM = mobile;
    customer.HYLX = 60;
    InsertCustomer(*db_, customer);
  }
  Page();

  // Nothing selected.
  List()->clearSelection();
  Click("Button_SCHY");
  ExpectBox("你没有选择一个记录", BoxIcon::Warning);

  // Two customers belong to 物流: it stays.
  SelectRow(RowOfValue(60));
  Click("Button_SCHY");
  ExpectBox("还有2个客户属于这个行业，不能删除", BoxIcon::Warning);
  EXPECT_NE(RowOfValue(60), -1);
  EXPECT_TRUE(FindDictionaryEntry(*db_, kDictIndustry, 60).has_value());

  // Nobody uses 快递: gone from the list and the store, without a question.
  const auto boxesBefore = dialogs.Boxes().size();
  SelectRow(RowOfValue(61));
  Click("Button_SCHY");
  ExpectBox("删除完成", BoxIcon::Information);
  EXPECT_EQ(dialogs.Boxes().size(), boxesBefore + 1);
  EXPECT_EQ(RowOfValue(61), -1);
  EXPECT_FALSE(FindDictionaryEntry(*db_, kDictIndustry, 61).has_value());
  EXPECT_EQ(ListRows(), StoredIndustries());
}

TEST_F(SettingsPageTest, EachGroupSavesItselfAndIntervalsOfZeroSaveOne) {
  // Other values than 1 before, so that a field that fell back to its last
  // value would show.
  TimedScanMinutes = 5;
  ReceivePollMinutes = 6;
  BridgePollSeconds = 7;
  Page();
  const std::string untouched = IniText();

  // The scan interval: 0 typed into a field whose minimum is 1.
  TypeNumber("SpinEdit_DSDX", QStringLiteral("0"));
  Click("Button_JGSJ");
  ExpectBox("保存完成", BoxIcon::Information);
  EXPECT_EQ(TimedScanMinutes, 1);
  EXPECT_NE(IniText().find("[Time_DSDX]\r\nTime_DSDX=1\r\n"), std::string::npos) << IniText();
  EXPECT_EQ(Find<QSpinBox>("SpinEdit_DSDX")->value(), 1);
  // The receiver's section is not in the file, which shows that each button writes only its own
  // group.
  EXPECT_EQ(IniText().find("MESSENGER_JSDX"), std::string::npos); // only its own group

  // The signature exactly as typed.
  Find<QLineEdit>("Edit_DXQM")->setText(QStringLiteral(" 【李记】 "));
  Click("Button_BCQM");
  EXPECT_EQ(Signature.Get(), " 【李记】 ");

  // The receiver.
  Find<QCheckBox>("RzCheckBox_JS")->setChecked(true);
  // As with the scan interval, 0 typed here is saved as 1.
  TypeNumber("RzSpinEdit1", QStringLiteral("0"));
  Find<QCheckBox>("RzCheckBox1")->setChecked(true);
  Find<QLineEdit>("RzEdit3")->setText(QStringLiteral("收到，谢谢"));
  Click("Button_SaveReceiver");
  ExpectBox("保存完成", BoxIcon::Information);
  // A ticked box saves 1, even though the first test loads 2 as ticked.
  EXPECT_EQ(AutoReceive, 1);
  EXPECT_EQ(ReceivePollMinutes, 1);
  EXPECT_EQ(AutoReply, 1);
  EXPECT_EQ(AutoReplyText.Get(), "收到，谢谢");

  // The bridge: its interval field allows 0, which is stored as 1. Saving
  // neither starts nor stops it.
  Find<QCheckBox>("RzCheckBox_DXZX")->setChecked(true);
  TypeNumber("RzSpinEdit2", QStringLiteral("0"));
  Find<QLineEdit>("RzEdit1")->setText(QStringLiteral("SELECT id,mobile,msgcontent FROM outbox"));
  Find<QLineEdit>("RzEdit4")->setText(QStringLiteral("inbox_copy"));
  Click("Button_SaveBridge");
  ExpectBox("保存完成", BoxIcon::Information);
  EXPECT_EQ(AutoBridge, 1);
  EXPECT_EQ(BridgePollSeconds, 1);
  // The button still says 启动, so saving with auto start ticked did not start the bridge.
  EXPECT_EQ(Find<QPushButton>("Button_StartBridge")->text(), "启动");

  // Everything reached the file.
  ResetGlobals();
  LoadSettings();
  EXPECT_EQ(Signature.Get(), "【李记】"); // the file's reader drops the surrounding blanks
  EXPECT_EQ(TimedScanMinutes, 1);
  EXPECT_EQ(AutoReceive, 1);
  EXPECT_EQ(ReceivePollMinutes, 1);
  EXPECT_EQ(AutoReplyText.Get(), "收到，谢谢");
  EXPECT_EQ(AutoBridge, 1);
  EXPECT_EQ(BridgePollSeconds, 1);
  EXPECT_EQ(BridgeSql.Get(), "SELECT id,mobile,msgcontent FROM outbox");
  EXPECT_EQ(BridgeReplyTable.Get(), "inbox_copy");
}

// The emoji has no GBK form, so the conversion fails. The error box is shown, the global keeps its
// earlier value and no G_GRQM key is written.
TEST_F(SettingsPageTest, ATextWithoutGbkFormIsReportedAndNotStored) {
  Page();
  Find<QLineEdit>("Edit_DXQM")->setText(QStringLiteral("签名😀"));
  Click("Button_BCQM");
  auto box = dialogs.LastBox();
  EXPECT_TRUE(box.text.startsWith(QStringLiteral("保存失败：ConvertError"))) << box.text.toStdString();
  EXPECT_EQ(Signature.Get(), "");
  EXPECT_EQ(IniText().find("G_GRQM"), std::string::npos);
}

TEST_F(SettingsPageTest, StartAndStopSwitchTheBridgeWithoutWritingSettings) {
  // The bridge as the main window makes it; its first poll would come an
  // hour after the start.
  BridgePollSeconds = 3600;
  // Made before the first Find, so the page's link returns this bridge; the bridge starts out
  // paused.
  bridge_ = DatabaseBridge::Make({});
  AutoBridge = 0;
  BridgeStarted = false;
  auto* button = Find<QPushButton>("Button_StartBridge");
  auto* label = Find<QLabel>("Label_DXZX");
  EXPECT_EQ(button->text(), "启动");
  EXPECT_TRUE(bridge_->IsPaused());

  // Starting sets AutoBridge and BridgeStarted in memory, unpauses the worker, and changes the
  // button and label.
  Click("Button_StartBridge");
  EXPECT_EQ(button->text(), "停止");
  EXPECT_EQ(label->text(), "运行中... ...");
  EXPECT_EQ(AutoBridge, 1);
  EXPECT_FALSE(bridge_->IsPaused());
  EXPECT_TRUE(BridgeStarted);

  // The same button stops the bridge: it pauses the worker, sets AutoBridge back to 0 and clears
  // the label.
  Click("Button_StartBridge");
  EXPECT_EQ(button->text(), "启动");
  EXPECT_EQ(label->text(), "");
  EXPECT_EQ(AutoBridge, 0);
  EXPECT_TRUE(bridge_->IsPaused());

  EXPECT_FALSE(BridgeStarted);
  // An empty settings file shows that the switch changed only the in-memory settings.
  EXPECT_EQ(IniText(), "");
  EXPECT_TRUE(dialogs.Boxes().empty());

  // Stopped, then saved with "是否自动启动" ticked: paused now, started at the
  // next program start.
  Find<QCheckBox>("RzCheckBox_DXZX")->setChecked(true);
  Click("Button_SaveBridge");
  EXPECT_TRUE(bridge_->IsPaused());
  EXPECT_EQ(button->text(), "启动");
  EXPECT_NE(IniText().find("AUTO_DXZX=1\r\n"), std::string::npos);

  // Without a bridge the switch still turns.
  bridge_.reset();
  Click("Button_StartBridge");
  EXPECT_EQ(button->text(), "停止");
}

TEST_F(SettingsPageTest, TheMainWindowHostsThePageAndItsSwitchDrivesTheWindowsBridge) {
  // The pages are registered so the window's buttons can create them. The loop at the end
  // registers an empty entry for every page id, so later tests do not see these pages.
  ui::RegisterPages();
  BridgePollSeconds = 3600;
  {
    ui::MainWindow w;
    // The login gives the window its own store connection, and the page must use that connection
    // for its list.
    ASSERT_TRUE(w.Start([](ui::MainWindow& client) {
      LoginName = std::string("demo");
      client.Connection() = OpenStore();
      return true;
    }));
    // The settings button opens the settings page as the window's current page, created on this
    // first click.
    Child<QToolButton>(&w, "Button_XTSZ")->click();
    auto* page = qobject_cast<SettingsPage*>(w.CurrentPage());
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isVisible());
    ASSERT_NE(w.BridgeWorker(), nullptr);
    EXPECT_TRUE(w.BridgeWorker()->IsPaused());
    EXPECT_EQ(Child<QPushButton>(page, "Button_StartBridge")->text(), "启动");
    EXPECT_GE(Child<QTableWidget>(page, "ListView1")->rowCount(), 10); // the window's connection

    // The page's switch reaches the window's bridge, so the window's worker pauses and resumes
    // with it.
    Child<QPushButton>(page, "Button_StartBridge")->click();
    EXPECT_FALSE(w.BridgeWorker()->IsPaused());
    Child<QPushButton>(page, "Button_StartBridge")->click();
    EXPECT_TRUE(w.BridgeWorker()->IsPaused());

    // Closing hides the page but does not destroy it; the second click shows the same object
    // again.
    Child<QToolButton>(page, "RzBmpButton1")->click();
    EXPECT_FALSE(page->isVisible());
    Child<QToolButton>(&w, "Button_XTSZ")->click();
    EXPECT_EQ(w.CurrentPage(), page); // created once, shown again
  }
  for (int i = 0; i < ui::kPageCount; ++i)
    ui::RegisterPage(static_cast<ui::PageId>(i), {});
}

// WithDriver puts Driver= first and drops an existing driver key wherever it is and in any case.
// It braces a name that contains a semicolon, and on empty input it leaves a trailing semicolon.
TEST(LinkEditorText, ChoosingADriverReplacesTheOneNamed) {
  struct Case {
    const char* before;
    const char* driver;
    const char* after;
  };
  const Case cases[] = {
      {"", "SQLite3", "Driver=SQLite3;"},
      {"Database=/srv/a.db", "SQLite3", "Driver=SQLite3;Database=/srv/a.db"},
      {"DRIVER={PostgreSQL Unicode};Server=h;Port=5432", "SQLite3", "Driver=SQLite3;Server=h;Port=5432"},
      {"Server=h;driver=Old;Uid=u", "PostgreSQL Unicode", "Driver=PostgreSQL Unicode;Server=h;Uid=u"},
      {"Database=x", "A;B", "Driver={A;B};Database=x"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ui::LinkEditor::WithDriver(QString::fromUtf8(c.before), QString::fromUtf8(c.driver)),
              QString::fromUtf8(c.after))
        << c.before;
}

TEST_F(SettingsPageTest, TheLinkEditorTestsAndSavesTheConnectionOwnerOnly) {
  const std::string customerDb = home.Dir() + "customer.db";
  const QString good = QStringLiteral("Driver=SQLite3;Database=") + QString::fromStdString(customerDb);
  bool sqliteInstalled = false;
  // The queued lambda runs on the editor dialog while it is shown modally, so all of these steps
  // happen inside the click at 544.
  dialogs.QueueModal([&](QDialog& d) {
    auto* drivers = Child<QComboBox>(&d, "ComboBox_Driver");
    auto* connection = Child<QLineEdit>(&d, "Edit_Connection");
    // SQLite3 counts as installed only when it is found after the first entry of the list.
    sqliteInstalled = drivers->findText(QStringLiteral("SQLite3")) > 0;
    EXPECT_EQ(connection->text(), ""); // no link.udl yet

    // A driver that is not installed: the driver manager's message.
    connection->setText(QStringLiteral("Driver=NoSuchDriver;Database=x"));
    Child<QPushButton>(&d, "Button_Test")->click();
    auto failed = dialogs.LastBox();
    EXPECT_TRUE(failed.text.startsWith(QStringLiteral("测试连接失败："))) << failed.text.toStdString();
    // The failure names the missing driver or carries ODBC's IM002 state; either one is accepted.
    EXPECT_TRUE(failed.text.contains(QStringLiteral("NoSuchDriver")) ||
                failed.text.contains(QStringLiteral("IM002")))
        << failed.text.toStdString();
    EXPECT_EQ(failed.icon, BoxIcon::Critical);

    if (sqliteInstalled) {
      connection->clear();
      drivers->setCurrentIndex(drivers->findText(QStringLiteral("SQLite3")));
      // A change of index made in code does not emit activated, so it is emitted here to run the
      // editor's driver handler, which writes Driver=SQLite3; into the empty field.
      emit drivers->activated(drivers->currentIndex());
      EXPECT_EQ(connection->text(), "Driver=SQLite3;");
      connection->setText(good);
      Child<QPushButton>(&d, "Button_Test")->click();
      EXPECT_TRUE(dialogs.LastBox().text.startsWith(QStringLiteral("测试连接成功")))
          << dialogs.LastBox().text.toStdString();
      EXPECT_EQ(dialogs.LastBox().icon, BoxIcon::Information);
    } else {
      connection->setText(good);
    }
    // Save writes link.udl and accepts the dialog; the modal result checked below is Accepted.
    Child<QPushButton>(&d, "Button_Save")->click();
  });
  Page();
  Click("Button_EditLink");

  auto modals = dialogs.Modals();
  ASSERT_EQ(modals.size(), 1u);
  EXPECT_EQ(modals[0].objectName, "Form_LinkEditor");
  EXPECT_EQ(modals[0].result, QDialog::Accepted);
  EXPECT_EQ(dialogs.LastBox().text, "保存完成");
  const std::string path = home.Dir() + "link.udl";
  // The file holds exactly the connection text plus a newline, and its permission bits are 0600,
  // owner only.
  EXPECT_EQ(test::ReadFileBytes(path), good.toStdString() + "\n");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(Find<QLineEdit>("RzEdit2")->text(), "FILE NAME=LINK.UDL");
  // The rest needs the driver, because a reopened editor can only select SQLite3 in its list when
  // that driver is installed.
  if (!sqliteInstalled) GTEST_SKIP() << "the SQLite ODBC driver (libsqliteodbc) is not installed";

  // Opened again, the editor shows what was saved and names its driver.
  dialogs.QueueModal([&](QDialog& d) {
    EXPECT_EQ(Child<QLineEdit>(&d, "Edit_Connection")->text(), good);
    EXPECT_EQ(Child<QComboBox>(&d, "ComboBox_Driver")->currentText(), "SQLite3");
  });
  Click("Button_EditLink");
  // Closing without Save gives Rejected, and the file is unchanged.
  EXPECT_EQ(dialogs.Modals().back().result, QDialog::Rejected);
  EXPECT_EQ(test::ReadFileBytes(path), good.toStdString() + "\n");
}

} // namespace
} // namespace smevo
