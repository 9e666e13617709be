// CustomerPicker, "导入客户": the customer picker of the compose page. Filters
// on the left, the customers of the last query ("当前查询："; a ListPanel
// list of PickCustomers, fetched as it scrolls) and those chosen so far
// ("当前选择："), with four buttons that move entries across. Entries read
// "SJHM KHXM"; the chosen list holds each entry once, in the order added.
// The caller reads Chosen() when the dialog ends with OK.
#pragma once

#include <QDialog>
#include <QSet>
#include <QStringList>

class QLabel;
class QListWidget;
class QPushButton;
class QTableView;

namespace smevo {
class Database;
}

namespace smevo::ui {

class CustomerFilterBox;
class ListPanel;

class CustomerPicker : public QDialog {
  Q_OBJECT

public:
  CustomerPicker(QWidget* parent, Database& db);

  // The entries of ListBox_DQXZ, in order.
  QStringList Chosen() const;

private slots:
  void RunSearch();
  void ChooseAll();
  void ChooseSelected();
  void UnchooseSelected();
  void UnchooseAll();
  void AcceptChoice();

private:
  // Appends the entries not chosen yet, in order.
  void Choose(const QStringList& entries);
  void UpdateChosenCount();

  QSet<QString> chosen_; // the entries of ListBox_DQXZ
  CustomerFilterBox* filters_;
  QPushButton* Button_ChaXun;
  ListPanel* found_;
  QTableView* ListBox_DQCX;
  QLabel* Label_DQCX;
  QListWidget* ListBox_DQXZ;
  QLabel* Label_DQXZ;
  QPushButton* Button_DRQB;
  QPushButton* Button_DRXD;
  QPushButton* Button_QXXD;
  QPushButton* Button_QXQB;
  QPushButton* Button_ExportAll;
  QPushButton* Button_Cancel;
};

} // namespace smevo::ui
