// HistoryPicker, "导入历史记录": the history picker. The compose page opens it
// to take the content (PickNumbers false) or the recipient numbers
// (PickNumbers true) of an earlier message; the operator finds the message
// by the day it was recorded and a content fragment. Read PickedContent or
// PickedNumbers after ExecModal returned Accepted.
#pragma once

#include <QDialog>
#include <QString>

#include "store/row_source.h"

class QCheckBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;

namespace smevo {
class Database;
}

namespace smevo::ui {

class ListPanel;

class HistoryPicker : public QDialog {
  Q_OBJECT

public:
  HistoryPicker(Database& db, bool pickNumbers, QWidget* parent = nullptr);

  // Set by the caller before showing: hand back numbers (true) or content.
  bool PickNumbers = false;
  // After OK: the chosen message's content (content mode) or its number
  // list exactly as stored (numbers mode).
  QString PickedContent;
  QString PickedNumbers;

  ListQuery Query() const;

private:
  void FormShow();
  void RunSearch();
  void DateFilterTicked();
  void AcceptChoice();

  ListPanel* list_;
  QCheckBox* CheckBox_FSSJ;
  QDateEdit* DateTimePicker1;
  QDateEdit* DateTimePicker2;
  QLineEdit* RzEdit1;
  QTableView* DBGrid_KH;
  QPlainTextEdit* RzDBMemo1;
  QPushButton* Button_ExportAll;
  QPushButton* Button_Cancel;
};

} // namespace smevo::ui
