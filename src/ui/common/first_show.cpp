#include "ui/common/first_show.h"

#include <QEvent>
#include <QObject>
#include <QWidget>
#include <utility>

namespace smevo::ui {
namespace {

// Watches the window's events until its first non-spontaneous show, runs the
// function and goes away (a child of the window until then).
class FirstShowWatch final : public QObject {
public:
  FirstShowWatch(QWidget* window, std::function<void()> formShow)
      : QObject(window), formShow_(std::move(formShow)) {
    window->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && !event->spontaneous()) {
      watched->removeEventFilter(this);
      // Taken out first: a second show from inside the function finds
      // nothing to run.
      std::function<void()> formShow = std::exchange(formShow_, {});
      deleteLater();
      if (formShow) formShow();
    }
    return false;
  }

private:
  std::function<void()> formShow_;
};

} // namespace

void OnFirstShow(QWidget* window, std::function<void()> formShow) {
  new FirstShowWatch(window, std::move(formShow));
}

} // namespace smevo::ui
