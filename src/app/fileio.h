// An owned POSIX file descriptor: closed when it goes out of scope, with the
// write loop every writer of files needs.
#pragma once

#include <string_view>

namespace smevo {

class UniqueFd {
public:
  explicit UniqueFd(int fd = -1) noexcept : fd_(fd) {}
  ~UniqueFd();
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int Get() const noexcept { return fd_; }
  bool Valid() const noexcept { return fd_ >= 0; }

  // Writes every byte, resuming after interruptions and short writes.
  // Returns 0, or the errno of the failure.
  int WriteAll(std::string_view bytes) noexcept;
  // Flushes to the disk; returns 0 or errno.
  int Sync() noexcept;
  // Closes now (a failed close can mean lost data); returns 0 or errno.
  int Close() noexcept;

private:
  int fd_;
};

} // namespace smevo
