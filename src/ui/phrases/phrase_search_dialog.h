// PhraseSearchDialog, "查找短语": the phrase library's search. It gives back the
// statement for the library's list.
#pragma once

#include <QDialog>

#include "store/row_source.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace smevo::ui {

class PhraseSearchDialog : public QDialog {
  Q_OBJECT

public:
  explicit PhraseSearchDialog(QWidget* parent = nullptr);

  // After OK: the phrases that have an existing group, those whose text
  // contains the typed text when the box is ticked.
  ListQuery Statement;

private slots:
  void ContentFilterTicked();
  void Search();

private:
  QCheckBox* CheckBox_SJH;
  QLineEdit* Edit_SJH;
  QPushButton* Button_ChaXun;
  QPushButton* Button_Exit;
};

} // namespace smevo::ui
