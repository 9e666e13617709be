// The programs hold the gateway password in memory. A core file (a crash, a
// `kill -ABRT`) would write it to the disk, and a debugger attached by any
// process of the same user could read it; as password managers do on Linux,
// both are turned off at the start of every program that logs in.
#pragma once

namespace smevo {

// Sets the core file size limit to 0 (soft and hard, so a child cannot raise
// it again) and marks the process not dumpable (no core file whatever the
// limit, no ptrace attach by other processes of the user, /proc/<pid>/mem
// closed to them). Returns false when either call failed.
bool DisableCoreDumps();

} // namespace smevo
