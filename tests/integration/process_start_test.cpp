// How the programs start as processes: no core file for smevo-cli (it may
// hold the gateway password), and the desktop program without a display.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "cli_run.h"
#include "test_support.h"

namespace smevo {
namespace {

// The "Max core file size" line of a process's limits.
std::string CoreLimitLine(pid_t pid) {
  std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
  std::string line;
  while (std::getline(limits, line))
    if (line.rfind("Max core file size", 0) == 0) return line;
  return {};
}

// smevo-cli waits in a command (opening a FIFO no one writes) while its
// limits are read: a core file size of 0, soft and hard.
TEST(ProcessStart, SmevoCliRunsWithoutCoreFiles) {
  test::TempHome home;
  const std::string fifo = home.Dir() + "wait.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::setenv("SMEVO_HOME", home.Dir().c_str(), 1);
    ::execl(SMEVO_CLI, SMEVO_CLI, "customers", "import", fifo.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::string line;
  // The limit is set first thing in main(); the FIFO keeps the process there.
  for (int i = 0; i < 200; ++i) {
    line = CoreLimitLine(pid);
    std::istringstream fields(line.size() > 18 ? line.substr(18) : std::string());
    std::string soft, hard;
    fields >> soft >> hard;
    if (soft == "0" && hard == "0") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  std::istringstream fields(line.substr(18));
  std::string soft, hard;
  fields >> soft >> hard;
  EXPECT_EQ(soft, "0") << line;
  EXPECT_EQ(hard, "0") << line;
}

#ifdef SMEVO_DESKTOP
// Without a display the desktop program says so in a sentence and ends with
// status 2: when the environment names none, and when the one it names does
// not answer (the platform plugin fails to start).
TEST(ProcessStart, DesktopWithoutADisplayExplainsAndEndsWithStatus2) {
  test::TempHome home;
  for (const char* env :
       {"-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR=/nonexistent",
        "-u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb DISPLAY=:987 XDG_RUNTIME_DIR=/nonexistent"}) {
    SCOPED_TRACE(env);
    const test::CliRun r = test::RunCli("/usr/bin/env", home, std::string(env) + " " + SMEVO_DESKTOP);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("smevo：没有可用的图形显示，无法打开窗口。"), std::string::npos) << r.err;
  }
}
#endif

} // namespace
} // namespace smevo
