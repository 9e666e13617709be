// `smevo-cli serve` as a process of a test: its own SMEVO_HOME, standard
// error into a file of that home; killed and reaped when the object goes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "test_support.h"

namespace smevo::test {

class ServeProcess {
public:
  // Starts `program` with `args`, SMEVO_HOME = home, every other SMEVO_
  // variable of the test's environment left out, standard error appended to
  // home + errFile.
  ServeProcess(const std::string& program, const TempHome& home, const std::vector<std::string>& args,
               const std::string& errFile = "serve.err");
  ~ServeProcess();
  ServeProcess(const ServeProcess&) = delete;
  ServeProcess& operator=(const ServeProcess&) = delete;

  bool Started() const { return pid_ > 0; }
  // True while the process has not ended.
  bool Running();
  void Signal(int sig) const;
  // The exit status; -1 when a signal ended it. When it has not ended within
  // `limit` (a guard against a hanging test, not a measurement) it is killed
  // and -2 returned.
  int Wait(std::chrono::milliseconds limit);
  // SIGKILL, reaped.
  void Kill();

private:
  pid_t pid_ = -1;
  int status_ = 0;
  bool reaped_ = false;
};

// The settings of a home that serves against the gateway stand-in at
// `gatewayUrl`/`formUrl` as demo/secret: the bridge every second on
// `bridgeSql`, received messages copied into `replyTable`, `extra` INI
// lines (CR LF each) added to [MESSENGER_DXZX].
std::string ServeSettings(const std::string& gatewayUrl, const std::string& formUrl,
                          const std::string& bridgeSql, const std::string& replyTable,
                          const std::string& extra = {});

} // namespace smevo::test
