/*
 * Implements one shared wait window, with an animated icon, a message and an optional cancel
 * button, and WaitNotice, a scope guard that shows it. The most recently constructed WaitWindow is
 * kept in a guarded pointer that Instance returns, and a notice does nothing when there is none. A
 * notice sets the text and, optionally, a cancel callback and application modality, then shows and
 * repaints the window and pumps non-input events. Its destructor closes the window and clears both
 * again. Long work calls Pump to keep the window painting.
 */
#include "ui/common/wait_window.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QtMath>

namespace smevo::ui {

namespace {
// QPointer turns null when the window is deleted, so Instance never returns a dangling pointer.
QPointer<WaitWindow> instance;
constexpr int kFrames = 6;
// Example: Play(kRepeats) runs 800 × 6 = 4800 frames at 120 ms each, about 9.6 minutes, before the
// timer stops itself.
constexpr int kRepeats = 800;
} // namespace

// ---------------------------------------------------------------- animation

SearchAnimation::SearchAnimation(QWidget* parent) : QWidget(parent), timer_(new QTimer(this)) {
  setFixedSize(32, 32);
  timer_->setInterval(120);
  connect(timer_, &QTimer::timeout, this, [this] {
    // Cycles through frames 0 to 5.
    frame_ = (frame_ + 1) % kFrames;
    if (--remaining_ <= 0) timer_->stop();
    update();
  });
}

void SearchAnimation::Play(int repeats) {
  frame_ = 0;
  // remaining_ counts frames, not rounds.
  remaining_ = repeats * kFrames;
  timer_->start();
  update();
}

void SearchAnimation::Stop() { timer_->stop(); }

void SearchAnimation::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // A page with lines of text.
  p.setPen(QPen(QColor(0x7d, 0x8b, 0x99), 1));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(3.5, 2.5, 20, 26));
  p.setPen(QPen(QColor(0xa3, 0xaf, 0xbb), 2));
  for (int i = 0; i < 5; ++i)
    p.drawLine(QPointF(7, 8 + i * 4.5), QPointF(20, 8 + i * 4.5));
  // The magnifier, moving round the page one step per frame.
  double angle = frame_ * 2.0 * M_PI / kFrames;
  // The lens centre moves on a circle of radius 5 around (15, 15): frame 0 is at (20, 15), frame 3
  // at (10, 15).
  QPointF centre(15 + 5 * std::cos(angle), 15 + 5 * std::sin(angle));
  p.setPen(QPen(QColor(0x1c, 0x56, 0x8f), 2.5));
  p.setBrush(QColor(0xe7, 0xf2, 0xfd, 200));
  p.drawEllipse(centre, 6.5, 6.5);
  p.setPen(QPen(QColor(0x56, 0x62, 0x6e), 4, Qt::SolidLine, Qt::RoundCap));
  // The handle runs diagonally down and right from the lens rim.
  p.drawLine(centre + QPointF(4.8, 4.8), centre + QPointF(10, 10));
}

// ---------------------------------------------------------------- window

WaitWindow::WaitWindow(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint) {
  setObjectName("Form_SearchProgress");
  setWindowTitle(QStringLiteral("Smevo"));
  setMinimumSize(232, 41);
  Animate1 = new SearchAnimation(this);
  Animate1->setObjectName("Animate1");
  Label1 = new QLabel(this);
  Label1->setObjectName("Label1");
  QFont bold = Label1->font();
  bold.setBold(true);
  Label1->setFont(bold);
  Button_Cancel = new QPushButton(QStringLiteral("取消"), this);
  Button_Cancel->setObjectName("Button_Cancel");
  Button_Cancel->hide();
  connect(Button_Cancel, &QPushButton::clicked, this, [this] {
    Button_Cancel->setEnabled(false); // once is enough; the caller closes the window when its work ends
    if (cancel_) cancel_();
  });
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(8, 4, 12, 4);
  layout->addWidget(Animate1);
  layout->addWidget(Label1, 1);
  layout->addWidget(Button_Cancel);
  // Each new window replaces the shared instance.
  instance = this;
}

WaitWindow::~WaitWindow() {
  // Clears the shared pointer only if a later window has not replaced it.
  if (instance == this) instance = nullptr;
}

WaitWindow* WaitWindow::Instance() { return instance; }

void WaitWindow::showEvent(QShowEvent* event) {
  // An empty wait text falls back to the default loading message.
  Label1->setText(waitText_.isEmpty() ? QStringLiteral("正在加载数据，请等待。。。") : waitText_);
  // The cancel button appears only when a cancel callback is set, and it is enabled again for each
  // show.
  Button_Cancel->setVisible(static_cast<bool>(cancel_));
  Button_Cancel->setEnabled(true);
  adjustSize();
  // Re-centred on its screen at every show, after adjustSize fits the new text.
  if (QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
  Animate1->Play(kRepeats);
  QDialog::showEvent(event);
}

void WaitWindow::hideEvent(QHideEvent* event) {
  Animate1->Stop();
  QDialog::hideEvent(event);
}

void WaitWindow::mouseDoubleClickEvent(QMouseEvent*) {
  if (!cancel_) close(); // a wait that can be ended ends through its button
}

// ---------------------------------------------------------------- notice

WaitNotice::WaitNotice(const QString& text) {
  if (WaitWindow* wait = WaitWindow::Instance()) {
    wait->SetWaitText(text);
    wait->show();
    // repaint paints at once, before the caller's blocking work starts.
    wait->repaint();
    Pump();
  }
}

WaitNotice::WaitNotice(const QString& text, std::function<void()> cancel) {
  if (WaitWindow* wait = WaitWindow::Instance()) {
    wait->SetWaitText(text);
    wait->SetCancel(std::move(cancel));
    // Modal above the window that waits, so only "取消" takes input meanwhile.
    wait->setWindowModality(Qt::ApplicationModal);
    wait->show();
    wait->repaint();
    Pump();
  }
}

WaitNotice::~WaitNotice() {
  if (WaitWindow* wait = WaitWindow::Instance()) {
    wait->close();
    // Clears the cancel callback so the next show hides the button, and puts the modality back to
    // non-modal.
    wait->SetCancel({});
    wait->setWindowModality(Qt::NonModal);
  }
}

// Operator input stays queued, so no click is handled while the work runs.
void WaitNotice::Pump() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

} // namespace smevo::ui
