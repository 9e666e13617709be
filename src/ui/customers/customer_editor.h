// CustomerEditor, "客户详细资料": the customer editor, opened by the customer
// centre in new or modify mode. It reads the customer of the centre's
// current row, steps through the centre's list (ListCursor), and saves the
// customer with its group links in one transaction, after which the
// centre's list is read again with the saved customer current.
//
// "导入(&S)" (Button_Import) collects customer import records in CustomerImportDialog
// and stores them in one transaction (ImportCustomers, as smevo-cli does) with
// the industry, birthday and groups chosen in the editor, then says what was
// added and skipped; the fields, mode and customer shown stay as they are.
#pragma once

#include <QDialog>
#include <cstdint>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace smevo {
class Database;
}

namespace smevo::ui {

class ListCursor;

class CustomerEditor : public QDialog {
  Q_OBJECT

public:
  enum class Mode { New, Modify };

  // Modify mode shows the customer of `list`'s current row.
  CustomerEditor(QWidget* parent, Database& db, ListCursor& list, Mode mode);

  Mode CurrentMode() const { return mode_; }
  // The code of the customer shown or last saved (0: none).
  std::int64_t CustomerCode() const { return customerCode_; }
  // The code of the last customer saved, as the list's key; empty when
  // nothing was saved.
  std::string LastSavedKey() const { return lastSaved_; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
  void ShowPrevious();
  void ShowNext();
  void NewCustomer();
  void Save();
  void ImportRecords();

private:
  void FormShow();
  void ClearFields();
  // The customer of the list's current row into the fields. Throws
  // DatabaseError.
  void LoadCurrent();
  void Step(int delta);
  // An input refusal: the box, then the focus in the field.
  void Refuse(const QString& text, QLineEdit* field);
  // The birthday as stored ("1900-01-01" when none is ticked) and the ticked
  // groups, shared by the save and the import.
  std::string Birthday() const;
  std::vector<std::int64_t> TickedGroups() const;

  Database& db_;
  ListCursor& list_;
  Mode mode_;
  std::int64_t customerCode_ = 0;
  std::string lastSaved_;

  QLineEdit* Edit_KHXM;
  QLineEdit* Edit_SJHM;
  QLineEdit* Edit_DZYJ;
  QComboBox* ComboBox_HYMC;
  QLineEdit* Edit_SFZH;
  QCheckBox* CheckBox_CSRQ; // the birthday picker's own check box
  QDateEdit* DateTimePicker_CSRQ;
  QLineEdit* Edit_LXDH;
  QLineEdit* Edit_LXDZ;
  QLineEdit* Edit_BZ;
  QTreeWidget* CheckTree_KH;
  QPushButton* Button_Import;
};

} // namespace smevo::ui
