/*
 * Gives each test a private program home: TempHome creates a unique directory, points SMEVO_HOME
 * at it, resets process-wide state and initialises the program there, and its destructor undoes
 * this in reverse order.
 */
#include "test_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "app/datetime.h"
#include "app/globals.h"

namespace smevo::test {

TempHome::TempHome() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "smevo-test-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in tmpl in place, so tmpl holds the created path afterwards.
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  dir_ = tmpl + "/";
  if (const char* old = std::getenv("SMEVO_HOME")) {
    hadHome_ = true;
    oldHome_ = old;
  }
  ::setenv("SMEVO_HOME", tmpl.c_str(), 1);
#ifdef SMEVO_SHEET_READER
  // Workbooks are read by the build's sheet reader, which is not beside the test programs.
  ::setenv("SMEVO_SHEET_READER", SMEVO_SHEET_READER, 0);
#endif
  ResetGlobals();
  SetClock({});
  InitializeProcess(dir_ + "smevo");
}

TempHome::~TempHome() {
  SetClock({});
  ResetGlobals();
  if (hadHome_)
    ::setenv("SMEVO_HOME", oldHome_.c_str(), 1);
  else
    ::unsetenv("SMEVO_HOME");
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(dir_, ec);
}

void TempHome::WriteFile(const std::string& relative, const std::string& bytes) const {
  std::filesystem::path p = dir_ + relative;
  // Missing parent directories are created and an existing file is overwritten.
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string TempHome::ReadFile(const std::string& relative) const { return ReadFileBytes(dir_ + relative); }

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

} // namespace smevo::test
