/*
 * Implements UniqueFd, where -1 means no descriptor. Close and move assignment both reset fd_ to
 * -1, so each descriptor is closed at most once. Failures come back as errno values rather than
 * exceptions, which keeps these functions noexcept.
 */
#include "app/fileio.h"

#include <cerrno>
#include <unistd.h>

namespace smevo {

UniqueFd::~UniqueFd() { Close(); }

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

int UniqueFd::WriteAll(std::string_view bytes) noexcept {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    // A short write advances p and retries with the rest, and EINTR retries the same bytes.
    ssize_t n = ::write(fd_, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return 0;
}

int UniqueFd::Sync() noexcept { return ::fsync(fd_) == 0 ? 0 : errno; }

int UniqueFd::Close() noexcept {
  if (fd_ < 0) return 0;
  int rc = ::close(fd_);
  // Reset even when close fails, so the descriptor is never closed a second time.
  fd_ = -1;
  return rc == 0 ? 0 : errno;
}

} // namespace smevo
