/*
 * Tests the login dialog against a simulated gateway whose account is created and whose address is
 * written to the settings before each test. Each test fills the account and password fields and
 * the remember box, then presses login, Return, clean or exit. It then checks the boxes shown, the
 * global login values, the settings file, the vault's kept passwords and the connection pointer.
 * The connection pointer is handed to the dialog and is set only when a login is accepted and the
 * store opens. The dialogs object records boxes instead of showing them, so a refused login can be
 * checked while the dialog stays open.
 */
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <sys/stat.h>

#include "app/globals.h"
#include "gateway_sim.h"
#include "gui_fixture.h"
#include "store/database.h"
#include "ui/settings/login_dialog.h"

namespace smevo::test {
namespace {

using ui::BoxIcon;
using ui::LoginDialog;

class LoginDialogTest : public GuiTest {
protected:
  // The simulator account and the settings pointing at it must exist before any dialog is built,
  // because the dialog reads settings when it is constructed.
  LoginDialogTest() {
    sim.CreateAccount();
    sim.PointSettingsAt();
  }

  // A shown dialog with the fields filled.
  std::unique_ptr<LoginDialog> Open(const QString& account, const QString& password, bool remember) {
    // The dialog gets the test's connection pointer. The tests find it non-null only after an
    // accepted login.
    auto dialog = std::make_unique<LoginDialog>(connection);
    dialog->show();
    Child<QLineEdit>(dialog.get(), "Edit_QYZH")->setText(account);
    Child<QLineEdit>(dialog.get(), "Edit_QYMM")->setText(password);
    Child<QCheckBox>(dialog.get(), "checkBox_SavePass")->setChecked(remember);
    return dialog;
  }

  static void ClickLogin(LoginDialog& dialog) { Child<QPushButton>(&dialog, "Button_DL")->click(); }

  // "<missing>" is returned when the key is absent, so an empty result means the key exists with
  // an empty value.
  std::string IniValue(const char* key) { return Ini().ReadString(ini::kUserSection, key, "<missing>"); }

  std::unique_ptr<Database> connection;
  GatewaySim sim;
};

TEST_F(LoginDialogTest, LoginEmptyFieldsAreRefusedWithoutRequest) {
  struct Case {
    QString account, password;
    QString message;
    const char* focus;
  } cases[] = {
      {"   ", "secret", "您没有填写用户帐号，请重新填写！", "Edit_QYZH"},
      {"", "secret", "您没有填写用户帐号，请重新填写！", "Edit_QYZH"},
      {"demo", "  ", "您没有填写用户密码，请重新填写！", "Edit_QYMM"},
      // A character the gateway's code page cannot carry is refused like any
      // other wrong input: the dialog stays.
      {"demo\U0001F600", "secret", "用户帐号中的字符“\U0001F600”无法使用，请重新填写！", "Edit_QYZH"},
      {"demo", "se\u20A9", "用户密码中的字符“\u20A9”无法使用，请重新填写！", "Edit_QYMM"},
  };
  // Clear() resets the recorded boxes so that LastBox() belongs to this case only.
  for (const Case& c : cases) {
    dialogs.Clear();
    auto dialog = Open(c.account, c.password, false);
    // Focus is put on the login button first, so the focus check below proves the dialog moved it
    // to the offending field.
    Child<QPushButton>(dialog.get(), "Button_DL")->setFocus();
    ClickLogin(*dialog);
    auto box = dialogs.LastBox();
    EXPECT_EQ(box.title, "警告");
    EXPECT_EQ(box.text, c.message);
    EXPECT_EQ(box.icon, BoxIcon::Warning);
    EXPECT_EQ(dialog->focusWidget()->objectName(), c.focus);
    EXPECT_TRUE(dialog->isVisible());
  }
  // No case reached the gateway: every refusal happens before a request is sent.
  EXPECT_TRUE(sim.Requests()["requests"].empty());
  EXPECT_EQ(connection, nullptr);
}

TEST_F(LoginDialogTest, LoginRefusedKeepsDialogOpenAndChangesNothing) {
  // The settings file is read byte for byte so that it can be compared after the refused login.
  const std::string iniBefore = home.ReadFile("MESSENGER.INI");
  auto dialog = Open("demo", "wrong", true);
  ClickLogin(*dialog);

  auto boxes = dialogs.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "警告");
  EXPECT_TRUE(boxes[0].text.startsWith("登录失败，服务器发生错误：")) << boxes[0].text.toStdString();
  // The box must be longer than its fixed prefix, because the gateway's reason is appended to it.
  EXPECT_GT(boxes[0].text.size(),
            QString("登录失败，服务器发生错误：").size()); // the gateway's reason follows
  EXPECT_TRUE(dialog->isVisible());
  // result() is 0, the value QDialog::Rejected also has, because nothing accepted the dialog.
  EXPECT_EQ(dialog->result(), 0);
  EXPECT_EQ(LoginName.Get(), "");
  EXPECT_EQ(LoginPassword.Get(), "");
  EXPECT_EQ(AccountLimits.Get(), AccountLimitsT{});
  EXPECT_EQ(home.ReadFile("MESSENGER.INI"), iniBefore);
  EXPECT_EQ(connection, nullptr);
  EXPECT_TRUE(vault.kept.empty());

  // Another attempt is possible and sends one more request.
  Child<QLineEdit>(dialog.get(), "Edit_QYMM")->setText("secret");
  ClickLogin(*dialog);
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  // The refused attempt and this one make two requests in total, so the dialog does not retry on
  // its own.
  EXPECT_EQ(sim.Requests()["requests"].size(), 2u);
}

TEST_F(LoginDialogTest, LoginAcceptedFillsAccountValuesAndOpensStore) {
  // The padded account "  demo " is trimmed to "demo" in the globals and in the settings file.
  auto dialog = Open("  demo ", "secret", true);
  ClickLogin(*dialog);

  EXPECT_TRUE(dialogs.Boxes().empty());
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_FALSE(dialog->Failed());
  EXPECT_EQ(LoginName.Get(), "demo");
  EXPECT_EQ(LoginPassword.Get(), "secret");
  EXPECT_EQ(AccountLimits.Get(), (AccountLimitsT{500, 70, 100}));
  EXPECT_EQ(Balance.Get(), "1000");
  EXPECT_EQ(UserSeparator.Get(), ";");
  EXPECT_EQ(IniValue(ini::kUserName), "demo");
  EXPECT_EQ(IniValue(ini::kSavePassword), "1");
  // The keyring took the password, so the settings file keeps none.
  EXPECT_EQ(IniValue(ini::kPassword), "");
  EXPECT_EQ(vault.kept["demo"], "secret");
  ASSERT_NE(connection, nullptr);
  // The store is opened at the path held in ConnectionString, and the file exists afterwards.
  EXPECT_EQ(connection->Path(), ConnectionString.Get());
  EXPECT_TRUE(std::filesystem::exists(ConnectionString.Get()));
}

TEST_F(LoginDialogTest, LoginRememberFallsBackToOwnerOnlySettingsWithoutKeyring) {
  // Without a keyring, the remembered password goes into the settings file instead.
  vault.available = false;
  auto dialog = Open("demo", "secret", true);
  ClickLogin(*dialog);
  ASSERT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(IniValue(ini::kPassword), "secret");
  EXPECT_EQ(IniValue(ini::kSavePassword), "1");
  struct stat st {};
  ASSERT_EQ(::stat(Ini().Path().c_str(), &st), 0);
  // Masking with 0777 keeps only the permission bits. 0600 means only the owner can read and write
  // the file.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(LoginDialogTest, LoginWithoutRememberForgetsThePassword) {
  // A password remembered earlier in both places must be removed by a login without remember.
  vault.kept["demo"] = "old";
  Ini().WriteString(ini::kUserSection, ini::kPassword, "old");
  auto dialog = Open("demo", "secret", false);
  ClickLogin(*dialog);
  ASSERT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(IniValue(ini::kPassword), "");
  EXPECT_EQ(IniValue(ini::kSavePassword), "0");
  EXPECT_TRUE(vault.kept.empty());

  // The next start offers an empty password and an unticked box.
  LoadSettings();
  LoginDialog next(connection);
  EXPECT_EQ(Child<QLineEdit>(&next, "Edit_QYZH")->text(), "demo");
  EXPECT_EQ(Child<QLineEdit>(&next, "Edit_QYMM")->text(), "");
  EXPECT_FALSE(Child<QCheckBox>(&next, "checkBox_SavePass")->isChecked());
}

TEST_F(LoginDialogTest, LoginOpensWithRememberedAccount) {
  struct Case {
    std::string iniPassword;
    std::optional<std::string> keyring;
    int save;
    QString shown;
  } cases[] = {
      {"fromini", std::nullopt, 1, "fromini"}, // an existing G_PASSWORD is honoured
      {"", "fromkeyring", 1, "fromkeyring"},
      {"", "fromkeyring", 0, ""}, // not remembered: the keyring is not asked
  };
  // The globals are set directly, as loading the settings would set them. The vault is emptied
  // first so cases do not leak into each other.
  for (const Case& c : cases) {
    vault.kept.clear();
    if (c.keyring) vault.kept["demo"] = *c.keyring;
    LoginName = std::string("demo");
    LoginPassword = c.iniPassword;
    SavePassword = c.save;
    LoginDialog dialog(connection);
    dialog.show();
    EXPECT_EQ(Child<QLineEdit>(&dialog, "Edit_QYZH")->text(), "demo");
    EXPECT_EQ(Child<QLineEdit>(&dialog, "Edit_QYMM")->text(), c.shown);
    EXPECT_EQ(Child<QCheckBox>(&dialog, "checkBox_SavePass")->isChecked(), c.save == 1);
    EXPECT_EQ(dialog.focusWidget(), Child<QLineEdit>(&dialog, "Edit_QYZH"));
  }
}

TEST_F(LoginDialogTest, LoginEnterMovesToPasswordThenLogsIn) {
  auto dialog = Open("demo", "secret", false);
  auto* account = Child<QLineEdit>(dialog.get(), "Edit_QYZH");
  auto* password = Child<QLineEdit>(dialog.get(), "Edit_QYMM");
  // Return in the account field only moves focus and sends no request. Return in the password
  // field logs in.
  PressKey(account, Qt::Key_Return);
  EXPECT_EQ(dialog->focusWidget(), password);
  EXPECT_TRUE(sim.Requests()["requests"].empty());
  PressKey(password, Qt::Key_Return);
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(sim.Requests()["requests"].size(), 1u);
}

// The injected reply is well formed except for MaxUserCount "many", which is not a number.
TEST_F(LoginDialogTest, LoginNonNumberLimitEndsWithErrorBox) {
  sim.Inject("raw", 1, 0,
             "<?xml version=\"1.0\" encoding=\"gbk\"?>"
             "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
             "<SendAuthUserRsp xmlns=\"http://tempuri.org/vlimserver/\"><StatusCode>0</StatusCode>"
             "<StatusText>成功</StatusText><SMSCount>80</SMSCount><MMSCount>0</MMSCount>"
             "<MaxSMSlength>500</MaxSMSlength><UnitSMSlength>70</UnitSMSlength>"
             "<MaxUserCount>many</MaxUserCount><UserSepartor>;</UserSepartor></SendAuthUserRsp>"
             "</soap:Body></soap:Envelope>");
  auto dialog = Open("demo", "secret", false);
  ClickLogin(*dialog);

  auto box = dialogs.LastBox();
  // A reply that cannot be parsed gives "错误..." with a Critical icon. The box names FormatError
  // and the bad value, and the dialog closes with Failed() true.
  EXPECT_EQ(box.title, "错误...");
  EXPECT_EQ(box.icon, BoxIcon::Critical);
  EXPECT_TRUE(box.text.startsWith(
      "发生错误：请检查您是否可以正常连接互联网?\r\n\r\n错误对象：FormatError\r\n\r\n错误原因："))
      << box.text.toStdString();
  EXPECT_TRUE(box.text.contains("many"));
  EXPECT_NE(dialog->result(), QDialog::Accepted);
  EXPECT_TRUE(dialog->Failed());
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(connection, nullptr);
  // What was written before the bad limit stays written.
  EXPECT_EQ(IniValue(ini::kUserName), "demo");
}

TEST_F(LoginDialogTest, LoginNetworkFailureIsShownAsRefusal) {
  // With the simulator stopped, the network error is shown as a refused login and the dialog stays
  // open.
  sim.Stop();
  auto dialog = Open("demo", "secret", false);
  ClickLogin(*dialog);
  auto box = dialogs.LastBox();
  EXPECT_EQ(box.title, "警告");
  EXPECT_TRUE(box.text.startsWith("登录失败，服务器发生错误：网络异常:")) << box.text.toStdString();
  EXPECT_TRUE(dialog->isVisible());
}

// A gateway that accepts but does not answer: the dialog says it is logging
// in, and "取消" aborts the request and gives the fields back.
TEST_F(LoginDialogTest, AWaitingLoginCanBeCancelled) {
  sim.Inject("delay", 1, 60000);
  auto dialog = Open("demo", "secret", false);
  auto* exitButton = Child<QPushButton>(dialog.get(), "Button_TC");
  auto* status = Child<QLabel>(dialog.get(), "Label_Wait");
  QString whileWaiting, buttonWhileWaiting;
  bool fieldsLocked = false;
  // ClickLogin blocks until the request ends, so this timer runs while it waits. The timer records
  // the status text, the exit button's text and whether the fields are locked, then clicks that
  // button, which cancels.
  QTimer::singleShot(300, dialog.get(), [&] {
    whileWaiting = status->text();
    buttonWhileWaiting = exitButton->text();
    fieldsLocked = !Child<QLineEdit>(dialog.get(), "Edit_QYZH")->isEnabled() &&
                   !Child<QPushButton>(dialog.get(), "Button_DL")->isEnabled();
    exitButton->click();
  });
  // This call returns only after the cancel has ended the request, and no box is shown.
  ClickLogin(*dialog); // returns once the request has ended
  EXPECT_EQ(whileWaiting, "正在登录…");
  EXPECT_EQ(buttonWhileWaiting, "取消");
  EXPECT_TRUE(fieldsLocked);
  EXPECT_TRUE(dialogs.Boxes().empty());
  EXPECT_EQ(status->text(), "已取消登录。");
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_TRUE(Child<QLineEdit>(dialog.get(), "Edit_QYZH")->isEnabled());
  EXPECT_EQ(exitButton->text(), "退出");
  EXPECT_EQ(connection, nullptr);
  // The dialog is usable again: the next login goes through.
  ClickLogin(*dialog);
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

TEST_F(LoginDialogTest, LoginCleanEmptiesFieldsAndExitLeaves) {
  auto dialog = Open("demo", "secret", true);
  // Clean empties both fields but leaves the remember box ticked.
  Child<QPushButton>(dialog.get(), "Button_Clean")->click();
  EXPECT_EQ(Child<QLineEdit>(dialog.get(), "Edit_QYZH")->text(), "");
  EXPECT_EQ(Child<QLineEdit>(dialog.get(), "Edit_QYMM")->text(), "");
  EXPECT_TRUE(Child<QCheckBox>(dialog.get(), "checkBox_SavePass")->isChecked());
  EXPECT_TRUE(dialog->isVisible());

  // Exit rejects the dialog without marking it failed, and no box or picker was shown during the
  // whole test.
  Child<QPushButton>(dialog.get(), "Button_TC")->click();
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
  EXPECT_FALSE(dialog->Failed());
  EXPECT_TRUE(dialogs.AllShown().empty());
}

TEST_F(LoginDialogTest, LoginStoreThatCannotOpenEndsWithErrorBox) {
  // A directory where the store file should be: it cannot be opened.
  std::filesystem::create_directories(ConnectionString.Get());
  auto dialog = Open("demo", "secret", false);
  ClickLogin(*dialog);
  auto box = dialogs.LastBox();
  EXPECT_EQ(box.title, "错误...");
  EXPECT_EQ(box.icon, BoxIcon::Critical);
  EXPECT_TRUE(box.text.startsWith("发生错误：")) << box.text.toStdString();
  // Unlike the reply-format failure, this box has no "错误对象" part.
  EXPECT_FALSE(box.text.contains("错误对象"));
  EXPECT_TRUE(dialog->Failed());
  EXPECT_EQ(connection, nullptr);
  // The account name was taken over before the store failed, and it is not rolled back.
  EXPECT_EQ(LoginName.Get(), "demo"); // the account values were already taken over
}

} // namespace
} // namespace smevo::test
