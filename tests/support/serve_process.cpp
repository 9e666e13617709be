/*
 * Runs a program as a child of the test with a rebuilt environment and its standard error sent to
 * a file under the test's home, then tracks it by pid until it is reaped. Running, Wait and Kill
 * share pid_, status_ and reaped_: once waitpid has collected the child, reaped_ stays true and
 * every later call returns without using the pid again, so a pid the system has reused is never
 * signalled.
 */
#include "serve_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

extern char** environ;

namespace smevo::test {

ServeProcess::ServeProcess(const std::string& program, const TempHome& home,
                           const std::vector<std::string>& args, const std::string& errFile) {
  // SMEVO_HOME goes first; then each inherited variable that does not start with SMEVO_ (rfind at
  // position 0 is a prefix test), so no home or other program setting from the test's environment
  // reaches the child.
  std::vector<std::string> env = {"SMEVO_HOME=" + home.Dir()};
  bool lsanOptions = false;
  for (char** e = environ; *e; ++e) {
    if (std::string(*e).rfind("SMEVO_", 0) != 0) env.emplace_back(*e);
    // A test's own LSAN_OPTIONS is passed on as it is and stops the suppression setting added
    // below.
    lsanOptions = lsanOptions || std::string(*e).rfind("LSAN_OPTIONS=", 0) == 0;
  }
  // The drivers' own leaks are not the program's (a sanitized build reports them at exit).
  if (!lsanOptions)
    env.push_back(
        "LSAN_OPTIONS=suppressions=" +
        (std::filesystem::path(__FILE__).parent_path().parent_path() / "lsan_odbc_drivers.supp").string());
  std::vector<std::string> words = {program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv, envp;
  // argv and envp point into the strings of words and env, which stay alive until posix_spawn has
  // used them; both lists end with the null pointer the call requires.
  for (auto& w : words)
    argv.push_back(w.data());
  argv.push_back(nullptr);
  for (auto& e : env)
    envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  const std::string err = home.Dir() + errFile;
  posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  // On failure pid_ is -1, so Started is false, Wait returns -2 and Running, Signal and Kill do
  // nothing.
  if (posix_spawn(&pid_, program.c_str(), &files, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&files);
}

ServeProcess::~ServeProcess() { Kill(); }

bool ServeProcess::Running() {
  if (pid_ <= 0 || reaped_) return false;
  if (::waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
  return !reaped_;
}

void ServeProcess::Signal(int sig) const {
  if (pid_ > 0 && !reaped_) ::kill(pid_, sig);
}

// Polls every 5 ms until the child is reaped or the limit passes; a child still alive then is
// killed and reported as -2, as is one that never started.
int ServeProcess::Wait(std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (Running() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (Running()) {
    Kill();
    return -2;
  }
  if (pid_ <= 0) return -2;
  return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

// Blocks in waitpid after SIGKILL so no zombie is left behind; the destructor relies on this.
void ServeProcess::Kill() {
  if (pid_ <= 0 || reaped_) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, &status_, 0);
  reaped_ = true;
}

std::string ServeSettings(const std::string& gatewayUrl, const std::string& formUrl,
                          const std::string& bridgeSql, const std::string& replyTable,
                          const std::string& extra) {
  return "[MESSENGER_URL]\r\nG_URL=" + gatewayUrl + "\r\nG_FORMURL=" + formUrl +
         "\r\nG_TIMEOUT=10\r\n[USER_INFO]\r\nG_USERNAME=demo\r\nG_PASSWORD=secret\r\nG_ISSAVE=1\r\n"
         "[MESSENGER_DXZX]\r\nTime_DXZX=1\r\nSQL_DXZX=" +
         bridgeSql + "\r\nTABLE_DXZX=" + replyTable + "\r\n" + extra;
}

} // namespace smevo::test
