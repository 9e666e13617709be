// The program entry: settings and directories, one running copy per program
// directory, the application object, the login window, and only after a
// successful login the main window and the wait window, then the event loop.
#include <QApplication>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/globals.h"
#include "app/instance.h"
#include "store/database.h"
#include "ui/common/chinese.h"
#include "ui/common/wait_window.h"
#include "ui/common/widgets.h"
#include "ui/main/main_window.h"
#include "ui/main/pages.h"
#include "ui/settings/login_dialog.h"

namespace {

// --help and --version answer on the terminal before anything else starts:
// they need no display, settings or store. Returns the exit status, or -1
// when the program should start.
int AnswerCommandLine(int argc, char* argv[]) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--version" || arg == "-V") {
      std::printf("smevo %s\n", SMEVO_VERSION);
      return 0;
    }
    if (arg == "--help" || arg == "-h") {
      std::printf(
          "用法：smevo [--help | --version]\n"
          "Smevo 短信平台的桌面程序：登录短信网关后发送、定时、接收短信，管理客户与短语。\n"
          "主目录（设置 MESSENGER.INI、数据库 DATA/、日志 LOG/）：环境变量 SMEVO_HOME，\n"
          "否则程序所在目录中已有 MESSENGER.INI（便携方式）时为程序所在目录，\n"
          "再否则为 $XDG_DATA_HOME/smevo 或 ~/.local/share/smevo。命令行客户端见 smevo-cli --help。\n");
      return 0;
    }
  }
  return -1;
}

} // namespace

int main(int argc, char* argv[]) {
  if (int answered = AnswerCommandLine(argc, argv); answered >= 0) return answered;
  const std::string exe = smevo::ExecutablePath(argc > 0 ? argv[0] : "smevo");
  smevo::InitializeProcess(exe);

  smevo::SingleInstance single(smevo::AppDir.Get(), std::filesystem::path(exe).filename().string());
  if (!single.Acquired()) return 0; // another copy runs: end silently

  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Smevo"));
  QApplication::setWindowIcon(smevo::ui::Picture("app"));
  // The window hides in the tray: closing the last visible window must not
  // end the program; the exit question does.
  QApplication::setQuitOnLastWindowClosed(false);

  // Qt's own texts (OK, Cancel, file dialogs, calendar) in Chinese.
  smevo::ui::InstallChineseTexts(app);

  // The login window comes first, before anything it does not need is made:
  // the operator sees it as soon as the program starts.
  std::unique_ptr<smevo::Database> connection;
  {
    smevo::ui::LoginDialog login(connection);
    if (login.exec() != QDialog::Accepted) return login.Failed() ? 1 : 0;
  }

  smevo::ui::RegisterPages();
  smevo::ui::MainWindow::InstallManual();

  // The main window takes over the connection the login opened.
  smevo::ui::MainWindow mainWindow;
  mainWindow.Start([&connection](smevo::ui::MainWindow& client) {
    client.Connection() = std::move(connection);
    return true;
  });
  QObject::connect(&mainWindow, &smevo::ui::MainWindow::ExitConfirmed, &app, &QApplication::quit,
                   Qt::QueuedConnection);

  smevo::ui::WaitWindow waitWindow;
  return app.exec();
}
