// AboutBox, the about box: the product picture with its name, version and
// the supplier's web address. A click closes it.
#pragma once

#include <QDialog>

namespace smevo::ui {

class AboutBox : public QDialog {
  Q_OBJECT

public:
  explicit AboutBox(QWidget* parent = nullptr);

protected:
  void mousePressEvent(QMouseEvent* event) override;
};

} // namespace smevo::ui
