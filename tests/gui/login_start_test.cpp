// What the login window does before it is on the screen: nothing that can
// keep the operator waiting. The keyring is asked once it is shown.
#include <QLabel>
#include <QLineEdit>
#include <memory>

#include "app/globals.h"
#include "gui_fixture.h"
#include "store/database.h"
#include "ui/settings/login_dialog.h"

namespace smevo::test {
namespace {

// Counts the keyring's reads.
class CountingVault : public MemoryVault {
public:
  std::optional<std::string> Read(const std::string& account) override {
    ++reads;
    return MemoryVault::Read(account);
  }
  int reads = 0;
};

class LoginStartTest : public GuiTest {
protected:
  LoginStartTest() { ui::InstallVault(&counting); } // GuiTest's destructor takes it out again
  CountingVault counting;
};

TEST_F(LoginStartTest, TheKeyringIsAskedOnceTheWindowIsShownAndOnlyOnce) {
  counting.kept["demo"] = "fromkeyring";
  LoginName = std::string("demo");
  LoginPassword = std::string();
  SavePassword = 1;
  std::unique_ptr<Database> connection;
  ui::LoginDialog dialog(connection);
  EXPECT_EQ(counting.reads, 0);
  EXPECT_EQ(Child<QLineEdit>(&dialog, "Edit_QYMM")->text(), "");
  EXPECT_FALSE(Child<QLabel>(&dialog, "bannerPicture")->pixmap().isNull());
  dialog.show();
  EXPECT_EQ(counting.reads, 1);
  EXPECT_EQ(Child<QLineEdit>(&dialog, "Edit_QYMM")->text(), "fromkeyring");
  dialog.hide();
  dialog.show();
  EXPECT_EQ(counting.reads, 1);
}

} // namespace
} // namespace smevo::test
