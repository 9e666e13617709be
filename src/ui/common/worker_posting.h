// Carries a worker's callbacks to the user-interface thread: each call made
// on the worker's thread is queued to `receiver` (queued invokeMethod) and
// runs on the receiver's thread. The receiver must outlive the worker's
// thread, which holds when the receiver is the window that owns and joins
// the worker; calls still queued when the receiver is destroyed are dropped
// with it.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <string>
#include <utility>

#include "services/worker.h"

namespace smevo::ui {

inline WorkerCallbacks PostedTo(QObject* receiver, WorkerCallbacks onUiThread) {
  WorkerCallbacks posted;
  if (auto logged = std::move(onUiThread.logged)) {
    posted.logged = [receiver, logged](int code, const std::string& text) {
      QMetaObject::invokeMethod(
          receiver, [logged, code, text] { logged(code, text); }, Qt::QueuedConnection);
    };
  }
  if (auto stateChanged = std::move(onUiThread.stateChanged)) {
    posted.stateChanged = [receiver, stateChanged](WorkerState state) {
      QMetaObject::invokeMethod(
          receiver, [stateChanged, state] { stateChanged(state); }, Qt::QueuedConnection);
    };
  }
  if (auto outage = std::move(onUiThread.outage)) {
    posted.outage = [receiver, outage](bool down, const std::string& text) {
      QMetaObject::invokeMethod(
          receiver, [outage, down, text] { outage(down, text); }, Qt::QueuedConnection);
    };
  }
  if (auto finished = std::move(onUiThread.finished))
    posted.finished = [receiver, finished] {
      QMetaObject::invokeMethod(receiver, finished, Qt::QueuedConnection);
    };
  return posted;
}

} // namespace smevo::ui
