// TForm_XGQYMM, "修改企业密码": changes the account password at the gateway.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace smevo::ui {

class TForm_XGQYMM : public QDialog {
  Q_OBJECT

public:
  explicit TForm_XGQYMM(QWidget* parent = nullptr);

private slots:
  void Button_LoginClick();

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
