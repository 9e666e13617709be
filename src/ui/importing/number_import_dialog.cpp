/*
 * Fills the compose page's carrier number lists through the shared import dialog. A text file is
 * read whole through ReadTextFile. A workbook is read through the column the operator selects in
 * the field list, whose row number is passed as the column index.
 */
#include "ui/importing/number_import_dialog.h"

#include <QListWidget>

#include "importing/workbook.h"
#include "ui/common/dialogs.h"
#include "ui/common/ui_text.h"

namespace smevo::ui {

NumberImportDialog::NumberImportDialog(QWidget* parent)
    : ImportFileDialog(
          parent, "Form_DRWBWJ",
          {QStringLiteral("手机号码之间以用回车换行结束"), QStringLiteral("数据表字段："),
           QStringLiteral("导入EXCEL文件中的用户手机号码，只需要手机号码这个字段就可以了，请选择正确的"
                          "手机号码字段名称，然后单击“确定”按钮。")}) {}

void NumberImportDialog::Confirm() {
  numbers_.Clear();
  if (TextPageShown()) {
    if (ReadTextFile([this](const std::string& path) { numbers_ = NumbersFromTextFile(path); })) accept();
    return;
  }
  const std::string sheet = ChosenSheet();
  if (sheet.empty()) return;
  // currentRow is -1 when nothing is selected. Row 2 is passed as index 2, the third name listed,
  // because the list holds ColumnNames in order.
  const int column = ListBox_Excel_FN->currentRow();
  if (column < 0) {
    ShowBox(this, kTitleInfo, QStringLiteral("错误，没有选择手机号码这个字段。"), BoxIcon::Information);
    return;
  }
  try {
    ReadBehindWait(
        [&] { numbers_ = NumbersFromSheet(*OpenedWorkbook(), sheet, static_cast<std::size_t>(column)); });
  } catch (const std::exception& e) {
    numbers_.Clear();
    if (Cancelled()) return;
    ShowBox(this, kTitleInfo, QStringLiteral("获取手机号码失败：") + Q(e.what()), BoxIcon::Information);
    return;
  }
  accept();
}

} // namespace smevo::ui
