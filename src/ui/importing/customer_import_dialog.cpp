/*
 * Builds the customer import on the shared import dialog. On the text page each line of the chosen
 * file becomes a record. On the Excel page the listed column names are matched to record columns,
 * and the chosen sheet is then read behind the wait window. The dialog closes with OK only when
 * the records were read with no failure and no cancel.
 */
#include "ui/importing/customer_import_dialog.h"

#include "importing/customer_import.h"
#include "importing/text_file.h"
#include "importing/workbook.h"
#include "ui/common/dialogs.h"
#include <QListWidget>

#include "ui/common/ui_text.h"

namespace smevo::ui {

// The three texts fill the Texts fields in order: the hint under the text path, the caption of the
// Excel column list and the hint under the Excel lists.
CustomerImportDialog::CustomerImportDialog(QWidget* parent)
    : ImportFileDialog(
          parent, "Form_DRWBWJ_DR",
          {QStringLiteral("姓名，手机号码，公司名称，QQ请依次填写，前两个是必须的，后两个可以不填；"
                          "各项之间以空格、TAB、逗号（,）或者分号（;）隔开，每个客户一行。"),
           QStringLiteral("手机号码字段："),
           QStringLiteral(
               "EXCEL文件中必需姓名和手机号码两个字段，此外还可以另外添加公司名称和QQ两个字段。")}) {
  // The column list only shows what the sheet holds; the columns are found
  // by their names.
  ListBox_Excel_FN->setSelectionMode(QAbstractItemView::NoSelection);
}

void CustomerImportDialog::Confirm() {
  records_.clear();
  if (TextPageShown()) {
    if (ReadTextFile([this](const std::string& path) { records_ = RecordsFromLines(ReadTextLines(path)); }))
      accept();
    return;
  }
  const std::string sheet = ChosenSheet();
  if (sheet.empty()) return;
  const RecordColumns columns = DetectRecordColumns(ColumnNames());
  // A sheet that lacks what Usable() demands stops here, before any reading starts, and the dialog
  // stays open for another choice.
  if (!columns.Usable()) {
    ShowBox(this, kTitleInfo, QStringLiteral("错误，没有手机号码或者客户姓名这两个字段。"),
            BoxIcon::Information);
    return;
  }
  try {
    ReadBehindWait([&] { records_ = RecordsFromSheet(*OpenedWorkbook(), sheet, columns); });
  } catch (const std::exception& e) {
    records_.clear();
    if (Cancelled()) return;
    ShowBox(this, kTitleInfo, QStringLiteral("获取手机号码失败：") + Q(e.what()), BoxIcon::Information);
    return;
  }
  accept();
}

} // namespace smevo::ui
