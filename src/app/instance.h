// One running copy per program directory: an flock on a lock file named after
// the executable, held for the life of the process.
#pragma once

#include <string>

#include "app/fileio.h"

namespace smevo {

class SingleInstance {
public:
  // lockDir ends with '/'; the lock file is lockDir + "." + exeName + ".lock".
  SingleInstance(const std::string& lockDir, const std::string& exeName);
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // False when another process holds the lock. A lock file that cannot be
  // created at all (read-only directory) does not stop the program.
  bool Acquired() const { return acquired_; }

private:
  UniqueFd lock_; // held open (and so locked) for the object's life
  bool acquired_ = false;
};

} // namespace smevo
