// The editor of link.udl, the description of the customer's database that
// the enterprise SMS centre bridge (and the receiver's copy) connect with:
// one ODBC connection string. The operator picks an installed ODBC driver,
// writes the rest of the string, tries the connection and saves the file
// (owner-only: it may hold a password). Opened from the settings page's
// "编译" through ExecModal.
#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace smevo::ui {

class LinkEditor : public QDialog {
  Q_OBJECT

public:
  explicit LinkEditor(QWidget* parent = nullptr);

  // "Driver=<name>;" put at the front of the string, replacing the driver
  // it named (a name with ';' or braces is braced as ODBC requires).
  static QString WithDriver(const QString& connectionString, const QString& driver);

private slots:
  void ComboBox_DriverActivated(int index);
  void TestConnection();
  void Save();

private:
  QComboBox* ComboBox_Driver;
  QLineEdit* Edit_Connection;
  QPushButton* Button_Test;
  QPushButton* Button_Save;
  QPushButton* Button_Cancel;
  bool busy_ = false;
};

} // namespace smevo::ui
