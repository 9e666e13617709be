/*
 * Checks that a ServiceNotifier built from the environment sends READY=1, STOPPING=1 and
 * WATCHDOG=1 datagrams to the socket that NOTIFY_SOCKET names, and sends nothing when the
 * variables are absent, malformed or meant for another process. It also checks that
 * StderrIsJournal accepts JOURNAL_STREAM only when it matches standard error's device and inode.
 * NotifyListener stands in for the receiving side: it binds the socket and sets NOTIFY_SOCKET, and
 * its destructor clears all three variables so later tests start clean. Each test sets the
 * environment before calling FromEnvironment, then reads the datagrams back in the order they were
 * sent.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "app/fileio.h"
#include "app/service_notify.h"
#include "test_support.h"

namespace smevo {
namespace {

using namespace std::chrono_literals;

// The service manager's end: a datagram socket bound to `name` (a path, or an
// abstract name written with a leading '@'), with NOTIFY_SOCKET naming it.
class NotifyListener {
public:
  // Bind failure is recorded in bound_ rather than thrown, so each test can report it with
  // ASSERT_TRUE and the name.
  explicit NotifyListener(const std::string& name)
      : socket_(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The name is copied without a terminator; the zeroed addr supplies the trailing NUL for path
    // names. The name must fit in sun_path. A leading '@' is overwritten with NUL, which turns the
    // name into an abstract address.
    std::memcpy(addr.sun_path, name.data(), name.size());
    if (name[0] == '@') addr.sun_path[0] = '\0';
    // An abstract name counts exactly its bytes, with the NUL in place of '@'. A path also counts
    // its terminating NUL. For example, "@ab" gives offsetof + 3 and "/t/n" gives offsetof + 5.
    const auto length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size() + (name[0] == '@' ? 0 : 1));
    // Short-circuits, so bind is never called on an invalid descriptor.
    bound_ = socket_.Valid() && ::bind(socket_.Get(), reinterpret_cast<sockaddr*>(&addr), length) == 0;
    ::setenv("NOTIFY_SOCKET", name.c_str(), 1);
  }
  // Clears what the tests set, so the next loop iteration or test does not find a stale socket or
  // watchdog.
  ~NotifyListener() {
    ::unsetenv("NOTIFY_SOCKET");
    ::unsetenv("WATCHDOG_USEC");
    ::unsetenv("WATCHDOG_PID");
  }
  bool Bound() const { return bound_; }
  // The next datagram already received, or nothing.
  std::optional<std::string> Next() {
    // The messages checked here are a few bytes long; a datagram longer than 256 bytes would be
    // cut short.
    char buffer[256];
    // The call does not block. When the queue is empty, recv returns -1 and Next returns nullopt,
    // so a missing message fails the test instead of hanging it.
    ssize_t n = ::recv(socket_.Get(), buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0) return std::nullopt;
    return std::string(buffer, static_cast<size_t>(n));
  }

private:
  UniqueFd socket_;
  bool bound_ = false;
};

// Runs the same checks once for an abstract name and once for a filesystem path.
TEST(ServiceNotify, ReadyAndStoppingReachAbstractAndPathSockets) {
  test::TempHome scratch;
  // The process id keeps concurrent runs from colliding on one abstract name, which has no file to
  // clean up.
  const std::string names[] = {"@smevo-notify-test-" + std::to_string(::getpid()), scratch.Dir() + "notify"};
  for (const std::string& name : names) {
    // A new listener for each name. The previous one's destructor has already unset NOTIFY_SOCKET.
    NotifyListener manager(name);
    ASSERT_TRUE(manager.Bound()) << name;
    ServiceNotifier notifier = ServiceNotifier::FromEnvironment();
    ASSERT_TRUE(notifier.Enabled()) << name;
    EXPECT_TRUE(notifier.Ready());
    EXPECT_TRUE(notifier.Stopping());
    EXPECT_EQ(manager.Next(), "READY=1") << name;
    EXPECT_EQ(manager.Next(), "STOPPING=1") << name;
    // Exactly two datagrams arrive, in the order they were sent.
    EXPECT_EQ(manager.Next(), std::nullopt);
  }
}

// WATCHDOG_USEC is set but NOTIFY_SOCKET is not, so the notifier stays disabled and every send
// reports false.
TEST(ServiceNotify, OutsideAServiceManagerNothingIsSent) {
  ::unsetenv("NOTIFY_SOCKET");
  ::setenv("WATCHDOG_USEC", "1000000", 1);
  ServiceNotifier none = ServiceNotifier::FromEnvironment();
  EXPECT_FALSE(none.Enabled());
  EXPECT_FALSE(none.Ready());
  EXPECT_FALSE(none.WatchdogTick());
  // Not a Unix socket name: ignored rather than sent somewhere else.
  ::setenv("NOTIFY_SOCKET", "vsock:2:1234", 1);
  EXPECT_FALSE(ServiceNotifier::FromEnvironment().Enabled());
  ::unsetenv("NOTIFY_SOCKET");
  ::unsetenv("WATCHDOG_USEC");
}

TEST(ServiceNotify, WatchdogPingsAtHalfTheInterval) {
  NotifyListener manager("@smevo-watchdog-test-" + std::to_string(::getpid()));
  ASSERT_TRUE(manager.Bound());
  ::setenv("WATCHDOG_USEC", "1000000", 1);
  ::setenv("WATCHDOG_PID", std::to_string(::getpid()).c_str(), 1);
  ServiceNotifier notifier = ServiceNotifier::FromEnvironment();
  // 1000000 microseconds read as exactly one second.
  EXPECT_EQ(notifier.WatchdogInterval(), 1s);

  const auto start = ServiceNotifier::Clock::now();
  // The pings fall at 0, 500 and 1000 ms. Each one is due half the interval (500 ms) after the
  // previous ping.
  EXPECT_TRUE(notifier.WatchdogTick(start)); // the first step pings at once
  EXPECT_FALSE(notifier.WatchdogTick(start + 200ms));
  EXPECT_FALSE(notifier.WatchdogTick(start + 499ms));
  EXPECT_TRUE(notifier.WatchdogTick(start + 500ms));
  // Only 400 ms have passed since the ping at 500 ms.
  EXPECT_FALSE(notifier.WatchdogTick(start + 900ms));
  EXPECT_TRUE(notifier.WatchdogTick(start + 1000ms));
  // Three pings were due, so exactly three datagrams are queued.
  EXPECT_EQ(manager.Next(), "WATCHDOG=1");
  EXPECT_EQ(manager.Next(), "WATCHDOG=1");
  EXPECT_EQ(manager.Next(), "WATCHDOG=1");
  EXPECT_EQ(manager.Next(), std::nullopt);

  // Another process's watchdog, or a value that is not a count: no pings.
  for (const char* usec : {"1000000", "0", "-5", "1e6", ""}) {
    ::setenv("WATCHDOG_USEC", usec, 1);
    ::setenv("WATCHDOG_PID", std::string(usec) == "1000000" ? "1" : std::to_string(::getpid()).c_str(), 1);
    // "1000000" is paired with pid 1, a process other than this one. The other values are paired
    // with this pid but are zero, negative, written in exponent form, or empty. Every case gives a
    // zero interval.
    ServiceNotifier other = ServiceNotifier::FromEnvironment();
    EXPECT_EQ(other.WatchdogInterval(), 0us) << usec;
    EXPECT_FALSE(other.WatchdogTick()) << usec;
  }
  // None of the refused notifiers sent anything.
  EXPECT_EQ(manager.Next(), std::nullopt);
}

// JOURNAL_STREAM has the form "device:inode" in decimal. It counts as the journal only if both
// parts match fstat on standard error.
TEST(ServiceNotify, JournalStreamMustNameStandardError) {
  struct stat st {};
  ASSERT_EQ(::fstat(STDERR_FILENO, &st), 0);
  // The expected values come from the real standard error, so the test works under any runner.
  const std::string device = std::to_string(st.st_dev), inode = std::to_string(st.st_ino);
  struct Case {
    std::optional<std::string> stream;
    bool journal;
  } cases[] = {
      {device + ":" + inode, true},
      {device + ":" + std::to_string(st.st_ino + 1), false},
      {device, false},
      {":" + inode, false},
      {std::nullopt, false},
  };
  for (const Case& c : cases) {
    if (c.stream)
      ::setenv("JOURNAL_STREAM", c.stream->c_str(), 1);
    else
      ::unsetenv("JOURNAL_STREAM");
    // The unset case leaves the variable absent instead of setting it empty.
    EXPECT_EQ(StderrIsJournal(), c.journal) << c.stream.value_or("(unset)");
  }
  ::unsetenv("JOURNAL_STREAM");
}

} // namespace
} // namespace smevo
