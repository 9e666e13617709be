/*
 * Builds the main window around a scrollable right-hand panel. Its stacked layout shows a home
 * panel until pages are hosted; each page is made on first use by its factory, after login. Start
 * runs the login, then sets the timed-scan interval, fills the status bar and starts the receiver
 * and database bridge workers. The window owns these workers along with the timed-message workers,
 * and stops them all on destruction or on a confirmed close. A file-scope pointer to the live
 * window lets the balance listener, which may be called from any thread, post the new balance back
 * to the user-interface thread.
 */
#include "ui/main/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QStackedLayout>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "app/datetime.h"
#include "app/globals.h"
#include "gateway/gateway.h"
#include "services/bridge.h"
#include "services/receiver.h"
#include "services/timed_scan.h"
#include "services/worker.h"
#include "store/database.h"
#include "ui/common/dialogs.h"
#include "ui/common/off_thread.h"
#include "ui/common/ui_text.h"
#include "ui/common/widgets.h"
#include "ui/common/worker_posting.h"
#include "ui/main/about_box.h"
#include "ui/main/product.h"
#include "ui/settings/change_password_dialog.h"
#include "ui/settings/login_dialog.h"
#include "ui/settings/signature_position_dialog.h"

namespace smevo::ui {

namespace {

// The constructor sets this pointer, and only the destructor of the same window clears it. The
// queued balance update checks it when it runs, so an update that arrives after the window is gone
// is dropped.
MainWindow* instance = nullptr;

// One hour in milliseconds, the scan interval used until login sets the real one.
constexpr int kHourMs = 3600000;

// One toolbar button: its page and the slot its click calls. The page also indexes pageButtons_.
struct PageButton {
  const char* objectName;
  const char* caption;
  const char* picture;
  PageId page;
  void (MainWindow::*handler)();
};

} // namespace

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent), timedWorkers_(std::make_shared<WorkerGroup>()) {
  instance = this;
  setObjectName("Form_Client");
  setWindowTitle(QStringLiteral("Smevo"));
  setWindowIcon(Picture("app"));

  Panel_Right = new QWidget(this);
  Panel_Right->setObjectName("Panel_Right");
  Panel_Right->setAutoFillBackground(true);
  stack_ = new QStackedLayout(Panel_Right);
  stack_->setContentsMargins(0, 0, 0, 0);
  // On a small screen a page taller or wider than the room left between the
  // toolbar and the status bar scrolls instead of pushing them off the screen.
  auto* scroller = new QScrollArea(this);
  scroller->setObjectName("ScrollBox_Right");
  scroller->setFrameShape(QFrame::NoFrame);
  scroller->setWidgetResizable(true);
  scroller->setWidget(Panel_Right);
  setCentralWidget(scroller);

  // What Panel_Right shows until a page is hosted.
  homePanel_ = new QWidget(Panel_Right);
  homePanel_->setObjectName("homePanel");
  homePanel_->setStyleSheet(QStringLiteral("#homePanel { background: #eef5fc; }"));
  auto* homeLayout = new QVBoxLayout(homePanel_);
  auto* logo = new QLabel(homePanel_);
  logo->setPixmap(Picture("app").pixmap(96, 96));
  logo->setAlignment(Qt::AlignCenter);
  auto* name = new QLabel(QString::fromUtf8(kProductName), homePanel_);
  name->setObjectName("homeTitle");
  name->setAlignment(Qt::AlignCenter);
  QFont big = name->font();
  big.setPointSizeF(big.pointSizeF() * 1.8);
  big.setBold(true);
  name->setFont(big);
  homeLayout->addStretch(2);
  homeLayout->addWidget(logo);
  homeLayout->addWidget(name);
  homeLayout->addStretch(3);
  stack_->addWidget(homePanel_);

  BuildMenus();
  BuildToolbar();
  BuildStatusBar();
  BuildTray();

  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  // Each tick hands the timed messages that fell due to their workers, which
  // this window owns; a failed scan is silent and the next tick tries again.
  timedScan_ = [this] { RunTimedScan(timedWorkers_); };
  connect(Timer1, &QTimer::timeout, this, &MainWindow::ScanTimedMessages);

  // The balance pane follows every send, whichever thread made it.
  SetBalanceListener([](const std::string& balance) {
    // Posting to the application object lets the call come from a helper thread. The text is
    // converted first, so the queued lambda holds its own copy.
    if (QCoreApplication* app = QCoreApplication::instance()) {
      QMetaObject::invokeMethod(
          app,
          [text = Q(balance)] {
            if (instance) instance->ShowBalance(text);
          },
          Qt::QueuedConnection);
    }
  });

  // 800 by 600 is assumed when there is no primary screen, which selects that preset in
  // PlacementFor.
  QSize screen(800, 600);
  if (QScreen* primary = QGuiApplication::primaryScreen()) screen = primary->size();
  ApplyPlacement(PlacementFor(screen));
}

MainWindow::~MainWindow() {
  // Workers are stopped and joined before the listener is dropped and the pointer cleared, so no
  // send can report into a window that is being destroyed.
  StopWorkers();
  SetBalanceListener({});
  if (instance == this) instance = nullptr;
}

MainWindow* MainWindow::Instance() { return instance; }

// ---------------------------------------------------------------- building

void MainWindow::BuildMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName("MainMenu1");

  QMenu* system = bar->addMenu(QStringLiteral("系统"));
  system->setObjectName("menuSystem");
  // Adds an action and connects it to its slot; a null picture leaves the action without an icon.
  auto add = [this](QMenu* menu, const char* objectName, const QString& text, const char* picture,
                    void (MainWindow::*handler)()) {
    QAction* action = menu->addAction(text);
    action->setObjectName(objectName);
    if (picture) action->setIcon(Picture(picture));
    connect(action, &QAction::triggered, this, handler);
    return action;
  };
  add(system, "actionChangePassword", QStringLiteral("修改企业密码"), "key", &MainWindow::ChangePassword);
  system->addSeparator();
  add(system, "actionSignaturePosition", QStringLiteral("修改签名位置"), "signature",
      &MainWindow::ChangeSignaturePosition);
  system->addSeparator();
  add(system, "actionBackup", QStringLiteral("数据备份"), "backup", &MainWindow::BackupDatabase);
  system->addSeparator();
  add(system, "actionExit", QStringLiteral("退出程序[&X]"), "exit", &MainWindow::Exit);

  QMenu* home = bar->addMenu(QStringLiteral("主页"));
  home->setObjectName("menuHome");
  add(home, "actionHomePage", QStringLiteral("公司主页[&A]"), "home", &MainWindow::OpenHomePage);
  // All three home-menu entries open the same supplier page.
  add(home, "actionAfterSales", QStringLiteral("售后服务[&B]"), nullptr, &MainWindow::OpenHomePage);
  home->addSeparator();
  add(home, "actionContact", QStringLiteral("联系方式[&C]"), nullptr, &MainWindow::OpenHomePage);

  QMenu* help = bar->addMenu(QStringLiteral("帮助"));
  help->setObjectName("menuHelp");
  add(help, "actionManual", QStringLiteral("操作手册"), "manual", &MainWindow::OpenManual);
  help->addSeparator();
  add(help, "actionAbout", QStringLiteral("关于......"), "about", &MainWindow::ShowAbout);
}

void MainWindow::BuildToolbar() {
  // The order of this table is the order of the buttons on the toolbar.
  static const PageButton kButtons[] = {
      {"Button_YHGL", "客户管理", "customers", PageId::Customers, &MainWindow::ShowCustomers},
      {"Button_JSDX", "发送短信", "compose", PageId::Compose, &MainWindow::ShowCompose},
      {"Button_YJBJ", "查看定时短信", "timed", PageId::TimedMessages, &MainWindow::ShowTimedMessages},
      {"Button_JSYJ", "查看历史短信", "history", PageId::SentHistory, &MainWindow::ShowSentHistory},
      {"SpeedButton1", "收件箱", "inbox", PageId::Inbox, &MainWindow::ShowInbox},
      {"Button_FSZT", "短语库", "phrases", PageId::Phrases, &MainWindow::ShowPhrases},
      {"Button_XTSZ", "系统设置", "settings", PageId::Settings, &MainWindow::ShowSettings},
  };
  QToolBar* toolbar = addToolBar(QStringLiteral("工具栏"));
  toolbar->setObjectName("ToolBar1");
  toolbar->setMovable(false);
  toolbar->setFloatable(false);
  toolbar->setFixedHeight(65);
  toolbar->setIconSize(QSize(32, 32));
  toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  toolbar->setContextMenuPolicy(Qt::PreventContextMenu);

  auto makeButton = [toolbar](const char* objectName, const char* caption, const char* picture) {
    auto* button = new QToolButton(toolbar);
    button->setObjectName(objectName);
    button->setText(QString::fromUtf8(caption));
    button->setIcon(Picture(picture));
    button->setIconSize(QSize(32, 32));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    button->setMinimumWidth(72);
    // The first button gets no separator before it, because the toolbar has no actions yet.
    if (!toolbar->actions().isEmpty()) toolbar->addSeparator(); // lines between the buttons
    toolbar->addWidget(button);
    return button;
  };
  for (const PageButton& b : kButtons) {
    QToolButton* button = makeButton(b.objectName, b.caption, b.picture);
    // A page that is not part of this build keeps its button disabled.
    button->setEnabled(FindPage(b.page) != nullptr);
    connect(button, &QToolButton::clicked, this, b.handler);
    // Indexed by the PageId value, so pageButtons_ needs a slot for every page id in the table.
    pageButtons_[static_cast<int>(b.page)] = button;
  }
  // The exit button comes last and has no page, so nothing disables it.
  QToolButton* exit = makeButton("Button_Exit", "退出系统", "exit");
  connect(exit, &QToolButton::clicked, this, &MainWindow::Exit);
}

void MainWindow::BuildStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName("StatusBar1");
  auto pane = [this](const char* objectName) {
    auto* label = new QLabel(this);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText); // an account name is shown as written
    label->setContentsMargins(4, 0, 4, 0);
    return label;
  };
  accountPane_ = pane("accountPane");
  accountPane_->setFixedWidth(171);
  balancePane_ = pane("balancePane");
  clockPane_ = pane("clockPane");
  clockPane_->setFixedWidth(217);
  bar->addWidget(accountPane_);
  // The balance pane takes the stretch. The outage panes that StartServices adds later also use
  // addWidget and land after it.
  bar->addWidget(balancePane_, 1);
  bar->addPermanentWidget(clockPane_);

  clockTimer_ = new QTimer(this);
  clockTimer_->setInterval(1000);
  connect(clockTimer_, &QTimer::timeout, this, &MainWindow::UpdateClock);
  clockTimer_->start();
  // Called once now so the clock shows before the first one-second tick.
  UpdateClock();
}

void MainWindow::BuildTray() {
  // Without a tray (a bare X server, offscreen) the window simply minimises
  // to the task bar and nothing is hidden beyond reach.
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
  trayIcon_ = new QSystemTrayIcon(Picture("app"), this);
  trayIcon_->setObjectName("TrayIcon1");
  trayIcon_->setToolTip(QStringLiteral("Smevo"));
  auto* menu = new QMenu(this);
  menu->setObjectName("PopupMenu_Tray");
  QAction* show = menu->addAction(QStringLiteral("显示主窗体(&A)"));
  show->setObjectName("actionTrayShow");
  connect(show, &QAction::triggered, this, &MainWindow::ShowFromTray);
  menu->addSeparator();
  QAction* exit = menu->addAction(QStringLiteral("退出(&X)"));
  exit->setObjectName("actionTrayExit");
  connect(exit, &QAction::triggered, this, &MainWindow::Exit);
  trayIcon_->setContextMenu(menu);
  // Only a double click restores the window; other activations are ignored.
  connect(trayIcon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::DoubleClick) ShowFromTray();
  });
  trayIcon_->show();
}

// ---------------------------------------------------------------- placement

MainWindow::Placement MainWindow::PlacementFor(QSize screen) {
  Placement p;
  // Only exact matches count. A 640 by 480 screen gets a maximised, fixed window of the screen's
  // size. 800 by 600 is maximised, with a normal size of 808 by 580 bounded to 800 by 580. Any
  // other size, larger or smaller, gets 808 by 600 with that as its minimum.
  if (screen == QSize(640, 480)) {
    p.maximized = true;
    p.resizable = false;
    p.size = screen;
  } else if (screen == QSize(800, 600)) {
    p.maximized = true;
    // Without a window manager "maximised" does nothing: the normal size
    // must fit the screen too.
    p.size = QSize(808, 580).boundedTo(screen);
  } else {
    p.size = QSize(808, 600);
    p.minimum = QSize(808, 600);
  }
  return p;
}

void MainWindow::ApplyPlacement(const Placement& placement) {
  placement_ = placement;
  // An invalid minimum lifts any minimum set earlier.
  setMinimumSize(placement.minimum.isValid() ? placement.minimum : QSize(0, 0));
  // A screen narrower than the designed 808 pixels gets the compact toolbar:
  // the buttons as wide as their captions, which use a slightly smaller font.
  const bool compact = placement.size.width() < 800;
  // Only buttons parented directly to the toolbar change. The 800 preset's width of 800 is not
  // below 800, so of the three presets only the 640 one turns compact.
  for (QToolButton* button : findChildren<QToolButton*>()) {
    if (button->parentWidget() == nullptr ||
        button->parentWidget()->objectName() != QStringLiteral("ToolBar1"))
      continue;
    button->setMinimumWidth(compact ? 0 : 72);
    QFont font = button->font();
    font.setPointSizeF(compact ? QApplication::font().pointSizeF() * 0.9 : QApplication::font().pointSizeF());
    button->setFont(font);
  }
  // expandedTo keeps the window at least its minimum; in the 640 preset the size stays 640 by 480.
  resize(placement.size.expandedTo(placement.minimum));
  // A non-resizable placement sets the fixed-size hint and drops the maximise button.
  setWindowFlag(Qt::MSWindowsFixedSizeDialogHint, !placement.resizable);
  setWindowFlag(Qt::WindowMaximizeButtonHint, placement.resizable);
  if (QScreen* primary = QGuiApplication::primaryScreen()) {
    QRect area = primary->availableGeometry();
    // The window is centred on the primary screen's available area, which leaves out task bars.
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
}

// ---------------------------------------------------------------- start

bool MainWindow::RunLoginDialog() {
  // LoginDialog is given connection_. Failed() is recorded whether the dialog was accepted or not.
  LoginDialog login(connection_);
  int result = login.exec();
  loginFailed_ = login.Failed();
  return result == QDialog::Accepted;
}

bool MainWindow::Start(const LoginRunner& login) {
  // The timer runs from the start; the real interval is set after the login.
  Timer1->setInterval(kHourMs);
  Timer1->start();
  QCoreApplication::processEvents();

  // A supplied runner replaces the dialog. Either way a false result leaves the window hidden and
  // the services unstarted.
  bool ok = login ? login(*this) : RunLoginDialog();
  if (!ok) return false;

  // Set here, before anything can restore the window: ShowFromTray does nothing until LoggedIn is
  // true.
  LoggedIn = true;
  // From now on closeEvent asks before quitting; before this point a close simply ends.
  started_ = true;
  ShowPage(PageId::Compose);
  Timer1->setInterval(TimedScanIntervalMs(TimedScanMinutes.load()));
  accountPane_->setText(QStringLiteral("登录用户:") + Q(LoginName.Get()));
  ShowBalance(Q(Balance.Get()));
  StartServices();

  // maximized comes from PlacementFor, so the 640 and 800 presets open maximised.
  if (placement_.maximized) {
    showMaximized();
  } else {
    show();
  }
  return true;
}

// ---------------------------------------------------------------- pages

QWidget* MainWindow::Page(PageId id) {
  int index = static_cast<int>(id);
  // Pages are made on first use and kept, so a second call for the same id returns the stored
  // widget. A missing factory or database returns null without storing anything, so a later call
  // tries again.
  if (!pages_[index]) {
    const PageFactory* factory = FindPage(id);
    if (!factory || !Db()) return nullptr; // pages are made after the login
    QWidget* page = (*factory)(*Db(), LinksOf(*this));
    if (!page) return nullptr;
    page->setParent(Panel_Right, Qt::Widget); // no border, no title bar
    stack_->addWidget(page);
    pages_[index] = page;
  }
  return pages_[index];
}

bool MainWindow::ShowPage(PageId id) {
  QWidget* page = Page(id);
  if (!page) return false;
  HostPage(page);
  return true;
}

void MainWindow::HostPage(QWidget* page) {
  Panel_Right->raise();
  // A page that was made elsewhere, or has left the stack, is hidden and re-parented before it is
  // added, so it does not show as a window of its own.
  if (page->parentWidget() != Panel_Right || stack_->indexOf(page) < 0) {
    page->hide();
    page->setParent(Panel_Right, Qt::Widget);
    stack_->addWidget(page);
  }
  stack_->setCurrentWidget(page);
  page->show();
}

QWidget* MainWindow::CurrentPage() const {
  QWidget* current = stack_->currentWidget();
  // The home panel counts as no page.
  return current == homePanel_ ? nullptr : current;
}

// ---------------------------------------------------------------- status bar

void MainWindow::ShowBalance(const QString& balance) {
  balancePane_->setText(QStringLiteral("可用余额:") + balance);
}

QString MainWindow::ClockText() {
  // Index 0 is Sunday. The clamp keeps an out-of-range weekday within the table.
  static const char* const kWeekdays[] = {"星期日", "星期一", "星期二", "星期三",
                                          "星期四", "星期五", "星期六"};
  LocalTime t = ToLocal(Now());
  // Every field is zero-padded: month 7 and minute 5 become 07 and 05, and the year is padded to
  // four digits.
  return QStringLiteral("%1年%2月%3日 %4:%5:%6 %7")
      .arg(t.year, 4, 10, QChar(u'0'))
      .arg(t.month, 2, 10, QChar(u'0'))
      .arg(t.day, 2, 10, QChar(u'0'))
      .arg(t.hour, 2, 10, QChar(u'0'))
      .arg(t.minute, 2, 10, QChar(u'0'))
      .arg(t.second, 2, 10, QChar(u'0'))
      .arg(QString::fromUtf8(kWeekdays[std::clamp(t.weekday, 0, 6)]));
}

void MainWindow::UpdateClock() { clockPane_->setText(ClockText()); }

void MainWindow::ScanTimedMessages() {
  if (timedScan_) timedScan_();
}

// ---------------------------------------------------------------- workers

PollingWorker& MainWindow::AdoptWorker(std::unique_ptr<PollingWorker> worker) {
  // The window owns each worker. The returned reference stays valid as more are added, because the
  // vector holds pointers and the workers do not move.
  services_.push_back(std::move(worker));
  return *services_.back();
}

void MainWindow::StartServices() {
  // An outage of a service (the customer's database, the gateway, the store)
  // shows in a pane of its own in the status bar until the service recovers.
  auto outagePane = [this](const char* objectName) {
    // Each pane is made on its service's first report and then found again by its object name. A
    // recovered service only hides its pane, which keeps the last text.
    return [this, objectName](bool down, const std::string& text) {
      auto* label = statusBar()->findChild<QLabel*>(QString::fromLatin1(objectName));
      if (!label) {
        label = new QLabel(this);
        label->setObjectName(QString::fromLatin1(objectName));
        label->setTextFormat(Qt::PlainText);
        label->setStyleSheet(QStringLiteral("color: #C00000"));
        statusBar()->addWidget(label);
      }
      label->setText(QString::fromStdString(text));
      label->setToolTip(QString::fromStdString(text));
      label->setVisible(down);
    };
  };
  // These checks add each worker once, even if StartServices runs again.
  if (!receiver_) {
    WorkerCallbacks callbacks;
    callbacks.outage = outagePane("receiverOutagePane");
    receiver_ = &AdoptWorker(Receiver::Make(ui::PostedTo(this, std::move(callbacks))));
    // The receiver is resumed at start only when AutoReceive is exactly 1.
    if (AutoReceive == 1) receiver_->Resume();
  }
  if (!bridge_) {
    WorkerCallbacks callbacks;
    callbacks.outage = outagePane("bridgeOutagePane");
    // A finished bridge clears BridgeStarted before listeners hear BridgeStateChanged.
    callbacks.stateChanged = [this](WorkerState state) {
      if (state == WorkerState::Finished) BridgeStarted = false;
      emit BridgeStateChanged();
    };
    bridge_ = &AdoptWorker(DatabaseBridge::Make(ui::PostedTo(this, std::move(callbacks))));
    if (AutoBridge == 1) StartBridge(*bridge_);
  }
}

void MainWindow::StopWorkers() {
  // The timer stops first, so no scan hands new messages to the timed workers during shutdown.
  Timer1->stop();
  // Every stop request first, so that the workers wind down side by side.
  for (auto& service : services_)
    service->RequestStop();
  timedWorkers_->RequestStop();
  for (auto& service : services_)
    service->Join();
  timedWorkers_->Wait();
}

// ---------------------------------------------------------------- tray, close

void MainWindow::ShowFromTray() {
  // Before login the tray cannot restore the window.
  if (!LoggedIn) return;
  setWindowState(windowState() & ~Qt::WindowMinimized);
  show();
  raise();
  activateWindow();
}

void MainWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // Minimised with a tray: retreat into it (the window and its task-bar
  // entry disappear; the tray menu brings them back).
  if (event->type() == QEvent::WindowStateChange && isMinimized() && trayIcon_ && trayIcon_->isVisible()) {
    // Hiding is deferred to the next turn of the event loop, after the minimise has finished. It
    // is skipped if the window was restored in the meantime.
    QTimer::singleShot(0, this, [this] {
      if (isMinimized()) hide();
    });
  }
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Before a successful Start, a close needs no confirmation and stops nothing.
  if (!started_) {
    event->accept();
    return;
  }
  if (!AskOkCancel(this, QStringLiteral("您真的要退出程序吗？"))) {
    event->ignore();
    return;
  }
  // The window hides at once, since StopWorkers joins every worker and may take a while.
  hide();
  event->accept();
  // The program ends next: nothing may be left running behind it.
  StopWorkers();
  emit ExitConfirmed();
}

// ---------------------------------------------------------------- menus

// The account dialogs and the about box are made per use, opened through the
// modal seam and released when they close.
void MainWindow::ChangePassword() {
  ChangePasswordDialog dialog(this);
  ExecModal(dialog);
}

void MainWindow::ChangeSignaturePosition() {
  SignaturePositionDialog dialog(this);
  ExecModal(dialog);
}

void MainWindow::BackupDatabase() {
  FileDialogOptions options;
  options.title = QStringLiteral("数据备份");
  options.filter = QStringLiteral("备份文件(*.DB)");
  options.defaultSuffix = QStringLiteral("DB");
  // The file dialog opens in the BACKUP folder under the program folder. A cancelled dialog or a
  // missing connection does nothing.
  options.directory = Q(AppDir.Get() + "BACKUP");
  QString path = CurrentDialogs().SaveFileName(this, options);
  if (path.isEmpty() || !connection_) return;
  try {
    // A large store takes a while to copy: the window keeps painting. The
    // helper thread copies through a connection of its own; this window's
    // connection stays with the user-interface thread.
    const std::string target = U8(path);
    RunOffUiThread([store = connection_->Path(), &target] { Database(store).BackupTo(target); });
  } catch (const std::exception& e) {
    // A backup that silently failed would be trusted later: say so.
    ShowFailure(this, QStringLiteral("数据备份失败："), e);
  }
}

void MainWindow::OpenHomePage() {
  CurrentDialogs().OpenWithDefaultProgram(QUrl(QString::fromUtf8(kSupplierUrl)));
}

void MainWindow::OpenManual() {
  // The manual is opened only when the file exists; otherwise nothing happens and no message is
  // shown.
  std::string path = AppDir.Get() + "HELP/LIANXI.HTM";
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return;
  CurrentDialogs().OpenWithDefaultProgram(QUrl::fromLocalFile(Q(path)));
}

void MainWindow::ShowAbout() {
  AboutBox about(this);
  ExecModal(about);
}

// An existing manual is left as it is. Otherwise the bundled copy is written out, writable by its
// owner and readable by group and others.
void MainWindow::InstallManual() {
  std::string dir = AppDir.Get() + "HELP";
  std::string path = dir + "/LIANXI.HTM";
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) return;
  // Errors from creating the folder go into ec. A failed copy then simply leaves no manual, and
  // OpenManual skips it.
  std::filesystem::create_directories(dir, ec);
  EnsureResources();
  if (QFile::copy(QStringLiteral(":/help/LIANXI.HTM"), Q(path)))
    QFile::setPermissions(Q(path), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                       QFileDevice::ReadOther);
}

} // namespace smevo::ui
