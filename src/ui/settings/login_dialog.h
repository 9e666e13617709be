// LoginDialog, the login dialog: the account and password the gateway issued,
// "记住密码", and the login itself. Ends with Accepted only when the gateway
// accepted the account and the store is open. While the gateway is asked the
// dialog says so and the operator may cancel the wait.
#pragma once

#include <QDialog>
#include <atomic>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace smevo {
class Database;
}

namespace smevo::ui {

class LoginDialog : public QDialog {
  Q_OBJECT

public:
  // connection: the main window's connection, opened here after the login.
  explicit LoginDialog(std::unique_ptr<Database>& connection, QWidget* parent = nullptr);

  // True when the dialog ended because of an error the program cannot go on
  // from (the error was shown); false after a normal close or "退出".
  bool Failed() const { return failed_; }

  void setVisible(bool visible) override;

public slots:
  void reject() override;

protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private slots:
  void LogIn();
  void ClearFields();
  void Quit();

private:
  void Fail();
  // While the login waits for the gateway: "正在登录…", a busy cursor, the
  // fields locked and "退出" turned into "取消", which aborts the request.
  void SetWaiting(bool waiting);
  // A password kept in the keyring for the remembered account fills an empty
  // password field; asked once the window is on the screen (the keyring may
  // take seconds to answer).
  void FillKeptPassword();

  std::unique_ptr<Database>& connection_;
  QLineEdit* Edit_QYZH;
  QLineEdit* Edit_QYMM;
  QCheckBox* checkBox_SavePass;
  QPushButton* Button_Clean;
  QPushButton* Button_DL;
  QPushButton* Button_TC;
  QLabel* Label_Wait;
  std::atomic<bool> cancel_{false};
  bool busy_ = false;
  bool failed_ = false;
  bool shownOnce_ = false;
  bool keyringAsked_ = false;
  bool askingKeyring_ = false;
};

} // namespace smevo::ui
