/*
 * Shows a frameless, always-on-top progress dialog and runs the routine on a thread started in the
 * constructor. The thread posts progress and the routine's end back as queued calls to SetProgress
 * and RoutineEnded, which run on the window's thread, while a one-second timer counts the seconds
 * elapsed. RoutineEnded sets finished_, and only that flag lets reject and showEvent close the
 * dialog, so the dialog ends once the routine ends, whether it returned or threw.
 */
#include "ui/common/send_progress_window.h"

#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "app/error.h"
#include "ui/common/ui_text.h"

namespace smevo::ui {

SendProgressWindow::SendProgressWindow(ProgressRoutine routine, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName("Form_Progress");
  setFixedSize(556, 131);
  setStyleSheet(QStringLiteral("#Form_Progress { border: 1px solid #5a7fa8; background: #f4f8fc; }"));

  Label1 = new QLabel(QStringLiteral("消息发送中，请稍候... ..."), this);
  Label1->setObjectName("Label1");
  PbrPreview = new QProgressBar(this);
  PbrPreview->setObjectName("PbrPreview");
  PbrPreview->setRange(0, 100);
  PbrPreview->setValue(0);
  PbrPreview->setFormat(QStringLiteral("%p%"));
  PbrPreview->setTextVisible(true);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 20, 24, 20);
  layout->addWidget(Label1);
  layout->addWidget(PbrPreview);

  Timer_Progress = new QTimer(this);
  Timer_Progress->setObjectName("Timer_Progress");
  Timer_Progress->setInterval(1000);
  connect(Timer_Progress, &QTimer::timeout, this, &SendProgressWindow::ShowProgress);
  Timer_Progress->start();

  // Centred on the owner's top-level frame, otherwise on the available area of its screen.
  if (owner) {
    QRect frame = owner->window()->frameGeometry();
    move(frame.center() - rect().center());
  } else if (QScreen* screen = this->screen()) {
    move(screen->availableGeometry().center() - rect().center());
  }

  // The routine's reports and its end reach this window as queued calls; the
  // destructor joins the thread before the window goes away, so none of them
  // can outlive it.
  worker_ = std::thread([this, routine = std::move(routine)] {
    QString error;
    try {
      // Each call posts one update, so the bar shows the most recently delivered values.
      ProgressCallback progress = [this](int complete, int total) {
        QMetaObject::invokeMethod(
            this, [this, complete, total] { SetProgress(complete, total); }, Qt::QueuedConnection);
      };
      // An empty routine ends at once with no error.
      if (routine) routine(progress);
    } catch (const std::exception& e) {
      error = Q(ErrorTypeName(e)) + QStringLiteral(": ") + Q(e.what());
    } catch (...) {
      // An exception not derived from std::exception gets only a generic text.
      error = QStringLiteral("Exception");
    }
    QMetaObject::invokeMethod(
        this, [this, error] { RoutineEnded(error); }, Qt::QueuedConnection);
  });
}

SendProgressWindow::~SendProgressWindow() {
  // If the window is destroyed before the routine ends, this blocks until the routine returns.
  if (worker_.joinable()) worker_.join();
}

void SendProgressWindow::reject() {
  // Escape and the window system cannot close it; only the routine's end can.
  if (finished_) QDialog::reject();
}

void SendProgressWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The routine may have ended before the window appeared.
  if (finished_) QTimer::singleShot(0, this, [this] { done(QDialog::Accepted); });
}

void SendProgressWindow::ShowProgress() {
  // Counts timer ticks, one per second, so the label shows whole seconds.
  ++SendElapsed_;
  Label1->setText(QStringLiteral("消息发送中，请稍候(") + QString::number(SendElapsed_) +
                  QStringLiteral("S)... ... "));
}

void SendProgressWindow::SetProgress(int partsComplete, int totalParts) {
  partsComplete_ = partsComplete;
  totalParts_ = totalParts;
  // Example: 3 of 8 parts gives 37; a total of 0 gives 0; long long keeps partsComplete * 100 from
  // overflowing int.
  long long percent = totalParts > 0 ? static_cast<long long>(partsComplete) * 100 / totalParts : 0;
  PbrPreview->setValue(static_cast<int>(std::clamp(percent, 0LL, 100LL)));
}

void SendProgressWindow::RoutineEnded(const QString& error) {
  finished_ = true;
  escapedError_ = error;
  Timer_Progress->stop();
  // If the window is not shown yet, showEvent closes it once it appears.
  if (isVisible()) done(QDialog::Accepted);
}

} // namespace smevo::ui
