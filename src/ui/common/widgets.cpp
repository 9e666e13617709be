#include "ui/common/widgets.h"

#include <QLineEdit>
#include <QPushButton>

// The pictures and the manual live in a static library: register them
// explicitly, the linker would otherwise drop their initialiser.
static void InitSmevoResources() { Q_INIT_RESOURCE(resources); }

namespace smevo::ui {

void EnsureResources() {
  static const bool done = (InitSmevoResources(), true);
  (void)done;
}

QIcon Picture(const char* name) {
  EnsureResources();
  return QIcon(QStringLiteral(":/icons/%1.png").arg(QLatin1String(name)));
}

QPushButton* MakeButton(QWidget* parent, const char* objectName, const QString& text, const char* picture) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(objectName);
  button->setAutoDefault(false);
  button->setDefault(false);
  if (picture) button->setIcon(Picture(picture));
  return button;
}

void MakePasswordField(QLineEdit* edit) {
  edit->setEchoMode(QLineEdit::Password);
  edit->setAttribute(Qt::WA_InputMethodEnabled, false);
  edit->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
  edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
}

} // namespace smevo::ui
