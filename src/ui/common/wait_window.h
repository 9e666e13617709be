// WaitWindow, the wait window: a small always-on-top notice that
// longer operations on the user-interface thread show while they work. One
// instance lives from start-up to the end (the program entry creates it).
//
// Callers use WaitNotice:
//   WaitNotice wait;               // shows "正在处理数据，请等待。。。"
//   for (...) { ...; wait.Pump(); } // lets the window repaint between items
//   // closes when `wait` goes out of scope
// A wait that the operator may end passes what "取消" does:
//   WaitNotice wait(text, [&] { stop = true; }); // modal, with the button
#pragma once

#include <QDialog>
#include <QString>
#include <functional>

class QLabel;
class QPushButton;
class QTimer;

namespace smevo::ui {

// The little animation left of the text: a magnifier sweeping over a page.
class SearchAnimation : public QWidget {
  Q_OBJECT

public:
  explicit SearchAnimation(QWidget* parent = nullptr);
  // Plays frames 1 to 6, `repeats` times over.
  void Play(int repeats);
  void Stop();
  int Frame() const { return frame_; }
  QSize sizeHint() const override { return {32, 32}; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QTimer* timer_;
  int frame_ = 0;     // 0..5
  int remaining_ = 0; // frames still to show
};

class WaitWindow : public QDialog {
  Q_OBJECT

public:
  explicit WaitWindow(QWidget* parent = nullptr);
  ~WaitWindow() override;

  // The instance created at start-up (the last one created), or null.
  static WaitWindow* Instance();

  // What the caller wants shown, taken when the window is next shown; empty
  // shows "正在加载数据，请等待。。。".
  void SetWaitText(const QString& text) { waitText_ = text; }
  const QString& WaitText() const { return waitText_; }
  // What "取消" (Button_Cancel) does; empty hides the button. Taken when the
  // window is next shown; with a cancel the window is modal while it shows.
  void SetCancel(std::function<void()> cancel) { cancel_ = std::move(cancel); }

protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
  QLabel* Label1;
  SearchAnimation* Animate1;
  QPushButton* Button_Cancel;
  QString waitText_;
  std::function<void()> cancel_;
};

// Shows the wait window for the life of the object.
class WaitNotice {
public:
  explicit WaitNotice(const QString& text = QStringLiteral("正在处理数据，请等待。。。"));
  // With a "取消" button that calls `cancel` (the operator's input must then
  // be let through, e.g. RunOffUiThread with QEventLoop::AllEvents).
  WaitNotice(const QString& text, std::function<void()> cancel);
  ~WaitNotice();
  WaitNotice(const WaitNotice&) = delete;
  WaitNotice& operator=(const WaitNotice&) = delete;
  // Lets pending window messages run (paint, timers).
  void Pump();
};

} // namespace smevo::ui
