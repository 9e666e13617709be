// ChangePasswordDialog, "修改企业密码": changes the account password at the gateway.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace smevo::ui {

class ChangePasswordDialog : public QDialog {
  Q_OBJECT

public:
  explicit ChangePasswordDialog(QWidget* parent = nullptr);

private slots:
  void Submit();

private:
  QLabel* Label_QYZH;
  QLineEdit* Edit_JQYMM;
  QLineEdit* Edit_XQYMM;
  QLineEdit* Edit_XQRMM;
  QPushButton* Button_Login;
  QPushButton* Button_Cancel;
  bool busy_ = false;
};

} // namespace smevo::ui
