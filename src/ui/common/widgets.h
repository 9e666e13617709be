// Small builders for the controls every window makes the same way, and the
// program's pictures.
//
// Pictures (compiled in from resources/icons, 48 px, scaled as needed), by
// name: app, banner, about-picture; toolbar: customers, compose, timed,
// history, inbox, phrases, settings, exit; menus and dialog buttons: key,
// signature, backup, manual, about, home, ok, cancel, search, add, delete,
// save, import, export, refresh, send; trees: folder, person, phrase.
#pragma once

#include <QIcon>
#include <QString>

class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QWidget;

namespace smevo::ui {

// Registers the compiled-in pictures and the manual page (done by Picture()
// and before any other use of ":/..." in this library).
void EnsureResources();

// The compiled-in picture ":/icons/<name>.png".
QIcon Picture(const char* name);

// A push button that never reacts to Enter pressed in another control
// (neither default nor auto-default), with an optional picture.
QPushButton* MakeButton(QWidget* parent, const char* objectName, const QString& text,
                        const char* picture = nullptr);

// The band at the top of every page hosted in the main window: the title on
// the left, the close button (picture "cancel", tool tip "关闭窗体") on the
// right, and below them a row for the page's own buttons.
struct PageHeader {
  QFrame* band = nullptr;         // objectName "Panel_Top"
  QLabel* title = nullptr;        // objectName "Label_Title"
  QToolButton* close = nullptr;   // objectName as given
  QHBoxLayout* toolRow = nullptr; // the page's buttons go here, left to right
};
PageHeader MakePageHeader(QWidget* parent, const QString& title, const char* closeObjectName);

// A password field: "*" for each character, no input method.
void MakePasswordField(QLineEdit* edit);

} // namespace smevo::ui
