// What the widget benchmarks wait on and look up: a widget's next paint, and
// a tree node by its text.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QString>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QWidget>
#include <stdexcept>

namespace bench {

// Notes when a widget paints.
class PaintProbe : public QObject {
public:
  explicit PaintProbe(QWidget* w) : widget_(w) { w->installEventFilter(this); }
  ~PaintProbe() override { widget_->removeEventFilter(this); }
  void Reset() { painted_ = false; }
  // Runs the event loop until the widget has painted.
  void Wait() {
    QApplication::processEvents();
    for (int i = 0; !painted_ && i < 10000; ++i)
      QApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
    if (!painted_) throw std::runtime_error("no paint");
  }

protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o == widget_ && e->type() == QEvent::Paint) painted_ = true;
    return false;
  }

private:
  QWidget* widget_;
  bool painted_ = false;
};

// The first node of the tree whose text is `text`.
inline QTreeWidgetItem* FindNode(QTreeWidget* tree, const QString& text) {
  for (QTreeWidgetItemIterator it(tree); *it; ++it)
    if ((*it)->text(0) == text) return *it;
  throw std::runtime_error("no node " + text.toStdString());
}

} // namespace bench
