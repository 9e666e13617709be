// The program entry: settings and directories, one running copy per program
// directory, the application object, the login window, and only after a
// successful login the main window and the wait window, then the event loop.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unistd.h>

#include "app/core_dumps.h"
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

constexpr const char* kNoDisplay =
    "smevo：没有可用的图形显示，无法打开窗口。请在图形桌面中启动（需要 DISPLAY 或 WAYLAND_DISPLAY），"
    "或改用命令行客户端 smevo-cli。\n";

bool EnvironmentSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// Whether one of the window systems Qt would try can be reached, as far as
// the environment tells: X11 ("xcb") needs DISPLAY, Wayland WAYLAND_DISPLAY
// (or the compositor's default socket); any other platform named by
// -platform or QT_QPA_PLATFORM (offscreen, vnc, eglfs...) is Qt's to judge.
bool DisplayAvailable(int argc, char* argv[]) {
  std::string platforms;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string_view(argv[i]) == "-platform") platforms = argv[i + 1];
  if (platforms.empty() && EnvironmentSet("QT_QPA_PLATFORM")) platforms = std::getenv("QT_QPA_PLATFORM");
  if (platforms.empty()) platforms = "xcb;wayland";
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const bool waylandSocket = EnvironmentSet("WAYLAND_DISPLAY") ||
                             (runtime != nullptr && *runtime != '\0' &&
                              ::access((std::string(runtime) + "/wayland-0").c_str(), F_OK) == 0);
  std::size_t start = 0;
  while (start <= platforms.size()) {
    std::size_t end = platforms.find(';', start);
    if (end == std::string::npos) end = platforms.size();
    const std::string name = platforms.substr(start, end - start);
    const std::string base = name.substr(0, name.find(':')); // "xcb:option=..."
    if (base == "xcb") {
      if (EnvironmentSet("DISPLAY")) return true;
    } else if (base.rfind("wayland", 0) == 0) {
      if (waylandSocket) return true;
    } else if (!base.empty()) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

// While the application object is made: a platform plugin that cannot start
// (a display that does not answer) ends the program with the sentence above
// and status 2 instead of Qt's abort. Other messages go on as before.
QtMessageHandler previousHandler = nullptr;
void PlatformStartHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtFatalMsg) {
    std::fputs(kNoDisplay, stderr);
    std::fflush(stderr);
    ::_exit(2);
  }
  if (previousHandler) previousHandler(type, context, message);
}

} // namespace

int main(int argc, char* argv[]) {
  // The program holds the gateway password: no core file, no attaching.
  smevo::DisableCoreDumps();
  if (int answered = AnswerCommandLine(argc, argv); answered >= 0) return answered;
  if (!DisplayAvailable(argc, argv)) {
    std::fputs(kNoDisplay, stderr);
    return 2;
  }
  const std::string exe = smevo::ExecutablePath(argc > 0 ? argv[0] : "smevo");
  smevo::InitializeProcess(exe);

  smevo::SingleInstance single(smevo::AppDir.Get(), std::filesystem::path(exe).filename().string());
  if (!single.Acquired()) return 0; // another copy runs: end silently

  previousHandler = qInstallMessageHandler(PlatformStartHandler);
  QApplication app(argc, argv);
  qInstallMessageHandler(previousHandler);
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
