// The program entry: settings and directories, one running copy per program
// directory, the application object, the main window (which runs the login)
// and the wait window, then the event loop.
#include <QApplication>
#include <filesystem>
#include <string>

#include "app/globals.h"
#include "app/instance.h"
#include "ui/common/Unit_SearchProgress.h"
#include "ui/common/chinese.h"
#include "ui/common/widgets.h"
#include "ui/main/Unit_Client.h"
#include "ui/main/pages.h"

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

  smevo::ui::RegisterPages();
  smevo::ui::TForm_Client::InstallManual();

  smevo::ui::TForm_Client mainWindow;
  if (!mainWindow.Start()) return mainWindow.LoginFailed() ? 1 : 0;
  QObject::connect(&mainWindow, &smevo::ui::TForm_Client::ExitConfirmed, &app, &QApplication::quit,
                   Qt::QueuedConnection);

  smevo::ui::TForm_SearchProgress waitWindow;
  return app.exec();
}
