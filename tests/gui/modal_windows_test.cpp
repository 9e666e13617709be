// The program's own modal windows opened from the main window's menus
// through the modal seam, and the seam's scripted side itself: a test hands
// each window a script that drives it by objectName.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

#include "app/globals.h"
#include "gateway_sim.h"
#include "gui_fixture.h"
#include "store/schema.h"
#include "ui/main/main_window.h"
#include "ui/main/product.h"

namespace smevo::test {
namespace {

using Shown = ui::ScriptedDialogs::Shown;

// Each test starts from a logged-in main window backed by the gateway simulator. `sim` is declared
// before `window`, so it is built first and outlives the window.
class ModalWindowsTest : public GuiTest {
protected:
  ModalWindowsTest() {
    sim.CreateAccount();
    sim.PointSettingsAt();
    LoginPassword = std::string("secret");
    Signature = std::string("【测试公司】");
    // The login step sets the name and opens the store directly, so no login dialog is shown.
    EXPECT_TRUE(window.Start([](ui::MainWindow& client) {
      LoginName = std::string("demo");
      client.Connection() = OpenStore();
      return true;
    }));
  }

  // Chooses the menu entry as the operator would; returns once the window
  // it opens has closed.
  void Choose(const char* action) { Child<QAction>(&window, action)->trigger(); }

  GatewaySim sim;
  ui::MainWindow window;
};

// The script runs while the modal window is open. QPointer shows whether the window was deleted
// once it closed.
TEST_F(ModalWindowsTest, PasswordWindowFromTheMenuIsDrivenByItsControls) {
  QPointer<QDialog> opened;
  dialogs.QueueModal([&](QDialog& d) {
    opened = &d;
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(Child<QLabel>(&d, "Label_QYZH")->text(), "demo");
    auto* oldField = Child<QLineEdit>(&d, "Edit_JQYMM");
    auto* newField = Child<QLineEdit>(&d, "Edit_XQYMM");
    auto* confirm = Child<QLineEdit>(&d, "Edit_XQRMM");
    // Focus starts in the old-password field.
    EXPECT_EQ(d.focusWidget(), oldField);

    // Enter walks the fields; mismatching passwords are refused first.
    TypeText(oldField, "secret");
    // Return moves focus from field to field and then to Button_Login.
    PressKey(oldField, Qt::Key_Return);
    EXPECT_EQ(d.focusWidget(), newField);
    TypeText(newField, "new1");
    PressKey(newField, Qt::Key_Return);
    TypeText(confirm, "new2");
    PressKey(confirm, Qt::Key_Return);
    EXPECT_EQ(d.focusWidget()->objectName(), "Button_Login");
    // The two new passwords differ, so a box refuses the change and focus goes back to the
    // new-password field.
    Child<QPushButton>(&d, "Button_Login")->click();
    EXPECT_EQ(dialogs.LastBox().text, "错误，密码不一致!");
    EXPECT_EQ(d.focusWidget(), newField);

    confirm->clear();
    TypeText(confirm, "new1");
    Child<QPushButton>(&d, "Button_Login")->click();
    EXPECT_EQ(dialogs.LastBox().text, "修改企业登录密码成功");
    EXPECT_TRUE(d.isVisible()); // stays open after a change
    // Leaving with Cancel is why the recorded result is Rejected.
    Child<QPushButton>(&d, "Button_Cancel")->click();
  });
  Choose("actionChangePassword");

  auto modals = dialogs.Modals();
  ASSERT_EQ(modals.size(), 1u);
  EXPECT_EQ(modals[0].objectName, "Form_XGQYMM");
  EXPECT_EQ(modals[0].title, "修改企业密码");
  EXPECT_EQ(modals[0].result, QDialog::Rejected);
  // The window came first, then its two boxes.
  auto shown = dialogs.AllShown();
  // The modal window is followed by the mismatch box and then the success box.
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].kind, ui::ScriptedDialogs::Kind::Modal);
  EXPECT_EQ(shown[2].title, "警告");
  // The new password is stored both locally and on the simulator's account.
  EXPECT_EQ(LoginPassword.Get(), "new1");
  EXPECT_EQ(sim.Account()["password"], "new1");
  EXPECT_TRUE(opened.isNull()); // released once closed
}

// Two windows are opened in turn, and each one takes the next queued script.
TEST_F(ModalWindowsTest, SignatureWindowFromTheMenuShowsThePositionOfWhenItOpened) {
  dialogs.QueueModal([&](QDialog& d) {
    EXPECT_EQ(d.objectName(), "Form_XGQMWZ");
    EXPECT_EQ(Child<QLabel>(&d, "Label_DQQM")->text(), "【测试公司】");
    EXPECT_EQ(Child<QLabel>(&d, "Label_QMWZ")->text(), "短信内容的后面");
    EXPECT_TRUE(Child<QRadioButton>(&d, "RadioButton2")->isChecked());
    Child<QRadioButton>(&d, "RadioButton1")->click();
    // Choosing RadioButton1 and saving stores position "1".
    Child<QPushButton>(&d, "Button_Login")->click();
    EXPECT_EQ(dialogs.LastBox().text, "修改签名位置成功");
    // The label still shows the position read when the window opened, not the new one.
    EXPECT_EQ(Child<QLabel>(&d, "Label_QMWZ")->text(), "短信内容的后面");
  }); // left open: closed as by its close box
  // The second script checks that the saved position is shown when the window is opened again.
  dialogs.QueueModal([&](QDialog& d) {
    EXPECT_EQ(Child<QLabel>(&d, "Label_QMWZ")->text(), "短信内容的前面");
    EXPECT_TRUE(Child<QRadioButton>(&d, "RadioButton1")->isChecked());
    Child<QPushButton>(&d, "Button_Cancel")->click();
  });
  Choose("actionSignaturePosition");
  EXPECT_EQ(SignaturePosition.Get(), "1");
  EXPECT_EQ(sim.Account()["signature_position"], "1");
  Choose("actionSignaturePosition");

  auto modals = dialogs.Modals();
  ASSERT_EQ(modals.size(), 2u);
  for (const Shown& m : modals) {
    EXPECT_EQ(m.title, "修改签名位置");
    EXPECT_EQ(m.result, QDialog::Rejected);
  }
  // Only the save in the first window raised a box.
  EXPECT_EQ(dialogs.Boxes().size(), 1u);
}

TEST_F(ModalWindowsTest, AboutWindowFromTheMenuClosesOnAClick) {
  dialogs.QueueModal([&](QDialog& d) {
    EXPECT_EQ(Child<QLabel>(&d, "Label1")->text(), "产品名称：Smevo短信平台");
    EXPECT_EQ(Child<QLabel>(&d, "Label3")->text(),
              QStringLiteral("公司网址：") + QString::fromUtf8(ui::kSupplierUrl));
    QMouseEvent click(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers the press at once. A press on Label2 ends the window with Accepted.
    QApplication::sendEvent(Child<QLabel>(&d, "Label2"), &click);
    EXPECT_FALSE(d.isVisible());
  });
  Choose("actionAbout");
  auto modals = dialogs.Modals();
  ASSERT_EQ(modals.size(), 1u);
  EXPECT_EQ(modals[0].objectName, "Form_GY");
  EXPECT_EQ(modals[0].result, QDialog::Accepted);
}

// With no script queued, each window is recorded and rejected straight away. No box is raised and
// no request reaches the simulator.
TEST_F(ModalWindowsTest, UnscriptedWindowIsRecordedAndRejectedWithoutWaiting) {
  for (const char* action : {"actionChangePassword", "actionSignaturePosition", "actionAbout"})
    Choose(action);
  auto modals = dialogs.Modals();
  ASSERT_EQ(modals.size(), 3u);
  EXPECT_EQ(modals[0].objectName, "Form_XGQYMM");
  EXPECT_EQ(modals[1].objectName, "Form_XGQMWZ");
  EXPECT_EQ(modals[2].objectName, "Form_GY");
  for (const Shown& m : modals)
    EXPECT_EQ(m.result, QDialog::Rejected);
  EXPECT_TRUE(dialogs.Boxes().empty());
  EXPECT_TRUE(sim.Requests()["requests"].empty());
}

class ModalSeamTest : public GuiTest {};

// The outer window's script opens the inner window through ExecModal. The inner window takes the
// next script in the queue, which accepts it, and the outer one is accepted after that returns.
TEST_F(ModalSeamTest, ScriptsAnswerNestedWindowsInQueueOrder) {
  // An outer window that opens an inner one, as a picker opens an editor.
  QDialog outer;
  outer.setObjectName("outer");
  int innerResult = -1;
  std::vector<QString> order;
  dialogs.QueueModal([&](QDialog& d) {
    order.push_back(d.objectName());
    QDialog inner(&d);
    inner.setObjectName("inner");
    innerResult = ui::ExecModal(inner);
    d.accept();
  });
  dialogs.QueueModal([&](QDialog& d) {
    order.push_back(d.objectName());
    d.accept();
  });
  EXPECT_EQ(ui::ExecModal(outer), QDialog::Accepted);
  EXPECT_EQ(innerResult, QDialog::Accepted);
  EXPECT_EQ(order, (std::vector<QString>{"outer", "inner"}));
  EXPECT_FALSE(outer.isVisible());

  // A window that will not be closed by its close box is ended all the same.
  class Stubborn : public QDialog {
  public:
    // With reject() doing nothing, a close box cannot end this window. The seam still ends it with
    // Rejected.
    void reject() override {}
  } stubborn;
  // An empty script leaves the window open, which is the case that ending as by the close box has
  // to handle.
  dialogs.QueueModal([](QDialog&) {});
  EXPECT_EQ(ui::ExecModal(stubborn), QDialog::Rejected);
  EXPECT_FALSE(stubborn.isVisible());
}

} // namespace
} // namespace smevo::test
