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

// What becomes of a file already at the target's name.
enum class ExistingFile {
  // The new file takes the name, with the mode asked for (a symbolic link
  // of that name is replaced by the file). The program's own files.
  Replace,
  // A symbolic link is followed and the file it names is written; a file
  // already there keeps its permission bits (a 0600 file stays 0600). Files
  // the operator names, such as an export.
  KeepModeThroughLinks,
};

class FileReplacement {
public:
  // Creates the temporary file beside `path` (beside the file a link names,
  // for KeepModeThroughLinks), of a name no other writer uses (`mode` less
  // the umask: 0644 for a file the program writes for the operator, 0600 for
  // one only its owner may read; an existing file's own mode when kept).
  // Throws IoError.
  explicit FileReplacement(std::string path, mode_t mode = 0644,
                           ExistingFile existing = ExistingFile::Replace);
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
  // The file that Commit replaces: the path given, or where its links lead.
  const std::string& TargetPath() const { return path_; }

private:
  [[noreturn]] void Fail(const char* what, int err);

  std::string path_;
  std::string temp_;
  UniqueFd fd_;
  bool committed_ = false;
};

} // namespace smevo
