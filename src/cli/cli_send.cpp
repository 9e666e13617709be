#include "cli/cli.h"

namespace smevo::cli {

// The sending commands (send, schedule, scan) join the command table here.
void RegisterSendCommands() {}

} // namespace smevo::cli
