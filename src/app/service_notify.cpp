/*
 * Reads the service manager's socket name and watchdog interval from the environment, then sends
 * each notification as one datagram on a socket opened at first use. Notify rebuilds the address
 * on every call, and WatchdogTick spaces pings by half the interval using its own last-ping state.
 * JournalPrefix compares standard error's device and inode with JOURNAL_STREAM once per process.
 */
#include "app/service_notify.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace smevo {
namespace {

// A decimal number of the whole text, or -1.
long long ParseCount(const char* text) {
  // Null or empty text, any non-digit, or a value beyond long long's range gives -1; for example
  // "12a" gives -1.
  if (!text || !*text) return -1;
  long long value = 0;
  for (const char* c = text; *c; ++c) {
    if (*c < '0' || *c > '9') return -1;
    if (value > (std::numeric_limits<long long>::max() - (*c - '0')) / 10) return -1;
    value = value * 10 + (*c - '0');
  }
  return value;
}

} // namespace

ServiceNotifier ServiceNotifier::FromEnvironment() {
  ServiceNotifier notifier;
  const char* socketName = std::getenv("NOTIFY_SOCKET");
  // Only Unix sockets: a path, or an abstract name written with '@'.
  if (socketName && (socketName[0] == '/' || socketName[0] == '@') &&
      std::strlen(socketName) < sizeof(sockaddr_un::sun_path)) {
    notifier.address_ = socketName;
    // The '@' becomes the leading zero byte that marks an abstract name.
    if (notifier.address_[0] == '@') notifier.address_[0] = '\0';
  }
  const long long usec = ParseCount(std::getenv("WATCHDOG_USEC"));
  const char* pidText = std::getenv("WATCHDOG_PID");
  // A WATCHDOG_PID that is malformed or names another process leaves the watchdog off.
  const bool ours = !pidText || ParseCount(pidText) == static_cast<long long>(::getpid());
  if (usec > 0 && ours) notifier.watchdog_ = std::chrono::microseconds(usec);
  return notifier;
}

bool ServiceNotifier::Notify(std::string_view state) {
  if (!Enabled()) return false;
  if (!socket_.Valid()) {
    socket_ = UniqueFd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!socket_.Valid()) return false;
  }
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // address_ was checked to be shorter than sun_path, so a path's terminating zero comes from the
  // zeroed addr.
  std::memcpy(addr.sun_path, address_.data(), address_.size());
  // An abstract name is exactly its bytes; a path ends at its terminating zero.
  const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + address_.size() +
                                                  (address_[0] == '\0' ? 0 : 1));
  ssize_t sent;
  do {
    sent = ::sendto(socket_.Get(), state.data(), state.size(), MSG_NOSIGNAL,
                    reinterpret_cast<sockaddr*>(&addr), length);
  } while (sent < 0 && errno == EINTR);
  return sent == static_cast<ssize_t>(state.size());
}

bool ServiceNotifier::WatchdogTick(Clock::time_point now) {
  if (watchdog_.count() == 0 || !Enabled()) return false;
  // For example, with a 10-second interval a tick 4 seconds after the last ping sends nothing, and
  // one at 5 seconds pings.
  if (pinged_ && now - lastPing_ < watchdog_ / 2) return false;
  if (!Notify("WATCHDOG=1")) return false;
  pinged_ = true;
  lastPing_ = now;
  return true;
}

bool StderrIsJournal() {
  const char* stream = std::getenv("JOURNAL_STREAM");
  if (!stream) return false;
  const char* colon = std::strchr(stream, ':');
  if (!colon) return false;
  const long long device = ParseCount(std::string(stream, colon).c_str());
  const long long inode = ParseCount(colon + 1);
  struct stat st {};
  if (device < 0 || inode < 0 || ::fstat(STDERR_FILENO, &st) != 0) return false;
  return static_cast<long long>(st.st_dev) == device && static_cast<long long>(st.st_ino) == inode;
}

std::string JournalPrefix(LogPriority priority) {
  // Evaluated once per process, so later changes to JOURNAL_STREAM or standard error are not seen.
  static const bool journal = StderrIsJournal();
  if (!journal) return {};
  return "<" + std::to_string(static_cast<int>(priority)) + ">";
}

} // namespace smevo
