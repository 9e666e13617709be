// A process-wide value that the UI thread replaces while worker threads read
// it. Every read returns a whole copy and every write replaces the value as a
// whole, so a reader sees the old or the new value, never a torn one.
#pragma once

#include <atomic>
#include <mutex>
#include <utility>

namespace smevo {

template <class T> class Shared {
public:
  Shared() = default;
  explicit Shared(T initial) : value_(std::move(initial)) {}
  Shared(const Shared&) = delete;
  Shared& operator=(const Shared&) = delete;

  T Get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  void Set(T value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }
  operator T() const { return Get(); } // NOLINT(google-explicit-constructor)
  Shared& operator=(T value) {
    Set(std::move(value));
    return *this;
  }

private:
  mutable std::mutex mutex_;
  T value_{};
};

} // namespace smevo
