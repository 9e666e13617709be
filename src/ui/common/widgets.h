// Small builders for the controls every window makes the same way, and the
// program's pictures. Windows are built in code with these (not Designer
// forms): a page gets MakePageHeader; an editor or small dialog gets
// MakeDialogColumn, MakeFormGrid and MakeButtonRow (see settings/change_password_dialog.cpp).
//
// Pictures (compiled in from resources/icons, 48 px, scaled as needed), by
// name: app, banner, about-picture; toolbar: customers, compose, timed,
// history, inbox, phrases, settings, exit; menus and dialog buttons: key,
// signature, backup, manual, about, home, ok, cancel, search, add, delete,
// save, import, export, refresh, send; trees: folder, person, phrase.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>
#include <initializer_list>

class QDialog;
class QFrame;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace smevo::ui {

// Registers the compiled-in pictures and the manual page (done by Picture()
// and before any other use of ":/..." in this library).
void EnsureResources();

// The compiled-in picture ":/icons/<name>.png".
QIcon Picture(const char* name);
// The same as a pixmap. Read as PNG outright: Qt guessing the format would
// first load every image-format plugin installed (and their libraries),
// which the login window would wait for.
QPixmap PicturePixmap(const char* name);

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

// ---- editors and small dialogs ----

// The window flags of an editor or small dialog: a title bar with only the
// close box, not resizable.
inline constexpr Qt::WindowFlags kDialogFlags =
    Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;

// The column that holds a small dialog's content, top to bottom, with the
// dialog's margins (24, 20, 24, 16); the dialog keeps the size of its
// content (no resizing).
QVBoxLayout* MakeDialogColumn(QDialog* dialog);

// One row of a form grid: the caption on the left, the field on the right.
// An empty caption leaves the left cell empty (a check box under the fields).
struct FormRow {
  QString caption;
  QWidget* field = nullptr;
};
// The caption/field grid of an editor or small dialog: each caption a label
// of `parent` (the buddy of its field) in the left column, the fields in the
// right column, which takes any extra width and is at least
// `fieldMinimumWidth` wide; 10 px between rows.
QGridLayout* MakeFormGrid(QWidget* parent, std::initializer_list<FormRow> rows, int fieldMinimumWidth = 0);

// A dialog's row of buttons, right-aligned, in the order given.
QHBoxLayout* MakeButtonRow(std::initializer_list<QWidget*> buttons);

} // namespace smevo::ui
