/*
 * Builds the controls that windows construct the same way, and loads the pictures compiled into
 * the program. Each picture request first makes sure the resources are registered, then reads the
 * PNG by name. The header builder returns its band together with the parts a page still fills in.
 * The dialog helpers make a column, a caption/field grid and a right-aligned button row. The grid
 * and the row are returned without a parent, so the caller must add them to a layout, which then
 * owns them.
 */
#include "ui/common/widgets.h"

#include <QDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

// The pictures and the manual live in a static library: register them
// explicitly, the linker would otherwise drop their initialiser.
static void InitSmevoResources() { Q_INIT_RESOURCE(resources); }

namespace smevo::ui {

// A function-local static is initialised only once, even when called from several threads, so the
// resources are registered on the first call only.
void EnsureResources() {
  static const bool done = (InitSmevoResources(), true);
  (void)done;
}

QPixmap PicturePixmap(const char* name) {
  EnsureResources();
  // A name with no such resource makes read() return a null image, and so a null pixmap and an
  // empty icon.
  QImageReader reader(QStringLiteral(":/icons/%1.png").arg(QLatin1String(name)), "png");
  reader.setAutoDetectImageFormat(false);
  return QPixmap::fromImage(reader.read());
}

QIcon Picture(const char* name) { return QIcon(PicturePixmap(name)); }

QPushButton* MakeButton(QWidget* parent, const char* objectName, const QString& text, const char* picture) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(objectName);
  button->setAutoDefault(false);
  button->setDefault(false);
  if (picture) button->setIcon(Picture(picture));
  return button;
}

PageHeader MakePageHeader(QWidget* parent, const QString& title, const char* closeObjectName) {
  PageHeader h;
  h.band = new QFrame(parent);
  h.band->setObjectName("Panel_Top");
  h.band->setStyleSheet(
      QStringLiteral("#Panel_Top { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                     "stop:0 #e9f2fb, stop:1 #cfe1f4); border-bottom: 1px solid #9fbcd9; }"));

  h.title = new QLabel(title, h.band);
  h.title->setObjectName("Label_Title");
  QFont big = h.title->font();
  big.setBold(true);
  // The title font is 15% larger than the label's default: for example, 9 pt becomes 10.35 pt.
  big.setPointSizeF(big.pointSizeF() * 1.15);
  h.title->setFont(big);
  h.title->setStyleSheet(QStringLiteral("color: #1d4f86;"));

  h.close = new QToolButton(h.band);
  h.close->setObjectName(closeObjectName);
  h.close->setIcon(Picture("cancel"));
  h.close->setIconSize(QSize(16, 16));
  h.close->setAutoRaise(true);
  h.close->setToolTip(QStringLiteral("关闭窗体"));

  auto* titleRow = new QHBoxLayout;
  titleRow->addWidget(h.title);
  titleRow->addStretch(1);
  titleRow->addWidget(h.close);
  h.toolRow = new QHBoxLayout;
  h.toolRow->setSpacing(6);
  // Installing this layout on the band also makes the band the owner of the two rows added below.
  auto* layout = new QVBoxLayout(h.band);
  layout->setContentsMargins(8, 4, 6, 6);
  layout->setSpacing(4);
  layout->addLayout(titleRow);
  layout->addLayout(h.toolRow);
  return h;
}

void MakePasswordField(QLineEdit* edit) {
  edit->setEchoMode(QLineEdit::Password);
  edit->setAttribute(Qt::WA_InputMethodEnabled, false);
  edit->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
  // Character 42 is '*'.
  edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
}

QVBoxLayout* MakeDialogColumn(QDialog* dialog) {
  auto* column = new QVBoxLayout(dialog);
  column->setContentsMargins(24, 20, 24, 16);
  // The dialog is held at its content's size hint, and follows it when the content changes.
  column->setSizeConstraint(QLayout::SetFixedSize);
  return column;
}

QGridLayout* MakeFormGrid(QWidget* parent, std::initializer_list<FormRow> rows, int fieldMinimumWidth) {
  auto* grid = new QGridLayout;
  grid->setVerticalSpacing(10);
  int row = 0;
  // The row index advances for every entry, including those with an empty caption: {"名称", edit}
  // then {"", check} puts the check box at (1,1) and leaves (1,0) empty.
  for (const FormRow& r : rows) {
    if (!r.caption.isEmpty()) {
      auto* caption = new QLabel(r.caption, parent);
      // The buddy makes the caption's mnemonic move focus to the field.
      caption->setBuddy(r.field);
      grid->addWidget(caption, row, 0);
    }
    grid->addWidget(r.field, row, 1);
    ++row;
  }
  grid->setColumnStretch(1, 1);
  // A width of zero or less leaves the column's minimum width unset.
  if (fieldMinimumWidth > 0) grid->setColumnMinimumWidth(1, fieldMinimumWidth);
  return grid;
}

QHBoxLayout* MakeButtonRow(std::initializer_list<QWidget*> buttons) {
  auto* row = new QHBoxLayout;
  // The leading stretch takes all the spare width, which pushes the buttons to the right edge.
  row->addStretch(1);
  for (QWidget* button : buttons)
    row->addWidget(button);
  return row;
}

} // namespace smevo::ui
