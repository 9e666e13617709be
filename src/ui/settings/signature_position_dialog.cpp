/*
 * Shows the stored signature and where it goes, lets the user choose front or back with two radio
 * buttons, and on Submit sends that choice to the signature service through RunOffUiThread. The
 * position is kept as "1" for in front and "0" for behind: it is read from SignaturePosition when
 * the dialog is built and written back only when the service answers 1. The busy_ flag turns away
 * a second Submit while a request is still outstanding.
 */
#include "ui/settings/signature_position_dialog.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/globals.h"
#include "gateway/signature_service.h"
#include "ui/common/dialogs.h"
#include "ui/common/off_thread.h"
#include "ui/common/ui_text.h"
#include "ui/common/widgets.h"

namespace smevo::ui {

SignaturePositionDialog::SignaturePositionDialog(QWidget* parent) : QDialog(parent, kDialogFlags) {
  setObjectName("Form_XGQMWZ");
  setWindowTitle(QStringLiteral("修改签名位置"));
  setWindowIcon(Picture("signature"));

  // Only "1" means in front; any other stored value, empty included, shows as behind and checks
  // the second button.
  const bool before = SignaturePosition.Get() == "1";
  Label_DQQM = new QLabel(Q(Signature.Get()), this);
  Label_DQQM->setObjectName("Label_DQQM");
  // Plain text, so the signature is shown as typed and never read as rich-text markup.
  Label_DQQM->setTextFormat(Qt::PlainText);
  Label_QMWZ = new QLabel(before ? QStringLiteral("短信内容的前面") : QStringLiteral("短信内容的后面"), this);
  Label_QMWZ->setObjectName("Label_QMWZ");
  RadioButton1 = new QRadioButton(QStringLiteral("签名放在前面"), this);
  RadioButton1->setObjectName("RadioButton1");
  RadioButton2 = new QRadioButton(QStringLiteral("签名放在后面"), this);
  RadioButton2->setObjectName("RadioButton2");
  (before ? RadioButton1 : RadioButton2)->setChecked(true);
  Button_Login = MakeButton(this, "Button_Login", QStringLiteral("修改(&S)"), "signature");
  Button_Cancel = MakeButton(this, "Button_Cancel", QStringLiteral("取消(&C)"), "cancel");

  auto* choice = new QHBoxLayout;
  choice->addWidget(RadioButton1);
  choice->addWidget(RadioButton2);
  choice->addStretch(1);
  QVBoxLayout* column = MakeDialogColumn(this);
  column->addLayout(MakeFormGrid(
      this, {{QStringLiteral("当前签名："), Label_DQQM}, {QStringLiteral("签名位置："), Label_QMWZ}}, 200));
  column->addLayout(choice);
  column->addSpacing(8);
  column->addLayout(MakeButtonRow({Button_Login, Button_Cancel}));

  connect(Button_Login, &QPushButton::clicked, this, &SignaturePositionDialog::Submit);
  connect(Button_Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void SignaturePositionDialog::Submit() {
  // Submit can be reached again while RunOffUiThread is waiting; such a call returns at once
  // instead of sending a second request.
  if (busy_) return;
  const std::string position = RadioButton1->isChecked() ? "1" : "0";
  const std::string user = LoginName.Get();
  const std::string password = LoginPassword.Get();
  int rc = 0;
  busy_ = true;
  try {
    // The lambda captures user, password and position by reference; they stay alive because Submit
    // waits here for the result.
    rc = RunOffUiThread(
        [&] { return SignatureServiceAtEndpoint().SetSignaturePosition(user, password, position); });
  } catch (const std::exception& e) {
    // The flag is cleared on the failure path too, or every later click would be ignored.
    busy_ = false;
    ShowNetworkError(this, e);
    return;
  }
  busy_ = false;

  // For example, with "签名放在前面" checked and an answer of 1, SignaturePosition becomes "1" and
  // Label_QMWZ will read front on the next open.
  switch (rc) {
  case -20: Warn(this, QStringLiteral("登录失败，服务器发生错误")); break;
  case -1:
    Warn(this, QStringLiteral(
                   "登录失败，请重新检查您所填写的企业参数。\r\n\r\n如果您还没有注册，请注册您的资料。"));
    break;
  case 1:
    SignaturePosition = position;
    Warn(this, QStringLiteral("修改签名位置成功"));
    break;
  default: break; // any other answer changes nothing and says nothing
  }
}

} // namespace smevo::ui
