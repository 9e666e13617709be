/*
 * Every message box, file dialog, desktop open and modal window passes through one Dialogs object.
 * CurrentDialogs returns the installed one, or a process-wide DesktopDialogs that shows real Qt
 * dialogs when none is installed. ScriptedDialogs installs itself on construction and restores its
 * predecessor on destruction. It answers from three FIFO queues and appends each box, file dialog
 * and modal window to one record, in call order. The helpers at the end supply the standard
 * titles, icons and error texts, and all of them call through CurrentDialogs.
 */
#include "ui/common/dialogs.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QPushButton>

#include "app/error.h"
#include "ui/common/ui_text.h"

namespace smevo::ui {

namespace {

// Maps the program's icons one to one onto Qt's. NoIcon, and any value outside the enum, falls
// through to QMessageBox::NoIcon.
QMessageBox::Icon ToQt(BoxIcon icon) {
  switch (icon) {
  case BoxIcon::Information: return QMessageBox::Information;
  case BoxIcon::Warning: return QMessageBox::Warning;
  case BoxIcon::Critical: return QMessageBox::Critical;
  case BoxIcon::Question: return QMessageBox::Question;
  case BoxIcon::NoIcon: break;
  }
  return QMessageBox::NoIcon;
}

class DesktopDialogs : public Dialogs {
public:
  Button Message(QWidget* parent, const QString& title, const QString& text, BoxIcon icon,
                 Buttons buttons) override {
    QMessageBox box(ToQt(icon), title, text, buttons, parent);
    box.setObjectName("messageBox");
    return static_cast<Button>(box.exec());
  }

  QString SaveFileName(QWidget* parent, const FileDialogOptions& options) override {
    QFileDialog dialog(parent, options.title, options.directory, options.filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(options.defaultSuffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
  }

  QString OpenFileName(QWidget* parent, const FileDialogOptions& options) override {
    QFileDialog dialog(parent, options.title, options.directory, options.filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
  }

  QStringList OpenFileNames(QWidget* parent, const FileDialogOptions& options) override {
    QFileDialog dialog(parent, options.title, options.directory, options.filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedFiles();
  }

  bool OpenWithDefaultProgram(const QUrl& url) override { return QDesktopServices::openUrl(url); }

  int ExecModal(QDialog& dialog) override { return dialog.exec(); }
};

// A function-local static builds the desktop implementation on first use and keeps it for the life
// of the program.
DesktopDialogs& Desktop() {
  static DesktopDialogs desktop;
  return desktop;
}

// Null means no override, and CurrentDialogs then falls back to Desktop().
Dialogs* installed = nullptr;

} // namespace

Dialogs& CurrentDialogs() { return installed ? *installed : Desktop(); }

void InstallDialogs(Dialogs* dialogs) { installed = dialogs; }

// ---------------------------------------------------------------- scripted

ScriptedDialogs::ScriptedDialogs() : previous_(installed) { InstallDialogs(this); }

// Restores the Dialogs that was installed at construction rather than nullptr, so an outer
// ScriptedDialogs becomes current again. Nested instances must therefore be destroyed in reverse
// order.
ScriptedDialogs::~ScriptedDialogs() { InstallDialogs(previous_); }

std::vector<ScriptedDialogs::Shown> ScriptedDialogs::Boxes() const {
  std::vector<Shown> boxes;
  for (const Shown& s : shown_)
    if (s.kind == Kind::Box) boxes.push_back(s);
  return boxes;
}

std::vector<ScriptedDialogs::Shown> ScriptedDialogs::Modals() const {
  std::vector<Shown> modals;
  for (const Shown& s : shown_)
    if (s.kind == Kind::Modal) modals.push_back(s);
  return modals;
}

// Walks the record backwards, so the newest box is returned.
ScriptedDialogs::Shown ScriptedDialogs::LastBox() const {
  for (auto it = shown_.rbegin(); it != shown_.rend(); ++it)
    if (it->kind == Kind::Box) return *it;
  return {};
}

// Drops the unused queued answers, files and scripts along with the record, but the object stays
// installed.
void ScriptedDialogs::Clear() {
  answers_.clear();
  files_.clear();
  modals_.clear();
  shown_.clear();
  opened_.clear();
}

Button ScriptedDialogs::Message(QWidget*, const QString& title, const QString& text, BoxIcon icon,
                                Buttons buttons) {
  // The answer is chosen in this order: a queued answer, even one the box does not offer; else Ok;
  // else Yes; else the lowest offered button bit. For Save|Discard with nothing queued, the loop
  // stops at Save because its bit is lower. With no buttons offered, the answer stays NoButton.
  Button answer = QMessageBox::NoButton;
  if (!answers_.empty()) {
    answer = answers_.front();
    answers_.pop_front();
  } else if (buttons.testFlag(QMessageBox::Ok)) {
    answer = QMessageBox::Ok;
  } else if (buttons.testFlag(QMessageBox::Yes)) {
    answer = QMessageBox::Yes;
  } else {
    for (unsigned bit = QMessageBox::FirstButton; bit <= QMessageBox::LastButton; bit <<= 1) {
      if (buttons.testFlag(static_cast<Button>(bit))) {
        answer = static_cast<Button>(bit);
        break;
      }
    }
  }
  Shown shown;
  shown.title = title;
  shown.text = text;
  shown.icon = icon;
  shown.buttons = buttons;
  shown.answer = answer;
  shown_.push_back(shown);
  return answer;
}

// Shared by the three file dialogs. It takes the next queued list, where an empty one means
// cancelled, and records the dialog's kind, title and options with an empty text.
QStringList ScriptedDialogs::NextFiles(Kind kind, const FileDialogOptions& options) {
  QStringList files;
  if (!files_.empty()) {
    files = files_.front();
    files_.pop_front();
  }
  Shown shown;
  shown.kind = kind;
  shown.title = options.title;
  shown.file = options;
  shown_.push_back(shown);
  return files;
}

QString ScriptedDialogs::SaveFileName(QWidget*, const FileDialogOptions& options) {
  QStringList files = NextFiles(Kind::SaveFile, options);
  // Only the first path is used, so a list queued by QueueFileNames yields its first entry here.
  return files.isEmpty() ? QString() : files.constFirst();
}

QString ScriptedDialogs::OpenFileName(QWidget*, const FileDialogOptions& options) {
  QStringList files = NextFiles(Kind::OpenFile, options);
  return files.isEmpty() ? QString() : files.constFirst();
}

QStringList ScriptedDialogs::OpenFileNames(QWidget*, const FileDialogOptions& options) {
  return NextFiles(Kind::OpenFiles, options);
}

bool ScriptedDialogs::OpenWithDefaultProgram(const QUrl& url) {
  opened_.push_back(url);
  return true;
}

int ScriptedDialogs::ExecModal(QDialog& dialog) {
  // Recorded before the script runs, so that the boxes the window shows
  // follow it in AllShown().
  Shown shown;
  shown.kind = Kind::Modal;
  shown.title = dialog.windowTitle();
  shown.objectName = dialog.objectName();
  // An index is kept rather than a reference, because boxes and nested modals pushed by the script
  // may reallocate shown_.
  const std::size_t at = shown_.size();
  shown_.push_back(shown);

  // Preset so that a window with no queued script reports Rejected without ever being shown.
  dialog.setResult(QDialog::Rejected);
  if (!modals_.empty()) {
    ModalScript script = std::move(modals_.front());
    modals_.pop_front();
    // show() is used instead of exec(), so the script runs at once on this thread and nothing
    // blocks.
    dialog.show();
    script(dialog);
    // Left open: closed as by its close box; a window that refuses that
    // (one busy with a request) is ended all the same.
    if (dialog.isVisible()) dialog.reject();
    if (dialog.isVisible()) dialog.done(QDialog::Rejected);
  }
  // Written through the saved index after the script, so the entry records the final result even
  // when nested windows were appended after it.
  shown_[at].result = dialog.result();
  return dialog.result();
}

// ---------------------------------------------------------------- helpers

int ExecModal(QDialog& dialog) { return CurrentDialogs().ExecModal(dialog); }

Button ShowBox(QWidget* parent, const QString& title, const QString& text, BoxIcon icon, Buttons buttons) {
  return CurrentDialogs().Message(parent, title, text, icon, buttons);
}

void Warn(QWidget* parent, const QString& text) { ShowBox(parent, kTitleWarning, text, BoxIcon::Warning); }

void Inform(QWidget* parent, const QString& text) { ShowBox(parent, kTitleInfo, text, BoxIcon::Information); }

bool AskOkCancel(QWidget* parent, const QString& text, const QString& title, BoxIcon icon) {
  // Any answer other than Ok, including NoButton from a box closed some other way, counts as
  // declined.
  return ShowBox(parent, title, text, icon, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

QString NetworkErrorText(const std::exception& e) {
  return QStringLiteral("发生错误：请检查您是否可以正常连接互联网?\r\n\r\n错误对象：") + Q(ErrorTypeName(e)) +
         QStringLiteral("\r\n\r\n错误原因：") + Q(e.what());
}

void ShowNetworkError(QWidget* parent, const std::exception& e) {
  ShowBox(parent, kTitleError, NetworkErrorText(e), BoxIcon::Critical);
}

QString FailureText(const QString& prefix, const std::exception& e) {
  // No separator is inserted; the prefix carries its own colon, so the type name follows it
  // directly.
  return prefix + Q(ErrorTypeName(e)) + Q(e.what());
}

void ShowFailure(QWidget* parent, const QString& prefix, const std::exception& e, const QString& title,
                 BoxIcon icon) {
  ShowBox(parent, title, FailureText(prefix, e), icon);
}

} // namespace smevo::ui
