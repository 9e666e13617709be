/*
 * Dialog that edits the one ODBC connection string kept as the link file. On construction it loads
 * the saved string, if any. It lists the installed drivers after an empty first entry and selects
 * the driver the saved string names. Choosing a driver rewrites the string through WithDriver.
 * "测试连接" tries the string on a helper thread. "保存" writes it and closes the dialog as accepted.
 */
#include "ui/settings/link_editor.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "odbc/link_file.h"
#include "odbc/odbc.h"
#include "ui/common/dialogs.h"
#include "ui/common/off_thread.h"
#include "ui/common/ui_text.h"
#include "ui/common/widgets.h"

namespace smevo::ui {

LinkEditor::LinkEditor(QWidget* parent) : QDialog(parent, kDialogFlags) {
  setObjectName("Form_LinkEditor");
  setWindowTitle(QStringLiteral("数据链接属性"));
  setWindowIcon(Picture("key"));

  ComboBox_Driver = new QComboBox(this);
  ComboBox_Driver->setObjectName("ComboBox_Driver");
  Edit_Connection = new QLineEdit(this);
  Edit_Connection->setObjectName("Edit_Connection");
  Edit_Connection->setPlaceholderText(QStringLiteral("Driver=SQLite3;Database=/srv/shop/orders.db"));
  auto* hint = new QLabel(QStringLiteral("例如：Driver=SQLite3;Database=/srv/shop/orders.db\n"
                                         "或：Driver=PostgreSQL Unicode;Server=127.0.0.1;Port=5432;"
                                         "Database=shop;Uid=sms;Pwd=..."),
                          this);
  hint->setObjectName("Label_Hint");
  hint->setTextFormat(Qt::PlainText);
  hint->setStyleSheet(QStringLiteral("color: #555555;"));
  Button_Test = MakeButton(this, "Button_Test", QStringLiteral("测试连接"), "refresh");
  Button_Save = MakeButton(this, "Button_Save", QStringLiteral("保存"), "save");
  Button_Cancel = MakeButton(this, "Button_Cancel", QStringLiteral("取消"), "cancel");

  QVBoxLayout* column = MakeDialogColumn(this);
  column->addLayout(MakeFormGrid(this,
                                 {{QStringLiteral("ODBC驱动程序："), ComboBox_Driver},
                                  {QStringLiteral("连接字符串："), Edit_Connection},
                                  {QString(), hint}},
                                 460));
  column->addSpacing(8);
  column->addLayout(MakeButtonRow({Button_Test, Button_Save, Button_Cancel}));

  // What is saved now (a file without a connection string shows none), and
  // the drivers the machine has.
  try {
    if (LinkFileExists()) Edit_Connection->setText(Q(ReadLinkFile()));
  } catch (const OdbcError&) {
  } catch (const std::exception& e) {
    ShowFailure(this, QStringLiteral("读取link.udl失败："), e);
  }
  // Index 0 is this empty entry, so a driver found by findText always has an index above 0.
  ComboBox_Driver->addItem(QString()); // nothing chosen yet
  try {
    for (const OdbcDriver& driver : ListOdbcDrivers())
      ComboBox_Driver->addItem(Q(driver.name));
  } catch (const std::exception& e) {
    ShowFailure(this, QStringLiteral("读取ODBC驱动程序失败："), e);
  }
  // The driver the saved string names, when installed.
  static const QRegularExpression driverKey(QStringLiteral("(?:^|;)\\s*DRIVER\\s*=\\s*\\{?([^;}]*)"),
                                            QRegularExpression::CaseInsensitiveOption);
  if (auto match = driverKey.match(Edit_Connection->text()); match.hasMatch()) {
    const int found = ComboBox_Driver->findText(match.captured(1).trimmed());
    // findText returns -1 for a driver not installed and 0 only for the empty entry. Both leave
    // the empty entry selected.
    if (found > 0) ComboBox_Driver->setCurrentIndex(found);
  }

  connect(ComboBox_Driver, &QComboBox::activated, this, &LinkEditor::ComboBox_DriverActivated);
  connect(Button_Test, &QPushButton::clicked, this, &LinkEditor::TestConnection);
  connect(Button_Save, &QPushButton::clicked, this, &LinkEditor::Save);
  connect(Button_Cancel, &QPushButton::clicked, this, &QDialog::reject);
  Edit_Connection->setFocus();
}

// Trace: ("Database=a;DRIVER=Old;Uid=u", "SQLite3") loses ";DRIVER=Old" and becomes
// "Driver=SQLite3;Database=a;Uid=u". With ("Driver=X;Database=a", "Y"), the removal leaves
// ";Database=a", the loop strips the ';', and the result is "Driver=Y;Database=a".
QString LinkEditor::WithDriver(const QString& connectionString, const QString& driver) {
  // Drop every DRIVER=... attribute (a braced value may hold ';').
  static const QRegularExpression driverAttribute(
      QStringLiteral("(?:^|;)\\s*DRIVER\\s*=\\s*(?:\\{[^}]*\\}|[^;]*)"),
      QRegularExpression::CaseInsensitiveOption);
  QString rest = connectionString;
  rest.remove(driverAttribute);
  while (rest.startsWith(u';'))
    rest.remove(0, 1);
  QString value = driver;
  // Braces guard a name containing ';' or braces, and also one with leading or trailing blanks.
  // Example: "My Drv;2" becomes "{My Drv;2}".
  if (value.contains(u';') || value.contains(u'{') || value.contains(u'}') || value != value.trimmed())
    value = u'{' + value + u'}';
  QString result = QStringLiteral("Driver=") + value + u';';
  // With nothing else in the string, the result is just "Driver=<name>;".
  return rest.isEmpty() ? result : result + rest;
}

void LinkEditor::ComboBox_DriverActivated(int index) {
  const QString driver = ComboBox_Driver->itemText(index);
  // Picking the empty entry leaves the string unchanged.
  if (driver.isEmpty()) return;
  Edit_Connection->setText(WithDriver(Edit_Connection->text(), driver));
}

void LinkEditor::TestConnection() {
  // While a test runs, RunOffUiThread keeps the dialog painting. This guard makes a second click
  // return instead of starting another test.
  if (busy_) return;
  const std::string connection = U8(Edit_Connection->text().trimmed());
  if (connection.empty()) {
    ShowBox(this, kTitleInfo, QStringLiteral("请输入连接字符串"), BoxIcon::Warning);
    Edit_Connection->setFocus();
    return;
  }
  // Connecting may wait for a server: the window keeps painting meanwhile.
  busy_ = true;
  // The string is captured by value for the helper.
  const OdbcTestResult result = RunOffUiThread([connection] { return TestOdbcConnection(connection); });
  busy_ = false;
  if (!result.ok) {
    ShowBox(this, kTitleInfo, QStringLiteral("测试连接失败：") + Q(result.message), BoxIcon::Critical);
    return;
  }
  // The driver's message, when there is one, follows the success text.
  Inform(this, result.message.empty() ? QStringLiteral("测试连接成功")
                                      : QStringLiteral("测试连接成功：") + Q(result.message));
}

void LinkEditor::Save() {
  if (busy_) return;
  const QString connection = Edit_Connection->text().trimmed();
  if (connection.isEmpty()) {
    ShowBox(this, kTitleInfo, QStringLiteral("请输入连接字符串"), BoxIcon::Warning);
    Edit_Connection->setFocus();
    return;
  }
  try {
    // Text with a line break is refused here by the write, and the refusal is shown as a save
    // failure.
    WriteLinkFile(U8(connection));
  } catch (const std::exception& e) {
    ShowFailure(this, QStringLiteral("保存失败："), e, kTitleInfo, BoxIcon::Critical);
    return;
  }
  Inform(this, QStringLiteral("保存完成"));
  // The dialog closes only after a successful write. The failure paths keep it open.
  accept();
}

} // namespace smevo::ui
