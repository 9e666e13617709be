/*
 * Login dialog that fills connection_ with a freshly opened store when login succeeds. The fields
 * start from the remembered account and password. On the first show, FillKeptPassword may fetch
 * the password from the vault. LogIn runs LoginAndApply on a helper thread while all events keep
 * flowing. Cancelling sets cancel_, which CancelScope watches. Vault writes the login asks for are
 * sent back to this thread. A network or store error sets failed_ and rejects the dialog. Escape
 * never closes it, and closing is refused or becomes cancellation while the vault or the gateway
 * is busy.
 */
#include "ui/settings/login_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <optional>

#include "app/globals.h"
#include "app/utils.h"
#include "gateway/transport.h"
#include "services/session.h"
#include "store/schema.h"
#include "ui/common/dialogs.h"
#include "ui/common/off_thread.h"
#include "ui/common/ui_text.h"
#include "ui/common/widgets.h"
#include "ui/settings/password_vault.h"

namespace smevo::ui {

LoginDialog::LoginDialog(std::unique_ptr<Database>& connection, QWidget* parent)
    : QDialog(parent, kDialogFlags), connection_(connection) {
  setObjectName("Form_DL");
  setWindowTitle(QStringLiteral("登录"));
  setWindowIcon(Picture("app"));

  auto* banner = new QLabel(this);
  banner->setObjectName("bannerPicture");
  banner->setPixmap(PicturePixmap("banner"));

  Edit_QYZH = new QLineEdit(this);
  Edit_QYZH->setObjectName("Edit_QYZH");
  Edit_QYZH->setMaxLength(20);
  Edit_QYMM = new QLineEdit(this);
  Edit_QYMM->setObjectName("Edit_QYMM");
  Edit_QYMM->setMaxLength(20);
  MakePasswordField(Edit_QYMM);
  checkBox_SavePass = new QCheckBox(QStringLiteral("记住密码"), this);
  checkBox_SavePass->setObjectName("checkBox_SavePass");
  Button_Clean = MakeButton(this, "Button_Clean", QStringLiteral("清除"), "cancel");
  Button_DL = MakeButton(this, "Button_DL", QStringLiteral("登录"), "ok");
  Button_TC = MakeButton(this, "Button_TC", QStringLiteral("退出"), "exit");

  Label_Wait = new QLabel(this);
  Label_Wait->setObjectName("Label_Wait");
  Label_Wait->setAlignment(Qt::AlignCenter);
  Label_Wait->setStyleSheet(QStringLiteral("color: #1d4f86;"));
  Label_Wait->setMinimumHeight(Label_Wait->fontMetrics().height());

  QGridLayout* form = MakeFormGrid(this, {{QStringLiteral("用户帐号："), Edit_QYZH},
                                          {QStringLiteral("用户密码："), Edit_QYMM},
                                          {QString(), checkBox_SavePass}});
  form->setHorizontalSpacing(8);

  // Under the banner, with wider margins than other dialogs.
  auto* body = new QVBoxLayout;
  // 40 pixels at the sides and 16 at the top and bottom. root has zero margins, so the banner runs
  // edge to edge.
  body->setContentsMargins(40, 16, 40, 16);
  body->addLayout(form);
  body->addWidget(Label_Wait);
  body->addLayout(MakeButtonRow({Button_Clean, Button_DL, Button_TC}));

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  root->addWidget(banner);
  root->addLayout(body);
  // The dialog takes exactly its layout's size and cannot be resized.
  root->setSizeConstraint(QLayout::SetFixedSize);

  setTabOrder(Edit_QYZH, Edit_QYMM);
  setTabOrder(Edit_QYMM, checkBox_SavePass);
  setTabOrder(checkBox_SavePass, Button_Clean);
  setTabOrder(Button_Clean, Button_DL);
  setTabOrder(Button_DL, Button_TC);

  connect(Edit_QYZH, &QLineEdit::returnPressed, Edit_QYMM, qOverload<>(&QWidget::setFocus));
  connect(Edit_QYMM, &QLineEdit::returnPressed, this, &LoginDialog::LogIn);
  connect(Button_DL, &QPushButton::clicked, this, &LoginDialog::LogIn);
  connect(Button_Clean, &QPushButton::clicked, this, &LoginDialog::ClearFields);
  connect(Button_TC, &QPushButton::clicked, this, &LoginDialog::Quit);

  // The account as the settings file remembers it. A password kept in the
  // keyring stands in for an empty G_PASSWORD (FillKeptPassword).
  Edit_QYZH->setText(Q(LoginName.Get()));
  Edit_QYMM->setText(Q(LoginPassword.Get()));
  checkBox_SavePass->setChecked(SavePassword == 1);
}

void LoginDialog::setVisible(bool visible) {
  // The base call runs first, so the window is already shown while the vault is asked.
  // keyringAsked_ limits the question to the first time the dialog becomes visible.
  QDialog::setVisible(visible);
  if (visible && !keyringAsked_) {
    keyringAsked_ = true;
    FillKeptPassword();
  }
}

void LoginDialog::FillKeptPassword() {
  const std::string account = LoginName.Get();
  // The vault is consulted only when the settings hold no password, saving is on (SavePassword ==
  // 1) and an account is known.
  if (!LoginPassword.Get().empty() || SavePassword != 1 || account.empty()) return;
  // The window paints while the keyring is asked; it cannot be closed
  // meanwhile (reject), as before it was shown.
  askingKeyring_ = true;
  std::optional<std::string> kept = CurrentVault().Read(account);
  askingKeyring_ = false;
  // If the user typed a password while the vault was being asked, that typed text wins over the
  // kept one.
  if (kept && Edit_QYMM->text().isEmpty()) Edit_QYMM->setText(Q(*kept));
}

void LoginDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Focus goes to the account field on the first show only, so later shows keep wherever focus
  // was.
  if (!shownOnce_) {
    shownOnce_ = true;
    Edit_QYZH->setFocus();
  }
}

void LoginDialog::keyPressEvent(QKeyEvent* event) {
  // Escape does not leave the login; the close box and "退出" do.
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void LoginDialog::reject() {
  // Closing is ignored while the vault is being read, so the dialog cannot go away in the middle
  // of FillKeptPassword.
  if (askingKeyring_) return;
  if (busy_) { // the close box while waiting cancels the request first
    Quit();
    return;
  }
  QDialog::reject();
}

void LoginDialog::SetWaiting(bool waiting) {
  busy_ = waiting;
  // The exit button stays enabled because it becomes "取消" while waiting.
  for (QWidget* w :
       std::initializer_list<QWidget*>{Edit_QYZH, Edit_QYMM, checkBox_SavePass, Button_Clean, Button_DL})
    w->setEnabled(!waiting);
  Button_TC->setText(waiting ? QStringLiteral("取消") : QStringLiteral("退出"));
  if (waiting) {
    Label_Wait->setText(QStringLiteral("正在登录…"));
    setCursor(Qt::BusyCursor);
    // The cancel button keeps a normal arrow cursor, so it still looks clickable under the
    // dialog's busy cursor.
    Button_TC->setCursor(Qt::ArrowCursor);
    Button_TC->setFocus();
  } else {
    unsetCursor();
  }
}

void LoginDialog::Fail() {
  // failed_ marks a rejection caused by an error. Quit and the close box reject without setting
  // it.
  failed_ = true;
  QDialog::reject();
}

void LoginDialog::ClearFields() {
  Edit_QYZH->clear();
  Edit_QYMM->clear();
}

void LoginDialog::Quit() {
  if (busy_) {
    // This only sets the flag the request thread's CancelScope watches. The dialog stays open
    // until the request returns.
    cancel_ = true;
    Label_Wait->setText(QStringLiteral("正在取消…"));
    return;
  }
  QDialog::reject();
}

void LoginDialog::LogIn() {
  if (busy_) return;
  const std::string account(TrimBlanks(U8(Edit_QYZH->text())));
  const std::string password(TrimBlanks(U8(Edit_QYMM->text())));
  if (auto refusal = CheckLoginInput(account, password)) {
    Warn(this, Q(refusal->text));
    (refusal->field == CredentialField::Account ? Edit_QYZH : Edit_QYMM)->setFocus();
    return;
  }
  const bool remember = checkBox_SavePass->isChecked();

  // The keyring is asked on this thread (its jobs need this event loop); the
  // request thread waits for the answer.
  SecretStore secrets = [this](const std::string& name, const std::string& secret) {
    // Stays false after a removal, which an empty secret requests.
    bool kept = false;
    // BlockingQueuedConnection runs the lambda on this object's thread and holds the request
    // thread until it finishes. That is why capturing name, secret and kept by reference holds.
    QMetaObject::invokeMethod(
        this,
        [&] {
          PasswordVault& vault = CurrentVault();
          if (secret.empty()) {
            vault.Remove(name);
          } else {
            kept = vault.Write(name, secret);
          }
        },
        Qt::BlockingQueuedConnection);
    return kept;
  };

  TSendAuthUserRsp rsp;
  // Reset so that a cancel from an earlier attempt does not carry into this one.
  cancel_ = false;
  SetWaiting(true);
  try {
    // Input is delivered meanwhile, so that "取消" can be pressed; the other
    // controls are disabled.
    rsp = RunOffUiThread(
        [&] {
          gateway::CancelScope cancellable(cancel_);
          return LoginAndApply(account, password, remember, secrets);
        },
        QEventLoop::AllEvents);
  } catch (const std::exception& e) {
    SetWaiting(false);
    ShowNetworkError(this, e);
    // A network failure closes the dialog as failed instead of returning to the fields.
    Fail();
    return;
  }
  SetWaiting(false);
  Label_Wait->clear();

  // A failed status is treated as a cancellation only when cancel_ is set. A successful answer
  // that arrives after "取消" still logs in.
  if (rsp.StatusCode != "0" && cancel_) {
    // Back to the fields, as before the login was asked for.
    Label_Wait->setText(QStringLiteral("已取消登录。"));
    Edit_QYZH->setFocus();
    return;
  }
  if (rsp.StatusCode != "0") {
    Warn(this, QStringLiteral("登录失败，服务器发生错误：") + Q(rsp.StatusText));
    return;
  }

  try {
    // The old store is released before OpenStore runs, so the two connections are never open
    // together.
    connection_.reset();
    connection_ = OpenStore();
  } catch (const std::exception& e) {
    ShowBox(this, kTitleError, QStringLiteral("发生错误：") + Q(e.what()), BoxIcon::Critical);
    // If the store cannot be opened after a successful login, the dialog still closes as failed.
    Fail();
    return;
  }
  accept();
}

} // namespace smevo::ui
