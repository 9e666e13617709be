// Helpers shared by the test suites.
#pragma once

#include <string>

namespace smevo::test {

// A fresh temporary directory used as SMEVO_HOME for one test: process-wide
// values are reset, the directory is initialised as the program's home, and
// everything is removed again at the end.
class TempHome {
public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  // The directory, with a trailing '/'.
  const std::string& Dir() const { return dir_; }
  // Writes bytes to a file under the directory (relative path).
  void WriteFile(const std::string& relative, const std::string& bytes) const;
  std::string ReadFile(const std::string& relative) const;

private:
  std::string dir_;
  std::string oldHome_;
  bool hadHome_ = false;
};

// Reads a whole file as bytes; empty when missing.
std::string ReadFileBytes(const std::string& path);

} // namespace smevo::test
