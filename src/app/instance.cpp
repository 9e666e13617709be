/*
 * Locks the per-executable file without waiting; the held descriptor keeps the lock.
 */
#include "app/instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace smevo {

SingleInstance::SingleInstance(const std::string& lockDir, const std::string& exeName) {
  std::string path = lockDir + "." + exeName + ".lock";
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!fd.Valid()) {
    acquired_ = true;
    return;
  }
  // acquired_ stays false when another process already holds the lock.
  if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) return;
  lock_ = std::move(fd);
  acquired_ = true;
}

} // namespace smevo
