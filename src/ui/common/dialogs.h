// The one place where the program asks the operator something or shows a
// message: message boxes, file dialogs, "open with the default program" and
// the program's own modal windows (editors, pickers, the account dialogs, the
// about box). Windows never call QMessageBox or QFileDialog themselves, nor
// exec() on a modal window; they call the helpers below, which go through the
// installed Dialogs. Production shows real dialogs; tests install
// ScriptedDialogs, which answers from queues, hands modal windows to the
// test's scripts and records everything shown, so no test ever waits for a
// modal dialog.
#pragma once

#include <QDialog>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <deque>
#include <exception>
#include <functional>
#include <vector>

class QWidget;

namespace smevo::ui {

enum class BoxIcon { NoIcon, Information, Warning, Critical, Question };

// The titles of the program's boxes.
inline const QString kTitleWarning = QStringLiteral("警告");     // refused input, most questions
inline const QString kTitleInfo = QStringLiteral("提示信息..."); // information, failed loads and saves
inline const QString kTitleHint = QStringLiteral("提示");        // send checks, questions of the record pages
inline const QString kTitleError = QStringLiteral("错误...");    // unexpected errors

using Button = QMessageBox::StandardButton;
using Buttons = QMessageBox::StandardButtons;

struct FileDialogOptions {
  QString title;
  QString filter;        // Qt syntax, e.g. "备份文件(*.DB)"; several joined by ";;"
  QString defaultSuffix; // appended when the typed name has none, without the dot
  QString directory;     // where the dialog starts (a directory or a file)
};

class Dialogs {
public:
  virtual ~Dialogs() = default;
  // A modal box; returns the button pressed (NoButton when closed otherwise).
  virtual Button Message(QWidget* parent, const QString& title, const QString& text, BoxIcon icon,
                         Buttons buttons) = 0;
  // Save dialog that asks before overwriting; empty when cancelled.
  virtual QString SaveFileName(QWidget* parent, const FileDialogOptions& options) = 0;
  // Open dialog for an existing file; empty when cancelled.
  virtual QString OpenFileName(QWidget* parent, const FileDialogOptions& options) = 0;
  // Open dialog for several existing files; empty when cancelled.
  virtual QStringList OpenFileNames(QWidget* parent, const FileDialogOptions& options) = 0;
  // Opens a web address or a local file with the desktop's default program.
  virtual bool OpenWithDefaultProgram(const QUrl& url) = 0;
  // Runs one of the program's own modal windows until it closes; returns its
  // result (QDialog::Accepted or QDialog::Rejected).
  virtual int ExecModal(QDialog& dialog) = 0;
};

// The installed implementation (the production one unless a test installed
// another).
Dialogs& CurrentDialogs();
// Installs an implementation; nullptr restores the production one. The caller
// keeps ownership and must uninstall it before destroying it.
void InstallDialogs(Dialogs* dialogs);

// Records what was shown and answers from queues. Installs itself while it
// lives. An unqueued box answers Ok when offered, else Yes, else the first
// button offered; an unqueued file dialog answers "cancelled".
//
// A modal window is handed to the next queued script, shown (not modal, so
// nothing waits): the script drives it by objectName as the operator would
// (types into fields, presses buttons, looks at labels). A window still open
// when the script returns is closed as by its close box (rejected). With no
// script queued the window is recorded and rejected without being shown.
class ScriptedDialogs : public Dialogs {
public:
  enum class Kind { Box, SaveFile, OpenFile, OpenFiles, Modal };
  struct Shown {
    Kind kind = Kind::Box;
    QString title, text; // text is empty for file dialogs and modal windows
    BoxIcon icon = BoxIcon::NoIcon;
    Buttons buttons;
    Button answer = QMessageBox::NoButton;
    FileDialogOptions file;         // file dialogs only
    QString objectName;             // modal windows only
    int result = QDialog::Rejected; // modal windows only: how the window ended
  };
  using ModalScript = std::function<void(QDialog& window)>;

  ScriptedDialogs();
  ~ScriptedDialogs() override;
  ScriptedDialogs(const ScriptedDialogs&) = delete;
  ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

  void QueueAnswer(Button answer) { answers_.push_back(answer); }
  void QueueFileName(const QString& path) { files_.push_back({path}); }
  void QueueFileNames(const QStringList& paths) { files_.push_back(paths); }
  // The script for the next modal window opened (windows opened from inside
  // a script take the scripts queued after it).
  void QueueModal(ModalScript script) { modals_.push_back(std::move(script)); }

  const std::vector<Shown>& AllShown() const { return shown_; }
  // Only the message boxes, in order.
  std::vector<Shown> Boxes() const;
  // Only the modal windows, in the order they were opened.
  std::vector<Shown> Modals() const;
  // The last message box; a default Shown (empty title) when none.
  Shown LastBox() const;
  const std::vector<QUrl>& Opened() const { return opened_; }
  void Clear();

  Button Message(QWidget* parent, const QString& title, const QString& text, BoxIcon icon,
                 Buttons buttons) override;
  QString SaveFileName(QWidget* parent, const FileDialogOptions& options) override;
  QString OpenFileName(QWidget* parent, const FileDialogOptions& options) override;
  QStringList OpenFileNames(QWidget* parent, const FileDialogOptions& options) override;
  bool OpenWithDefaultProgram(const QUrl& url) override;
  int ExecModal(QDialog& dialog) override;

private:
  QStringList NextFiles(Kind kind, const FileDialogOptions& options);

  Dialogs* previous_ = nullptr;
  std::deque<Button> answers_;
  std::deque<QStringList> files_;
  std::deque<ModalScript> modals_;
  std::vector<Shown> shown_;
  std::vector<QUrl> opened_;
};

// ---- the modal windows ----

// Opens one of the program's own modal windows (an editor, a picker, the
// account dialogs, the about box) through the installed Dialogs and returns
// how it ended (QDialog::Accepted or QDialog::Rejected). The caller owns the
// window and reads its result members after this returns, e.g.
//   ChangePasswordDialog dialog(this);
//   ExecModal(dialog);
int ExecModal(QDialog& dialog);

// ---- the boxes every window uses ----

Button ShowBox(QWidget* parent, const QString& title, const QString& text, BoxIcon icon,
               Buttons buttons = QMessageBox::Ok);
// "警告" with a warning icon and OK.
void Warn(QWidget* parent, const QString& text);
// "提示信息..." with an information icon and OK.
void Inform(QWidget* parent, const QString& text);
// A question with OK and Cancel (title "警告" and a warning icon unless
// given); true for OK.
bool AskOkCancel(QWidget* parent, const QString& text, const QString& title = kTitleWarning,
                 BoxIcon icon = BoxIcon::Warning);

// "发生错误：请检查您是否可以正常连接互联网?" CR LF CR LF "错误对象：" type
// name CR LF CR LF "错误原因：" message.
QString NetworkErrorText(const std::exception& e);
// That text in a box titled "错误..." with an error icon.
void ShowNetworkError(QWidget* parent, const std::exception& e);

// prefix + type name + message, e.g. "打开客户资料失败：DatabaseError..."
QString FailureText(const QString& prefix, const std::exception& e);
// That text in a box, by default titled "提示信息..." with an information icon.
void ShowFailure(QWidget* parent, const QString& prefix, const std::exception& e,
                 const QString& title = kTitleInfo, BoxIcon icon = BoxIcon::Information);

} // namespace smevo::ui
