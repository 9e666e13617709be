/*
 * Dialog that changes the account password at the gateway. Submit trims the three fields and lets
 * CheckPasswordChange refuse bad input, naming the field to focus. It then calls SetPassword on a
 * helper thread. After the gateway accepts, KeepPasswordInStep gets a writer into the current
 * password vault so that a remembered password follows the change. busy_ makes Submit return at
 * once while a request is out, so a second click starts no second request.
 */
#include "ui/settings/change_password_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/globals.h"
#include "app/utils.h"
#include "gateway/gateway.h"
#include "services/session.h"
#include "ui/common/dialogs.h"
#include "ui/common/off_thread.h"
#include "ui/common/ui_text.h"
#include "ui/common/widgets.h"
#include "ui/settings/password_vault.h"

namespace smevo::ui {

ChangePasswordDialog::ChangePasswordDialog(QWidget* parent) : QDialog(parent, kDialogFlags) {
  setObjectName("Form_XGQYMM");
  setWindowTitle(QStringLiteral("修改企业密码"));
  setWindowIcon(Picture("key"));

  Label_QYZH = new QLabel(Q(LoginName.Get()), this);
  Label_QYZH->setObjectName("Label_QYZH");
  Label_QYZH->setTextFormat(Qt::PlainText);
  // All three password edits share one setup: at most 20 characters, with MakePasswordField
  // applied.
  auto makeField = [this](const char* name) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(name);
    edit->setMaxLength(20);
    MakePasswordField(edit);
    return edit;
  };
  Edit_JQYMM = makeField("Edit_JQYMM");
  Edit_XQYMM = makeField("Edit_XQYMM");
  Edit_XQRMM = makeField("Edit_XQRMM");
  Button_Login = MakeButton(this, "Button_Login", QStringLiteral("修改(&S)"), "key");
  Button_Cancel = MakeButton(this, "Button_Cancel", QStringLiteral("取消(&C)"), "cancel");

  QVBoxLayout* column = MakeDialogColumn(this);
  column->addLayout(MakeFormGrid(this,
                                 {{QStringLiteral("用户  帐号："), Label_QYZH},
                                  {QStringLiteral("旧用户密码："), Edit_JQYMM},
                                  {QStringLiteral("新用户密码："), Edit_XQYMM},
                                  {QStringLiteral("新确认密码："), Edit_XQRMM}},
                                 180));
  column->addSpacing(8);
  column->addLayout(MakeButtonRow({Button_Login, Button_Cancel}));

  // Enter walks old → new → confirm → the submit button. Submitting still takes a click or a press
  // of that button.
  connect(Edit_JQYMM, &QLineEdit::returnPressed, Edit_XQYMM, qOverload<>(&QWidget::setFocus));
  connect(Edit_XQYMM, &QLineEdit::returnPressed, Edit_XQRMM, qOverload<>(&QWidget::setFocus));
  connect(Edit_XQRMM, &QLineEdit::returnPressed, Button_Login, qOverload<>(&QWidget::setFocus));
  connect(Button_Login, &QPushButton::clicked, this, &ChangePasswordDialog::Submit);
  connect(Button_Cancel, &QPushButton::clicked, this, &QDialog::reject);

  Edit_JQYMM->setFocus();
}

void ChangePasswordDialog::Submit() {
  if (busy_) return;
  const std::string oldPassword(TrimBlanks(U8(Edit_JQYMM->text())));
  const std::string newPassword(TrimBlanks(U8(Edit_XQYMM->text())));
  const std::string confirmation(TrimBlanks(U8(Edit_XQRMM->text())));
  if (auto refusal = CheckPasswordChange(oldPassword, newPassword, &confirmation)) {
    Warn(this, Q(refusal->text));
    (refusal->field == CredentialField::OldPassword ? Edit_JQYMM : Edit_XQYMM)->setFocus();
    return;
  }

  TSetPasswordRsp rsp;
  busy_ = true;
  try {
    rsp = RunOffUiThread([&] { return SetPassword(oldPassword, newPassword); });
  } catch (const std::exception& e) {
    // Cleared before the error box, so the dialog accepts a retry once the box is dismissed.
    busy_ = false;
    ShowNetworkError(this, e);
    return;
  }
  busy_ = false;

  // Any status other than "0" counts as a refusal, and the gateway's StatusText is shown.
  if (rsp.StatusCode != "0") {
    Warn(this, QStringLiteral("登录失败，") + Q(rsp.StatusText) +
                   QStringLiteral("\r\n\r\n如果您还没有注册，请注册您的资料。"));
    return;
  }
  // A remembered password is kept in step, so that the next login with it
  // succeeds.
  try {
    // The account comes from LoginName and the secret is the new password. Writing goes through
    // CurrentVault at the moment of the call.
    KeepPasswordInStep(LoginName.Get(), newPassword,
                       [](const std::string& account, const std::string& secret) {
                         return CurrentVault().Write(account, secret);
                       });
  } catch (const std::exception& e) {
    // By this point the gateway has already changed the password, so a vault failure is reported
    // and the success message below still follows.
    ShowFailure(this, QStringLiteral("保存密码失败："), e);
  }
  Warn(this, QStringLiteral("修改企业登录密码成功"));
}

} // namespace smevo::ui
