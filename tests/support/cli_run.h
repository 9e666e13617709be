// Running the real smevo-cli from a test: its own SMEVO_HOME, standard input
// from a string, exit status and both output streams captured.
#pragma once

#include <string>

#include "test_support.h"

namespace smevo::test {

// The string in single quotes for /bin/sh, embedded quotes escaped.
std::string ShellQuote(const std::string& s);

struct CliRun {
  int status = -1; // exit status; -1 when the program did not exit normally
  std::string out, err;
};

// Runs `program` with `args` (shell text, quoted by the caller where needed),
// SMEVO_HOME set to `home` and SMEVO_PASSWORD unset, `input` on its standard
// input. The streams pass through cli.in, cli.out and cli.err in `home`.
CliRun RunCli(const std::string& program, const TempHome& home, const std::string& args,
              const std::string& input = {});

} // namespace smevo::test
