// Runs one blocking call (a gateway request) on a helper thread while the
// calling window keeps painting. The caller waits in a local event loop that
// leaves the operator's input queued until the call is over, so the window
// behaves as if the call blocked it, without freezing. Exceptions of the call
// reach the caller.
#pragma once

#include <QEventLoop>
#include <QMetaObject>
#include <atomic>
#include <exception>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

namespace smevo::ui {

// `flags` ExcludeUserInputEvents (the default) leaves the operator's input
// queued; a window that offers a way to stop the call (a cancel button)
// passes AllEvents and disables its other controls meanwhile.
template <class F>
std::invoke_result_t<F&>
RunOffUiThread(F fn, QEventLoop::ProcessEventsFlags flags = QEventLoop::ExcludeUserInputEvents) {
  using R = std::invoke_result_t<F&>;
  std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> result{};
  std::exception_ptr error;
  std::atomic<bool> finished{false};
  QEventLoop loop;
  std::thread worker([&] {
    try {
      if constexpr (std::is_void_v<R>) {
        fn();
      } else {
        result.emplace(fn());
      }
    } catch (...) {
      error = std::current_exception();
    }
    finished = true;
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  // The quit posted above is delivered even when it arrives before exec().
  if (!finished) loop.exec(flags);
  worker.join();
  if (error) std::rethrow_exception(error);
  if constexpr (!std::is_void_v<R>) return std::move(*result);
}

} // namespace smevo::ui
