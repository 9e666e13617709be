// PhrasePicker, "导入短语": the phrase picker of the compose page. The operator
// may tick phrase groups, queries, picks one phrase and takes its text. The
// list is a ListPanel list of PickPhrases (fetched as it scrolls); each
// entry is the group name, a TAB and the phrase with its line breaks shown
// as blanks, and an entry the list cuts off shows whole as a hint.
//
// The example of a picker: a QDialog with a ListPanel whose list comes from
// a store module's ListQuery, its filters beside it, the first display
// registered with OnFirstShow, the result read from the list's model into a
// public member when the operator accepts.
#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QPushButton;
class QTableView;
class QTreeWidget;

namespace smevo {
class Database;
}

namespace smevo::ui {

class ListPanel;

class PhrasePicker : public QDialog {
  Q_OBJECT

public:
  // `db` is the main window's connection.
  explicit PhrasePicker(Database& db, QWidget* parent = nullptr);

  // After OK: the chosen phrase's text (line breaks as "\n").
  QString PickedPhrase;

private slots:
  void GroupFilterTicked();
  void RunSearch();
  void AcceptChoice();

private:
  void FormShow();

  Database& db_;
  QLabel* Label_CXTJ;
  QCheckBox* CheckBox_KHLB;
  QTreeWidget* CheckTree_KH;
  QPushButton* Button_ChaXun;
  QLabel* Label_SHU;
  ListPanel* list_;
  QTableView* Listbox_DY;
  QPushButton* Button_ExportAll;
  QPushButton* Button_Cancel;
};

} // namespace smevo::ui
