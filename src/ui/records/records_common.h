// Small pieces the record windows share: a captioned filter field, the typed
// filter text, the export's save dialog.
#pragma once

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <string>

#include "app/utils.h"
#include "ui/common/dialogs.h"

namespace smevo::ui {

// The prefix of the box shown when an export cannot be written.
inline const QString kExportFailed = QStringLiteral("导出数据失败：");

// The caption, then the field, into a filter row.
inline void AddLabeled(QHBoxLayout* row, const QString& caption, QWidget* field) {
  auto* label = new QLabel(caption, field->parentWidget());
  label->setBuddy(field);
  row->addWidget(label);
  row->addWidget(field);
}

// A filter field's text without its leading and trailing blanks.
inline std::string TypedText(const QLineEdit* edit) {
  const std::string text = edit->text().toStdString();
  return std::string(TrimBlanks(text));
}

// The save dialog of the list exports: "*.txt" added to a name without an
// extension; it asks before replacing a file.
inline FileDialogOptions ExportDialog() {
  return {QStringLiteral("导出"), QStringLiteral("导出文件(*.txt)"), QStringLiteral("txt"), {}};
}

} // namespace smevo::ui
