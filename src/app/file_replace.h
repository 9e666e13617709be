// A file written whole or not at all: the bytes go to a new file beside the
// target, which takes the target's name only once everything is written. A
// failed or abandoned write leaves an existing file as it was.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>

#include "app/fileio.h"

namespace smevo {

class FileReplacement {
public:
  // Creates the temporary file beside `path`, of a name no other writer uses
  // (`mode` less the umask: 0644 for a file the program writes for the
  // operator, 0600 for one only its owner may read). Throws IoError.
  explicit FileReplacement(std::string path, mode_t mode = 0644);
  // Removes the temporary file unless Commit() succeeded.
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Appends bytes. Throws IoError.
  void Write(std::string_view bytes);
  // Flushes, closes and renames the file over the target; returns the new
  // file's status. Throws IoError.
  struct stat Commit();

  const std::string& TemporaryPath() const { return temp_; }

private:
  [[noreturn]] void Fail(const char* what, int err);

  std::string path_;
  std::string temp_;
  UniqueFd fd_;
  bool committed_ = false;
};

} // namespace smevo
