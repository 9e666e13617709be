// How soon the operator sees the login window: from starting the desktop
// program to its first window being mapped on an X server, against a
// trivial Qt dialog program (this benchmark itself, started with
// --trivial-dialog) measured the same way, in the same run, alternately.
//
// Runs a private Xvfb (it must be installed); each program is started with
// a fresh process, QT_QPA_PLATFORM=xcb, and killed once its window is up.
// Counters: login_ms and trivial_ms (medians), and ratio = login / trivial.
// SMEVO_DESKTOP_BINARY names another build of the program to measure.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(SMEVO_DESKTOP) && defined(SMEVO_HAVE_XCB)
#define SMEVO_LOGIN_BENCH 1
#include <xcb/xcb.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The dialog a trivial Qt program shows: a caption, a field and a button.
int RunTrivialDialog(int argc, char** argv) {
  QApplication app(argc, argv);
  QDialog dialog;
  dialog.setWindowTitle(QStringLiteral("登录"));
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLabel(QStringLiteral("用户帐号："), &dialog));
  layout->addWidget(new QLineEdit(&dialog));
  layout->addWidget(new QPushButton(QStringLiteral("登录"), &dialog));
  return dialog.exec();
}

#ifdef SMEVO_LOGIN_BENCH
// A private X server, stopped with the object.
class PrivateX {
public:
  PrivateX() {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    const std::string fd = std::to_string(fds[1]);
    std::vector<std::string> args = {"Xvfb", "-displayfd",   fd,          "-screen",
                                     "0",    "1280x1024x24", "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (std::string& a : args)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    int rc = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
      ::close(fds[0]);
      throw std::runtime_error("Xvfb could not be started");
    }
    std::string number;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n')
      number += c;
    ::close(fds[0]);
    if (number.empty()) throw std::runtime_error("Xvfb gave no display");
    display_ = ":" + number;
  }
  ~PrivateX() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& Display() const { return display_; }

private:
  pid_t pid_ = -1;
  std::string display_;
};

// Watches the root window for top-level windows being mapped.
class MapWatcher {
public:
  explicit MapWatcher(const std::string& display) {
    conn_ = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(conn_)) throw std::runtime_error("cannot connect to " + display);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(conn_, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(conn_);
  }
  ~MapWatcher() { xcb_disconnect(conn_); }

  void Drain() {
    while (xcb_generic_event_t* e = xcb_poll_for_event(conn_))
      free(e);
  }
  // Waits for an ordinary (not override-redirect) window to be mapped; the
  // moment it was seen, or nothing after the time-out.
  std::optional<Clock::time_point> WaitForMap(std::chrono::milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    while (Clock::now() < end) {
      while (xcb_generic_event_t* e = xcb_poll_for_event(conn_)) {
        const bool mapped = (e->response_type & 0x7f) == XCB_MAP_NOTIFY &&
                            !reinterpret_cast<xcb_map_notify_event_t*>(e)->override_redirect;
        free(e);
        if (mapped) return Clock::now();
      }
      pollfd p{xcb_get_file_descriptor(conn_), POLLIN, 0};
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
      ::poll(&p, 1, static_cast<int>(std::max<std::int64_t>(1, left.count())));
      if (xcb_connection_has_error(conn_)) return std::nullopt;
    }
    return std::nullopt;
  }

private:
  xcb_connection_t* conn_ = nullptr;
};

// Starts a program on the display and returns how long until its first
// window was mapped, in milliseconds; the program is killed afterwards.
double TimeToFirstWindow(MapWatcher& watcher, const std::string& display, std::vector<std::string> args,
                         const std::vector<std::string>& extraEnv) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string_view v(*e);
    if (v.starts_with("DISPLAY=") || v.starts_with("QT_QPA_PLATFORM=") || v.starts_with("SMEVO_HOME="))
      continue;
    env.emplace_back(v);
  }
  env.push_back("DISPLAY=" + display);
  env.push_back("QT_QPA_PLATFORM=xcb");
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char*> envp, argv;
  for (std::string& e : env)
    envp.push_back(e.data());
  envp.push_back(nullptr);
  for (std::string& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);

  watcher.Drain();
  pid_t pid = -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = Clock::now();
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + args[0]);
  const auto mapped = watcher.WaitForMap(std::chrono::seconds(20));
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  if (!mapped) throw std::runtime_error(args[0] + " showed no window");
  return std::chrono::duration<double, std::milli>(*mapped - start).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

#endif

void BM_LoginWindowMapped(benchmark::State& state) {
#ifndef SMEVO_LOGIN_BENCH
  state.SkipWithError("built without the desktop program or libxcb");
  return;
#else
  try {
    PrivateX x;
    MapWatcher watcher(x.Display());
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string home = (std::filesystem::temp_directory_path() / "smevo-login-bench-XXXXXX").string();
    if (!::mkdtemp(home.data())) throw std::runtime_error("mkdtemp");
    const std::vector<std::string> desktopEnv = {"SMEVO_HOME=" + home};
    // SMEVO_DESKTOP_BINARY measures another build of the program (an earlier
    // one, for a figure before and after a change).
    const char* other = std::getenv("SMEVO_DESKTOP_BINARY");
    const std::string program = other && *other ? other : SMEVO_DESKTOP;
    auto desktop = [&] { return TimeToFirstWindow(watcher, x.Display(), {program}, desktopEnv); };
    auto trivial = [&] { return TimeToFirstWindow(watcher, x.Display(), {self, "--trivial-dialog"}, {}); };
    // The first start of each makes its settings, caches and the page cache warm.
    desktop();
    trivial();
    std::vector<double> login, plain;
    for (auto _ : state) {
      const double t = trivial();
      const double l = desktop();
      plain.push_back(t);
      login.push_back(l);
      state.SetIterationTime(l / 1000.0);
    }
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    state.counters["login_ms"] = Median(login);
    state.counters["trivial_ms"] = Median(plain);
    state.counters["ratio"] = Median(login) / Median(plain);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
#endif
}
BENCHMARK(BM_LoginWindowMapped)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--trivial-dialog") == 0) return RunTrivialDialog(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
