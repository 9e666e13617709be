// The two import dialogs: numbers into the compose page (its "导入外部文件"
// and counts box) and customer import records, from text files and
// workbooks, with the refusals and the boxes of broken files.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/gbk.h"
#include "gui_fixture.h"
#include "store/schema.h"
#include "ui/common/wait_window.h"
#include "ui/compose/compose_page.h"
#include "ui/importing/customer_import_dialog.h"
#include "ui/importing/number_import_dialog.h"
#include "ui/main/pages.h"
#include "workbook_writer.h"

namespace smevo {
namespace {

using test::Child;
using test::Num;
using test::Text;
using ui::ScriptedDialogs;

// Fixture for both import dialogs. Paths are built under the test home directory, and widgets are
// reached through Child by object name. The inherited dialogs object answers file pickers from its
// queue and keeps the boxes the tests read back.
class ImportDialogTest : public test::GuiTest {
protected:
  // The file name is appended to home.Dir() by plain concatenation, with no separator added.
  std::string Path(const char* file) { return home.Dir() + file; }
  QString QPath(const char* file) { return QString::fromStdString(Path(file)); }

  // Chooses the Excel page and opens the workbook through the browse button.
  static void OpenWorkbookIn(QDialog& d, ScriptedDialogs& dialogs, const QString& path) {
    // Index 1 of the kind combo is the workbook page. Index 0 is the text-file page that the first
    // test expects as "文本文件".
    Child<QComboBox>(&d, "ComboBox_LX")->setCurrentIndex(1);
    // The name is queued before the click so that the picker opened by the click already has its
    // answer waiting.
    dialogs.QueueFileName(path);
    Child<QToolButton>(&d, "Edit_EXCEL_PathButton")->click();
  }
  // Collects the item texts in row order so a whole list can be compared with one QStringList.
  static QStringList Items(QListWidget* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
      items << list->item(i)->text();
    return items;
  }
  // Only presses OK. Whether the dialog closes depends on its checks, so the tests look at
  // isVisible() or result() afterwards.
  static void Ok(QDialog& d) { Child<QPushButton>(&d, "Button_ok")->click(); }
};

// The file mixes CRLF, LF and lone CR endings, and also has a leading space, a blank line, a
// repeated number and one number that fits no carrier. The box already holds 13900139000.
TEST_F(ImportDialogTest, ComposeImportsATextFileSortedByCarrierAndCountsOnlyNewNumbers) {
  home.WriteFile("numbers.txt", "13300133000\r\n"
                                "13800138000\r\n"
                                " 13900139000\r\n"
                                "\r\n"
                                "12000120000\r\n"
                                "13000130000\n"
                                "13900139000\r"
                                "13800138000\n");
  auto db = OpenStore();
  ui::ComposePage page(*db, ui::PickerLinks(*db));
  page.show();
  auto* box = Child<QPlainTextEdit>(&page, "Memo_SJHM");
  // Pre-filled so that the import finds 13900139000 already present and does not count it as new.
  box->setPlainText(QStringLiteral("13900139000"));
  auto* button = Child<QPushButton>(&page, "Button_ImportFile");
  ASSERT_TRUE(button->isEnabled());

  // The queued handler runs when the import dialog is shown modally, inside button->click(), so
  // all its checks happen before click() returns.
  dialogs.QueueModal([&](QDialog& d) {
    EXPECT_EQ(d.windowTitle(), "从外部文件中导入客户手机号");
    auto* kind = Child<QComboBox>(&d, "ComboBox_LX");
    EXPECT_EQ(kind->currentText(), "文本文件");
    EXPECT_EQ(Child<QLabel>(&d, "Label_WBTS")->text(), "手机号码之间以用回车换行结束");
    // Browsing puts the chosen path in the field.
    dialogs.QueueFileName(QPath("numbers.txt"));
    Child<QToolButton>(&d, "Edit_WB_PathButton")->click();
    auto* path = Child<QLineEdit>(&d, "Edit_WB_Path");
    EXPECT_EQ(path->text(), QPath("numbers.txt"));
    // A missing file keeps the dialog open; the fixed path then imports.
    path->setText(QPath("missing.txt"));
    Ok(d);
    EXPECT_EQ(dialogs.LastBox().text, "文件不存在");
    EXPECT_EQ(dialogs.LastBox().title, "提示信息...");
    EXPECT_TRUE(d.isVisible());
    // Spaces around the path do not stop the import: the padded name is accepted just like the
    // plain one.
    path->setText(QStringLiteral("  ") + QPath("numbers.txt") + QStringLiteral(" "));
    Ok(d);
    EXPECT_FALSE(d.isVisible());
  });
  button->click();
  // Exactly one modal dialog was run, identified by the object name Form_DRWBWJ, and it ended
  // accepted.
  ASSERT_EQ(dialogs.Modals().size(), 1u);
  EXPECT_EQ(dialogs.Modals()[0].objectName, "Form_DRWBWJ");
  EXPECT_EQ(dialogs.Modals()[0].result, QDialog::Accepted);
  // Only the single browse click opened a file picker. Pressing OK twice did not open another.
  const auto files = std::count_if(
      dialogs.AllShown().begin(), dialogs.AllShown().end(),
      [](const ScriptedDialogs::Shown& s) { return s.kind == ScriptedDialogs::Kind::OpenFile; });
  EXPECT_EQ(files, 1);
  for (const auto& s : dialogs.AllShown())
    if (s.kind == ScriptedDialogs::Kind::OpenFile) {
      EXPECT_EQ(s.file.title, "文本文件");
      EXPECT_EQ(s.file.filter, "文本文件(*.txt);;所有文件(*)");
    }
  // Mobile first (13800138000 once: the second is in the box by then; 13900139000
  // was there already), then unicom, then telecom.
  EXPECT_EQ(box->toPlainText(), "13900139000;13800138000;13000130000;13300133000");
  // 12000120000 belongs to no carrier: counted and named.
  EXPECT_EQ(dialogs.LastBox().text.toStdString(),
            "新导入1个移动号码，1个联通号码，1个电信号码。\n\n"
            "有1个值不是移动、联通或电信的手机号码，没有导入：12000120000。");
  EXPECT_EQ(dialogs.LastBox().title, "提示信息...");
  EXPECT_EQ(dialogs.LastBox().icon, ui::BoxIcon::Warning);

  // The same file again brings nothing new.
  dialogs.QueueModal([&](QDialog& d) {
    Child<QLineEdit>(&d, "Edit_WB_Path")->setText(QPath("numbers.txt"));
    Ok(d);
  });
  button->click();
  EXPECT_EQ(dialogs.LastBox().text.toStdString(),
            "此次未导入新的手机号\n\n有1个值不是移动、联通或电信的手机号码，没有导入：12000120000。");
  EXPECT_EQ(box->toPlainText(), "13900139000;13800138000;13000130000;13300133000");

  // A 16x number is read; what is no carrier's number is counted and named.
  home.WriteFile("more.txt", "166 0016 6000\n12345\n19212345678\n");
  dialogs.QueueModal([&](QDialog& d) {
    Child<QLineEdit>(&d, "Edit_WB_Path")->setText(QPath("more.txt"));
    Ok(d);
  });
  button->click();
  EXPECT_EQ(dialogs.LastBox().text.toStdString(),
            "新导入0个移动号码，1个联通号码，0个电信号码。\n\n"
            "有2个值不是移动、联通或电信的手机号码，没有导入：12345、19212345678。");
  EXPECT_EQ(box->toPlainText(), "13900139000;13800138000;13000130000;13300133000;16600166000");

  // Cancel changes nothing and shows no box.
  const std::size_t shown = dialogs.Boxes().size();
  dialogs.QueueModal([&](QDialog& d) { Child<QPushButton>(&d, "Button_Cancel")->click(); });
  button->click();
  EXPECT_EQ(dialogs.Boxes().size(), shown);
}

// The first sheet is empty. The second sheet holds 13800138000 twice, once as a number cell and
// once as a text cell, plus one telecom number.
TEST_F(ImportDialogTest, WorkbookColumnNeedsASheetAndAColumn) {
  test::WriteXlsx(Path("book.xlsx"), {{"空表", {}},
                                      {"号码",
                                       {{Text("姓名"), Text("手机")},
                                        {Text("甲"), Num(13800138000)},
                                        {Text("乙"), Num(18900189000)},
                                        {Text("丙"), Text("13800138000")}}}});
  ui::NumberImportDialog d;
  d.show();
  OpenWorkbookIn(d, dialogs, QPath("book.xlsx"));
  // AllShown().back() is the picker opened by the browse click just before. Its filter offers both
  // .xlsx and .csv.
  const ScriptedDialogs::Shown& browse = dialogs.AllShown().back();
  EXPECT_EQ(browse.file.title, "EXCEL文件");
  EXPECT_TRUE(browse.file.filter.contains(QStringLiteral("*.xlsx")));
  EXPECT_TRUE(browse.file.filter.contains(QStringLiteral("*.csv")));
  EXPECT_EQ(Child<QLineEdit>(&d, "Edit_EXCEL_Path")->text(), QPath("book.xlsx"));
  auto* sheets = Child<QListWidget>(&d, "ListBox_Excel_TN");
  auto* columns = Child<QListWidget>(&d, "ListBox_Excel_FN");
  EXPECT_EQ(Items(sheets), (QStringList{"空表", "号码"}));

  // Pressing OK before any sheet is chosen is refused with its own box.
  Ok(d);
  EXPECT_EQ(dialogs.LastBox().text, "错误，没有选择数据表。");
  // Selecting a row-less sheet shows "打开EXCEL表失败：" at once and leaves the column list empty.
  sheets->setCurrentRow(0); // a sheet without rows
  EXPECT_TRUE(dialogs.LastBox().text.startsWith(QStringLiteral("打开EXCEL表失败：")));
  EXPECT_EQ(columns->count(), 0);
  sheets->setCurrentRow(1);
  EXPECT_EQ(Items(columns), (QStringList{"姓名", "手机"}));
  Ok(d);
  EXPECT_EQ(dialogs.LastBox().text, "错误，没有选择手机号码这个字段。");
  EXPECT_TRUE(d.isVisible());
  columns->setCurrentRow(1);
  Ok(d);
  EXPECT_EQ(d.result(), QDialog::Accepted);
  // Both spellings of 13800138000 are kept: the workbook path does not drop the repeat.
  EXPECT_EQ(d.Numbers().mobile, (std::vector<std::string>{"13800138000", "13800138000"}));
  EXPECT_EQ(d.Numbers().telecom, (std::vector<std::string>{"18900189000"}));
  EXPECT_TRUE(d.Numbers().unicom.empty());
}

// Three files that are not readable workbooks: text renamed to .xls, an empty file, and a valid
// .xlsx with its tail cut off.
TEST_F(ImportDialogTest, BrokenWorkbooksShowTheirBoxAndImportNothing) {
  home.WriteFile("renamed.xls", "13800138000\r\n");
  home.WriteFile("empty.xlsx", "");
  test::WriteXlsx(Path("good.xlsx"), {{"S", {{Text("手机")}, {Num(13800138000)}}}});
  const std::string good = test::ReadFileBytes(Path("good.xlsx"));
  // Dropping the last 30 bytes removes the zip end-of-central-directory record, which sits at the
  // archive's end, so the archive cannot be opened.
  home.WriteFile("cut.xlsx", good.substr(0, good.size() - 30));
  for (const char* file : {"renamed.xls", "empty.xlsx", "cut.xlsx"}) {
    SCOPED_TRACE(file);
    ui::NumberImportDialog d;
    d.show();
    OpenWorkbookIn(d, dialogs, QPath(file));
    EXPECT_TRUE(dialogs.LastBox().text.startsWith(QStringLiteral("打开EXCEL文件失败：")));
    // Opening failures use the Information icon, and no sheet is listed, so OK then asks for a
    // sheet.
    EXPECT_EQ(dialogs.LastBox().icon, ui::BoxIcon::Information);
    EXPECT_EQ(Child<QListWidget>(&d, "ListBox_Excel_TN")->count(), 0);
    Ok(d);
    EXPECT_EQ(dialogs.LastBox().text, "错误，没有选择数据表。");
    EXPECT_EQ(d.Numbers().Total(), 0u);
  }
}

TEST_F(ImportDialogTest, ASheetThatFailsHalfWayImportsNothingAndKeepsTheDialogOpen) {
  // 20 000 numbers; the end of the sheet's compressed data is damaged, so
  // the first row reads and the failure comes after many numbers were read.
  test::FixtureSheet sheet{"S", {{Text("手机")}}};
  for (int i = 0; i < 20000; ++i)
    sheet.rows.push_back({Num(13800000000.0 + i)});
  test::WriteXlsx(Path("damaged.xlsx"), {sheet});
  std::string bytes = test::ReadFileBytes(Path("damaged.xlsx"));
  // The search starts at offset 4 to skip the first entry's own local header at offset 0. The next
  // "PK\x03\x04" therefore marks where the sheet entry's data ends.
  const std::size_t next = bytes.find("PK\x03\x04", 4); // the sheet is the archive's first entry
  ASSERT_NE(next, std::string::npos);
  // Inverts the 100 bytes that lie between 200 and 100 bytes before that header. This damages the
  // end of the sheet's compressed data while its start still inflates.
  for (std::size_t i = next - 200; i < next - 100; ++i)
    bytes[i] = static_cast<char>(~bytes[i]);
  home.WriteFile("damaged.xlsx", bytes);

  ui::NumberImportDialog d;
  d.show();
  OpenWorkbookIn(d, dialogs, QPath("damaged.xlsx"));
  Child<QListWidget>(&d, "ListBox_Excel_TN")->setCurrentRow(0);
  ASSERT_EQ(Items(Child<QListWidget>(&d, "ListBox_Excel_FN")), QStringList{"手机"});
  Child<QListWidget>(&d, "ListBox_Excel_FN")->setCurrentRow(0);
  Ok(d);
  // The failure is reported as "获取手机号码失败：". The numbers read before it are discarded, so Total()
  // stays 0.
  EXPECT_TRUE(dialogs.LastBox().text.startsWith(QStringLiteral("获取手机号码失败：")))
      << dialogs.LastBox().text.toStdString();
  EXPECT_TRUE(d.isVisible());
  EXPECT_EQ(d.Numbers().Total(), 0u);
}

// The file is GBK encoded. Fields are split on comma, space or semicolon and taken by position.
// The expected records show "John Smith 13900139000" landing as name "John" and phone "Smith", and
// the blank line becoming an empty record.
TEST_F(ImportDialogTest, CustomerRecordsFromATextFileAreItsLinesTakenApart) {
  home.WriteFile(
      "k.txt", Utf8ToGbk("张三,13800138000,甲公司,12345\r\nJohn Smith 13900139000\r\n\r\n李四;13000130000"));
  ui::CustomerImportDialog d;
  d.show();
  EXPECT_EQ(d.objectName(), "Form_DRWBWJ_DR");
  EXPECT_TRUE(Child<QLabel>(&d, "Label_WBTS")
                  ->text()
                  .startsWith(QStringLiteral("姓名，手机号码，公司名称，QQ请依次填写，前两个是必须")));
  Child<QLineEdit>(&d, "Edit_WB_Path")->setText(QPath("nothere.txt"));
  Ok(d);
  EXPECT_EQ(dialogs.LastBox().text, "文件不存在");
  Child<QLineEdit>(&d, "Edit_WB_Path")->setText(QPath("k.txt"));
  Ok(d);
  EXPECT_EQ(d.result(), QDialog::Accepted);
  using R = CustomerImportRecord;
  EXPECT_EQ(d.ImportRecords(),
            (std::vector<R>{R{"张三", "13800138000", "甲公司", "12345"},
                            R{"John", "Smith", "13900139000", ""}, R{}, R{"李四", "13000130000", "", ""}}));
}

// Columns are found by header name, not by position. The second sheet orders QQ号, 姓名 and 手机
// differently and has no company column. The third sheet has only a 手机 column.
TEST_F(ImportDialogTest, CustomerRecordsFromASheetByColumnNames) {
  test::WriteXls(Path("k.xls"), {{"全部",
                                  {{Text("客户姓名"), Text("手机号码"), Text("公司"), Text("QQ")},
                                   {Text("张三"), Num(13800138000), Text("甲"), Num(12345)}}},
                                 {"无公司",
                                  {{Text("QQ号"), Text("姓名"), Text("手机")},
                                   {Num(555), Text("李四"), Text("13000130000")}}},
                                 {"无姓名", {{Text("手机")}, {Num(13800138000)}}}});
  // Each case pairs a sheet index with the records expected from it. Number cells such as 12345
  // and 555 come back as digit strings.
  struct Case {
    int sheet;
    std::vector<CustomerImportRecord> records;
  };
  for (const Case& c :
       {Case{0, {{"张三", "13800138000", "甲", "12345"}}}, Case{1, {{"李四", "13000130000", "", "555"}}}}) {
    ui::CustomerImportDialog d;
    d.show();
    OpenWorkbookIn(d, dialogs, QPath("k.xls"));
    EXPECT_EQ(Child<QLabel>(&d, "Label_EXCELTS")->text(),
              "EXCEL文件中必需姓名和手机号码两个字段，此外还可以另外添加公司名称和QQ两个字段。");
    Child<QListWidget>(&d, "ListBox_Excel_TN")->setCurrentRow(c.sheet);
    Ok(d); // no column needs choosing
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.ImportRecords(), c.records);
  }

  ui::CustomerImportDialog d;
  d.show();
  OpenWorkbookIn(d, dialogs, QPath("k.xls"));
  Child<QListWidget>(&d, "ListBox_Excel_TN")->setCurrentRow(2);
  Ok(d);
  // A sheet without both a name column and a number column is refused, the dialog stays open, and
  // no records are kept.
  EXPECT_EQ(dialogs.LastBox().text, "错误，没有手机号码或者客户姓名这两个字段。");
  EXPECT_TRUE(d.isVisible());
  EXPECT_TRUE(d.ImportRecords().empty());
}

// A workbook whose reading does not end: the wait window shows "取消", which
// stops the reading process; nothing is listed and no box is shown.
TEST_F(ImportDialogTest, AWorkbookReadEndsThroughTheWaitWindowsCancel) {
  test::WriteXlsx(Path("book.xlsx"), {{"号码", {{Text("手机")}, {Num(13800138000)}}}});
  // The script only sleeps for 60 seconds, so a read through it never produces sheets on its own.
  home.WriteFile("stuck-reader", "#!/bin/sh\nexec sleep 60\n");
  // owner_all includes the execute bit, which the script needs in order to be run.
  std::filesystem::permissions(Path("stuck-reader"), std::filesystem::perms::owner_all);
  // The previous value of SMEVO_SHEET_READER is saved so it can be put back after the cancelled
  // read.
  const std::string reader = std::getenv("SMEVO_SHEET_READER") ? std::getenv("SMEVO_SHEET_READER") : "";
  ::setenv("SMEVO_SHEET_READER", Path("stuck-reader").c_str(), 1);
  ui::WaitWindow wait;
  ui::NumberImportDialog d;
  d.show();
  bool cancelShown = false, modal = false;
  // OpenWorkbookIn blocks while the read runs, so this timer fires during it. It records whether
  // the wait window is visible and modal with a "取消" button, then clicks that button.
  QTimer::singleShot(300, [&] {
    auto* cancel = wait.findChild<QPushButton*>("Button_Cancel");
    cancelShown =
        wait.isVisible() && cancel && cancel->isVisible() && cancel->text() == QStringLiteral("取消");
    modal = wait.isModal();
    if (cancel) cancel->click();
  });
  const auto started = std::chrono::steady_clock::now();
  OpenWorkbookIn(d, dialogs, QPath("book.xlsx"));
  const auto waited = std::chrono::steady_clock::now() - started;
  ::setenv("SMEVO_SHEET_READER", reader.c_str(), 1);
  EXPECT_TRUE(cancelShown);
  EXPECT_TRUE(modal);
  // The script would sleep for 60 seconds. Finishing in under 30 shows that the cancel ended the
  // wait.
  EXPECT_LT(waited, std::chrono::seconds(30)); // ended by the cancel, not by the reader
  EXPECT_FALSE(wait.isVisible());
  EXPECT_TRUE(dialogs.Boxes().empty());
  EXPECT_EQ(Child<QListWidget>(&d, "ListBox_Excel_TN")->count(), 0);

  // The same workbook with the real reader opens afterwards.
  OpenWorkbookIn(d, dialogs, QPath("book.xlsx"));
  EXPECT_EQ(Items(Child<QListWidget>(&d, "ListBox_Excel_TN")), QStringList{"号码"});
}

// A text file beyond the size limit is refused before it is read.
TEST_F(ImportDialogTest, AnOversizedTextFileIsRefusedUnread) {
  ui::NumberImportDialog d;
  d.show();
  home.WriteFile("big.txt", "13800138000\r\n");
  // Grows the file to 300 << 20 bytes (300 MiB) without writing data. The refusal must come from
  // its size before any reading.
  std::filesystem::resize_file(Path("big.txt"), 300u << 20); // sparse: no disk space used
  Child<QLineEdit>(&d, "Edit_WB_Path")->setText(QPath("big.txt"));
  Ok(d);
  EXPECT_TRUE(dialogs.LastBox().text.startsWith(QStringLiteral("读取文件失败：不是普通文件，或文件太大")))
      << dialogs.LastBox().text.toStdString();
  EXPECT_TRUE(d.isVisible());
}

} // namespace
} // namespace smevo
