// PhrasePicker, "导入短语": the phrase picker of the compose page. The operator
// may tick phrase groups, queries, picks one phrase and takes its text.
#pragma once

#include <QAbstractListModel>
#include <QDialog>
#include <QListView>
#include <QString>
#include <vector>

#include "store/phrases.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTreeWidget;

namespace smevo {
class Database;
}

namespace smevo::ui {

// The picker's entries: the group name, a TAB and the phrase, one row per
// phrase, kept as the store handed them over (a list of 100 000 phrases is
// shown without an item per row).
class PhrasePickModel : public QAbstractListModel {
  Q_OBJECT

public:
  using QAbstractListModel::QAbstractListModel;

  // Replaces the entries; `rowHeight` and the widest entry's width are every
  // row's size (the list scrolls sideways to the widest).
  void SetRows(std::vector<PhrasePick> rows, const QFontMetrics& metrics);
  const PhrasePick& Row(int row) const { return rows_[static_cast<std::size_t>(row)]; }
  // "LMMC<TAB>XXNR" with the phrase's line breaks shown as blanks.
  QString EntryText(int row) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
  std::vector<PhrasePick> rows_;
  QSize rowSize_;
};

// The list of entries; a hint shows an entry whole when it is cut off.
class PhrasePickList : public QListView {
  Q_OBJECT

public:
  explicit PhrasePickList(QWidget* parent = nullptr);

protected:
  bool viewportEvent(QEvent* event) override;
};

class PhrasePicker : public QDialog {
  Q_OBJECT

public:
  // `db` is the main window's connection.
  explicit PhrasePicker(Database& db, QWidget* parent = nullptr);

  // After OK: the chosen phrase's text (line breaks as "\n").
  QString PickedPhrase;

protected:
  void showEvent(QShowEvent* event) override;

private slots:
  void GroupFilterTicked();
  void RunSearch();
  void AcceptChoice();

private:
  void FormShow();

  Database& db_;
  bool firstShow_ = true;
  QLabel* Label_CXTJ;
  QCheckBox* CheckBox_KHLB;
  QTreeWidget* CheckTree_KH;
  QPushButton* Button_ChaXun;
  QLabel* Label_SHU;
  PhrasePickList* Listbox_DY;
  PhrasePickModel* model_;
  QPushButton* Button_ExportAll;
  QPushButton* Button_Cancel;
};

} // namespace smevo::ui
