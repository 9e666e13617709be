#include "app/instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace smevo {

SingleInstance::SingleInstance(const std::string& lockDir, const std::string& exeName) {
  std::string path = lockDir + "." + exeName + ".lock";
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    acquired_ = true;
    return;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return;
  }
  fd_ = fd;
  acquired_ = true;
}

SingleInstance::~SingleInstance() {
  if (fd_ >= 0) ::close(fd_);
}

} // namespace smevo
