// The program entry: settings and directories, one running copy per program
// directory, the application object, the login window, and only after a
// successful login the main window and the wait window, then the event loop.
#include <QApplication>
#include <filesystem>
#include <memory>
#include <string>

#include "app/globals.h"
#include "app/instance.h"
#include "store/database.h"
#include "ui/common/Unit_SearchProgress.h"
#include "ui/common/chinese.h"
#include "ui/common/widgets.h"
#include "ui/main/Unit_Client.h"
#include "ui/main/pages.h"
#include "ui/settings/Unit_DL.h"

int main(int argc, char* argv[]) {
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
    smevo::ui::TForm_DL login(connection);
    if (login.exec() != QDialog::Accepted) return login.Failed() ? 1 : 0;
  }

  smevo::ui::RegisterPages();
  smevo::ui::TForm_Client::InstallManual();

  // The main window takes over the connection the login opened.
  smevo::ui::TForm_Client mainWindow;
  mainWindow.Start([&connection](smevo::ui::TForm_Client& client) {
    client.Connection() = std::move(connection);
    return true;
  });
  QObject::connect(&mainWindow, &smevo::ui::TForm_Client::ExitConfirmed, &app, &QApplication::quit,
                   Qt::QueuedConnection);

  smevo::ui::TForm_SearchProgress waitWindow;
  return app.exec();
}
