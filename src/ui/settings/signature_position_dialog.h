// SignaturePositionDialog, "修改签名位置": tells the gateway whether the signature goes
// before or after the text of each message.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QRadioButton;

namespace smevo::ui {

class SignaturePositionDialog : public QDialog {
  Q_OBJECT

public:
  explicit SignaturePositionDialog(QWidget* parent = nullptr);

private slots:
  void Submit();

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
