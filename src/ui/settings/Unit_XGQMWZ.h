// TForm_XGQMWZ, "修改签名位置": tells the gateway whether the signature goes
// before or after the text of each message.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QRadioButton;

namespace smevo::ui {

class TForm_XGQMWZ : public QDialog {
  Q_OBJECT

public:
  explicit TForm_XGQMWZ(QWidget* parent = nullptr);

private slots:
  void Button_LoginClick();

private:
  QLabel* Label_DQQM;
  QLabel* Label_QMWZ;
  QRadioButton* RadioButton1;
  QRadioButton* RadioButton2;
  QPushButton* Button_Login;
  QPushButton* Button_Cancel;
  bool busy_ = false;
};

} // namespace smevo::ui
