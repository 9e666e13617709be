/*
 * Exercises the change-password, signature-position and login dialogs against a simulated gateway,
 * reaching each widget through its object name. The fixture creates a gateway account, points the
 * settings at the simulator, and seeds the login globals and the remembered password before any
 * dialog exists. Each test fills edits or picks radio buttons, clicks a button, then checks the
 * last scripted message box, the globals, the simulator's stored account and the ini settings.
 * Stopping the simulator partway through a test turns the requests that follow into network
 * failures.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "app/globals.h"
#include "gateway/signature_service.h"
#include "gateway_sim.h"
#include "gui_fixture.h"
#include "store/database.h"
#include "ui/settings/change_password_dialog.h"
#include "ui/settings/login_dialog.h"
#include "ui/settings/signature_position_dialog.h"

namespace smevo::test {
namespace {

using ui::BoxIcon;

// Shared by the password, signature and layout tests. Derived fixtures build their dialogs only
// after this constructor has run.
class AccountDialogsTest : public GuiTest {
protected:
  // The globals set here match the simulator's account, so requests made with them are accepted.
  // Tests that need a refusal change a global or the inputs afterwards.
  AccountDialogsTest() {
    sim.CreateAccount();
    sim.PointSettingsAt();
    LoginName = std::string("demo");
    LoginPassword = std::string("secret");
    Signature = std::string("【测试公司】");
    // The remembered password starts equal to the login password, so a test can tell whether a
    // change rewrote it.
    Ini().WriteString(ini::kUserSection, ini::kPassword, "secret");
  }

  // Stop() makes every later request to it fail as a network error.
  GatewaySim sim;
};

// ---------------------------------------------------------------- password

class PasswordDialogTest : public AccountDialogsTest {
protected:
  // Fills the old, new and confirm edits in that order.
  void Fill(const QString& oldPassword, const QString& newPassword, const QString& confirm) {
    Child<QLineEdit>(&dialog, "Edit_JQYMM")->setText(oldPassword);
    Child<QLineEdit>(&dialog, "Edit_XQYMM")->setText(newPassword);
    Child<QLineEdit>(&dialog, "Edit_XQRMM")->setText(confirm);
  }
  // The dialog's confirm button carries the object name "Button_Login".
  void Change() { Child<QPushButton>(&dialog, "Button_Login")->click(); }

  // The base constructor runs first, so the dialog is built with the account and globals already
  // in place.
  ui::ChangePasswordDialog dialog;
};

TEST_F(PasswordDialogTest, PasswordDialogOpensEmptyWithAccount) {
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), "修改企业密码");
  // The account label shows the login name set by the fixture.
  EXPECT_EQ(Child<QLabel>(&dialog, "Label_QYZH")->text(), "demo");
  for (const char* name : {"Edit_JQYMM", "Edit_XQYMM", "Edit_XQRMM"}) {
    auto* edit = Child<QLineEdit>(&dialog, name);
    EXPECT_TRUE(edit->text().isEmpty());
    // All three edits are masked and take at most 20 characters.
    EXPECT_EQ(edit->maxLength(), 20);
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
  }
  EXPECT_EQ(dialog.focusWidget()->objectName(), "Edit_JQYMM");
}

// Every case is refused locally. The simulator must record no request, and focus must land on the
// field at fault.
TEST_F(PasswordDialogTest, PasswordDialogRefusesBadInputWithoutRequest) {
  struct Case {
    QString oldPassword, newPassword, confirm, message;
    const char* focus;
  } cases[] = {
      {" ", "new1", "new1", "错误，你没有输入旧企业密码!", "Edit_JQYMM"},
      {"secret", "  ", "", "错误，你没有输入新企业密码!", "Edit_XQYMM"},
      {"secret", "new1", "new2", "错误，密码不一致!", "Edit_XQYMM"},
      // The request carries the new password as XML text: markup would be
      // changed or cut on the way, and the change reported as a success.
      {"secret", "Pw&amp;1", "Pw&amp;1", "错误，新企业密码不能包含\"<,>,&\"等特殊字符!", "Edit_XQYMM"},
      {"secret", "a</Password>", "a</Password>", "错误，新企业密码不能包含\"<,>,&\"等特殊字符!",
       "Edit_XQYMM"},
      {"secret", "pw\U0001F600", "pw\U0001F600", "错误，新企业密码中的字符“\U0001F600”无法使用!",
       "Edit_XQYMM"},
      {"se\U0001F600", "new1", "new1", "错误，旧企业密码中的字符“\U0001F600”无法使用!", "Edit_JQYMM"},
  };
  dialog.show();
  for (const Case& c : cases) {
    Fill(c.oldPassword, c.newPassword, c.confirm);
    // Focus is parked on Cancel first, so the focus check proves that the dialog itself moved
    // focus to the offending edit.
    Child<QPushButton>(&dialog, "Button_Cancel")->setFocus();
    Change();
    auto box = dialogs.LastBox();
    EXPECT_EQ(box.title, "警告");
    EXPECT_EQ(box.icon, BoxIcon::Warning);
    EXPECT_EQ(box.text, c.message);
    EXPECT_EQ(dialog.focusWidget()->objectName(), c.focus);
  }
  // No case reached the gateway.
  EXPECT_TRUE(sim.Requests()["requests"].empty());
}

TEST_F(PasswordDialogTest, PasswordDialogChangesPasswordAtGateway) {
  dialog.show();
  Fill("secret", "new1 ", "new1"); // trailing blanks do not count
  Change();
  auto box = dialogs.LastBox();
  EXPECT_EQ(box.title, "警告");
  // Even success is reported with the warning title and icon.
  EXPECT_EQ(box.icon, BoxIcon::Warning);
  EXPECT_EQ(box.text, "修改企业登录密码成功");
  // The login global and the simulator's account both hold the trimmed new password.
  EXPECT_EQ(LoginPassword.Get(), "new1");
  EXPECT_EQ(sim.Account()["password"], "new1");
  // The dialog stays open after a successful change.
  EXPECT_TRUE(dialog.isVisible());
  // The remembered password is left as it was.
  EXPECT_EQ(Ini().ReadString(ini::kUserSection, ini::kPassword, ""), "secret");
}

// A remembered password follows the change, wherever it is kept, so that
// the next login with it succeeds.
TEST_F(PasswordDialogTest, ARememberedPasswordFollowsTheChange) {
  // With saving switched on, the ini copy of the password is replaced by the new one.
  Ini().WriteInteger(ini::kUserSection, ini::kSavePassword, 1);
  dialog.show();
  Fill("secret", "new1", "new1");
  Change();
  EXPECT_EQ(Ini().ReadString(ini::kUserSection, ini::kPassword, ""), "new1");

  // Kept in the keyring: the keyring gets the new one, the settings stay empty.
  Ini().WriteString(ini::kUserSection, ini::kPassword, "");
  // The keyring case. The ini copy is empty and the keyring holds the password from the first
  // change.
  vault.kept["demo"] = "new1";
  // The first change succeeded, so the old password is now "new1".
  Fill("new1", "new2", "new2");
  Change();
  EXPECT_EQ(sim.Account()["password"], "new2");
  EXPECT_EQ(vault.kept["demo"], "new2");
  // The "<missing>" default proves the key is still present and empty, not removed.
  EXPECT_EQ(Ini().ReadString(ini::kUserSection, ini::kPassword, "<missing>"), "");
}

// A wrong old password is refused by the gateway, and nothing changes locally or remotely.
TEST_F(PasswordDialogTest, PasswordDialogShowsGatewayRefusal) {
  dialog.show();
  Fill("wrong", "new1", "new1");
  Change();
  auto box = dialogs.LastBox();
  EXPECT_EQ(box.title, "警告");
  EXPECT_TRUE(box.text.startsWith("登录失败，")) << box.text.toStdString();
  EXPECT_TRUE(box.text.endsWith("\r\n\r\n如果您还没有注册，请注册您的资料。"));
  // The text is longer than the bare prefix and suffix, so a reason sits between them.
  EXPECT_GT(box.text.size(), QString("登录失败，\r\n\r\n如果您还没有注册，请注册您的资料。").size());
  EXPECT_EQ(LoginPassword.Get(), "secret");
  EXPECT_EQ(sim.Account()["password"], "secret");

  // With the simulator stopped, the same valid input fails as a network error.
  sim.Stop();
  Fill("secret", "new1", "new1");
  Change();
  EXPECT_TRUE(dialogs.LastBox().text.startsWith("登录失败，网络异常"))
      << dialogs.LastBox().text.toStdString();
  // A failed request leaves the login password unchanged.
  EXPECT_EQ(LoginPassword.Get(), "secret");
}

// ---------------------------------------------------------------- signature

class SignatureDialogTest : public AccountDialogsTest {
protected:
  // The %1 placeholder takes the result code and %2 the namespace, filled in by AnswerWith.
  static constexpr const char* kResultBody = // the signature-position reply with the given result
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><SOAP-ENV:Envelope "
      "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body>"
      "<NS1:XGQMWZResponse xmlns:NS1=\"%2\"><return>%1</return>"
      "</NS1:XGQMWZResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>";

  // Injects a raw reply whose return element holds the given result, so the click gets that result
  // instead of the simulator's own answer.
  void AnswerWith(int result) {
    sim.Inject(
        "raw", 1, 0,
        QString::fromUtf8(kResultBody).arg(result).arg(QString::fromUtf8(kOtoNamespace)).toStdString());
  }
};

// An empty position and "0" both mean after the message; "1" means before it and selects the first
// radio button.
TEST_F(SignatureDialogTest, SignatureDialogOpensWithCurrentPosition) {
  struct Case {
    std::string position;
    QString label;
    const char* selected;
  } cases[] = {{"", "短信内容的后面", "RadioButton2"},
               {"0", "短信内容的后面", "RadioButton2"},
               {"1", "短信内容的前面", "RadioButton1"}};
  for (const Case& c : cases) {
    SignaturePosition = c.position;
    // Built afresh for each case after the global is set, because the labels and the radio buttons
    // reflect the global as it is when the dialog is created.
    ui::SignaturePositionDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "修改签名位置");
    EXPECT_EQ(Child<QLabel>(&dialog, "Label_DQQM")->text(), "【测试公司】");
    EXPECT_EQ(Child<QLabel>(&dialog, "Label_QMWZ")->text(), c.label);
    EXPECT_TRUE(Child<QRadioButton>(&dialog, c.selected)->isChecked());
  }
}

TEST_F(SignatureDialogTest, SignatureDialogChangesPositionAtGateway) {
  ui::SignaturePositionDialog dialog;
  dialog.show();
  // The first radio button stands for position "1".
  Child<QRadioButton>(&dialog, "RadioButton1")->setChecked(true);
  Child<QPushButton>(&dialog, "Button_Login")->click();
  auto box = dialogs.LastBox();
  EXPECT_EQ(box.title, "警告");
  EXPECT_EQ(box.icon, BoxIcon::Warning);
  EXPECT_EQ(box.text, "修改签名位置成功");
  EXPECT_EQ(SignaturePosition.Get(), "1");
  EXPECT_EQ(sim.Account()["signature_position"], "1");
  // The labels keep what they showed when the dialog opened.
  EXPECT_EQ(Child<QLabel>(&dialog, "Label_QMWZ")->text(), "短信内容的后面");
  // The dialog stays open after success.
  EXPECT_TRUE(dialog.isVisible());
}

// Each injected result maps to its own box, or to no box at all for 0 and 7. In every case the
// position global stays empty.
TEST_F(SignatureDialogTest, SignatureDialogAnswersEachResult) {
  struct Case {
    int result;
    QString message; // empty: nothing shown
  } cases[] = {
      {-20, "登录失败，服务器发生错误"},
      {-1, "登录失败，请重新检查您所填写的企业参数。\r\n\r\n如果您还没有注册，请注册您的资料。"},
      {0, ""},
      {7, ""},
  };
  ui::SignaturePositionDialog dialog;
  dialog.show();
  Child<QRadioButton>(&dialog, "RadioButton1")->setChecked(true);
  for (const Case& c : cases) {
    // Clearing the boxes keeps the previous case's box from being counted.
    dialogs.Clear();
    AnswerWith(c.result);
    Child<QPushButton>(&dialog, "Button_Login")->click();
    if (c.message.isEmpty()) {
      EXPECT_TRUE(dialogs.Boxes().empty()) << c.result;
    } else {
      EXPECT_EQ(dialogs.LastBox().text, c.message) << c.result;
      EXPECT_EQ(dialogs.LastBox().title, "警告");
    }
    EXPECT_EQ(SignaturePosition.Get(), "") << c.result;
  }
}

TEST_F(SignatureDialogTest, SignatureDialogWrongPasswordAndNetworkFailure) {
  // The gateway refuses a wrong login password with the bad-parameters message.
  LoginPassword = std::string("wrong");
  ui::SignaturePositionDialog dialog;
  dialog.show();
  Child<QPushButton>(&dialog, "Button_Login")->click();
  EXPECT_TRUE(dialogs.LastBox().text.startsWith("登录失败，请重新检查您所填写的企业参数。"));

  // A network failure is shown differently from a refusal: an error title, a critical icon and the
  // error object's name.
  sim.Stop();
  Child<QPushButton>(&dialog, "Button_Login")->click();
  auto box = dialogs.LastBox();
  EXPECT_EQ(box.title, "错误...");
  EXPECT_EQ(box.icon, BoxIcon::Critical);
  EXPECT_TRUE(box.text.startsWith(
      "发生错误：请检查您是否可以正常连接互联网?\r\n\r\n错误对象：SoapError\r\n\r\n错误原因："))
      << box.text.toStdString();
  // Neither failure changes the position global.
  EXPECT_EQ(SignaturePosition.Get(), "");
  EXPECT_TRUE(dialog.isVisible());
}

// ---------------------------------------------------------------- layout

// Each field's caption (the label whose buddy it is) and the button row,
// right-aligned against the dialog's margin.
TEST_F(AccountDialogsTest, DialogsShowCaptionsBesideFieldsAndButtonsOnTheRight) {
  // The login dialog is handed an empty connection pointer; the test only looks at its layout.
  std::unique_ptr<Database> connection;
  ui::LoginDialog login(connection);
  ui::ChangePasswordDialog password;
  ui::SignaturePositionDialog signature;
  // rightMargin is the gap between the last button and the dialog's right edge: 40 for login, 24
  // for the other two.
  struct Case {
    QDialog* dialog;
    std::vector<std::pair<const char*, QString>> captions; // field, caption
    const char* lastButton;
    int rightMargin;
  } cases[] = {
      {&login, {{"Edit_QYZH", "用户帐号："}, {"Edit_QYMM", "用户密码："}}, "Button_TC", 40},
      {&password,
       {{"Label_QYZH", "用户  帐号："},
        {"Edit_JQYMM", "旧用户密码："},
        {"Edit_XQYMM", "新用户密码："},
        {"Edit_XQRMM", "新确认密码："}},
       "Button_Cancel",
       24},
      {&signature, {{"Label_DQQM", "当前签名："}, {"Label_QMWZ", "签名位置："}}, "Button_Cancel", 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dialog->objectName().toStdString());
    c.dialog->show();
    for (const auto& [field, caption] : c.captions) {
      QWidget* edit = Child<QWidget>(c.dialog, field);
      QLabel* found = nullptr;
      // A caption is the label whose buddy is the field. If several match, the last one found is
      // kept.
      for (QLabel* label : c.dialog->findChildren<QLabel*>())
        if (label->buddy() == edit) found = label;
      ASSERT_NE(found, nullptr) << field;
      EXPECT_EQ(found->text(), caption);
      // Each caption sits left of its field, with both centred on the same line.
      EXPECT_LT(found->geometry().right(), edit->geometry().left());
      EXPECT_EQ(found->geometry().center().y(), edit->geometry().center().y());
    }
    auto* button = Child<QPushButton>(c.dialog, c.lastButton);
    // QRect::right() is inclusive, hence the +1. For a 400-wide dialog with margin 24, the
    // button's last pixel is x = 375.
    EXPECT_EQ(button->geometry().right() + 1, c.dialog->width() - c.rightMargin);
    // Not resizable: the dialog keeps the size of its content.
    EXPECT_EQ(c.dialog->minimumSize(), c.dialog->maximumSize());
  }
}

} // namespace
} // namespace smevo::test
