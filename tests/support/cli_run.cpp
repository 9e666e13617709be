/*
 * Runs a program through the shell with its own SMEVO_HOME and no SMEVO_PASSWORD, feeding and
 * capturing its three standard streams through files in that home.
 */
#include "cli_run.h"

#include <cstdlib>
#include <sys/wait.h>

namespace smevo::test {

std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s)
    q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

CliRun RunCli(const std::string& program, const TempHome& home, const std::string& args,
              const std::string& input) {
  home.WriteFile("cli.in", input);
  std::string cmd = "env -u SMEVO_PASSWORD SMEVO_HOME=" + ShellQuote(home.Dir()) + " " + ShellQuote(program) +
                    " " + args + " <" + ShellQuote(home.Dir() + "cli.in") + " >" +
                    ShellQuote(home.Dir() + "cli.out") + " 2>" + ShellQuote(home.Dir() + "cli.err");
  int rc = std::system(cmd.c_str());
  CliRun r;
  // A signal death or a shell that could not run gives -1.
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  r.out = home.ReadFile("cli.out");
  r.err = home.ReadFile("cli.err");
  return r;
}

} // namespace smevo::test
