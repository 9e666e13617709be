// SendProgressWindow: runs a long routine (the send) on its own thread while a
// small borderless window shows a progress bar and the seconds elapsed. The
// window cannot be closed by the operator; it closes itself when the routine
// ends, however it ends.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <thread>

class QLabel;
class QProgressBar;
class QTimer;

namespace smevo::ui {

// Reports progress from the routine's thread; may be called from any thread
// and carries the values to the window's thread.
using ProgressCallback = std::function<void(int partsComplete, int totalParts)>;
// The routine; it runs on the window's worker thread and must not touch
// widgets (post to the user-interface thread instead) nor a connection that
// another thread opened: it opens its own to the store it works on.
using ProgressRoutine = std::function<void(const ProgressCallback& progress)>;

class SendProgressWindow : public QDialog {
  Q_OBJECT

public:
  // Starts the routine at once; show the window modally with exec().
  explicit SendProgressWindow(ProgressRoutine routine, QWidget* owner = nullptr);
  // Waits for the routine when it is still running.
  ~SendProgressWindow() override;

  int TotalParts() const { return totalParts_; }
  int PartsComplete() const { return partsComplete_; }
  int SendElapsed() const { return SendElapsed_; }
  // The routine has ended (as seen by the window's thread).
  bool Finished() const { return finished_; }
  // Type name and message of an error that escaped the routine; empty when
  // it ended normally.
  const QString& EscapedError() const { return escapedError_; }

public slots:
  void reject() override;

protected:
  void showEvent(QShowEvent* event) override;

private slots:
  void ShowProgress();

private:
  void SetProgress(int partsComplete, int totalParts);
  void RoutineEnded(const QString& error);

  QProgressBar* PbrPreview;
  QLabel* Label1;
  QTimer* Timer_Progress;
  int SendElapsed_ = 0;
  int totalParts_ = 0;
  int partsComplete_ = 0;
  bool finished_ = false;
  QString escapedError_;
  std::thread worker_;
};

} // namespace smevo::ui
