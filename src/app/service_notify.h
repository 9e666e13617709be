// Telling the service manager (systemd) how a long-running command is doing,
// without linking libsystemd: the notification protocol is one datagram of
// "KEY=VALUE" lines to the Unix socket named by $NOTIFY_SOCKET (a name
// starting with '@' is in the abstract namespace). Outside a service manager
// every call does nothing.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "app/fileio.h"

namespace smevo {

class ServiceNotifier {
public:
  using Clock = std::chrono::steady_clock;

  // Reads NOTIFY_SOCKET, and WATCHDOG_USEC with WATCHDOG_PID (the watchdog
  // is this process's only when WATCHDOG_PID is unset or names it).
  static ServiceNotifier FromEnvironment();
  ServiceNotifier() = default;

  // True when there is a socket to tell.
  bool Enabled() const { return !address_.empty(); }
  // Sends `state` ("READY=1", "STOPPING=1", "STATUS=..."); false when it could
  // not be sent or there is nobody to tell.
  bool Notify(std::string_view state);
  bool Ready() { return Notify("READY=1"); }
  bool Stopping() { return Notify("STOPPING=1"); }

  // The watchdog interval the service manager expects pings within (zero:
  // no watchdog).
  std::chrono::microseconds WatchdogInterval() const { return watchdog_; }
  // Sends "WATCHDOG=1" when half the interval has passed since the last ping
  // (or none was sent yet); call it from the main loop at a shorter step.
  // True when a ping was sent.
  bool WatchdogTick(Clock::time_point now = Clock::now());

private:
  std::string address_; // the socket's name, abstract names with a leading '\0'
  std::chrono::microseconds watchdog_{0};
  bool pinged_ = false;
  Clock::time_point lastPing_{};
  UniqueFd socket_;
};

// Log priorities as the journal reads them from a "<N>" line prefix.
enum class LogPriority { Error = 3, Warning = 4, Notice = 5, Info = 6 };

// True when standard error is the journal's stream (JOURNAL_STREAM names its
// device and inode, as systemd sets it for a service).
bool StderrIsJournal();
// "<N>" for a line of that priority when standard error is the journal's,
// else an empty text (a terminal shows the lines unchanged).
std::string JournalPrefix(LogPriority priority);

} // namespace smevo
