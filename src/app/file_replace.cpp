#include "app/file_replace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "app/error.h"

namespace smevo {

FileReplacement::FileReplacement(std::string path, mode_t mode) : path_(std::move(path)) {
  if (path_.empty()) throw IoError("无法创建文件：没有文件名");
  std::random_device seed;
  std::mt19937 rng(seed());
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  int err = EEXIST;
  for (int attempt = 0; attempt < 100 && err == EEXIST; ++attempt) {
    temp_ = path_ + ".tmp";
    for (int i = 0; i < 6; ++i)
      temp_ += kLetters[rng() % (sizeof(kLetters) - 1)];
    fd_ = UniqueFd(::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    err = fd_.Valid() ? 0 : errno;
  }
  if (err != 0) {
    temp_.clear();
    throw IoError("无法创建文件 " + path_ + "：" + std::strerror(err));
  }
}

FileReplacement::~FileReplacement() {
  if (committed_ || temp_.empty()) return;
  fd_.Close();
  ::unlink(temp_.c_str());
}

void FileReplacement::Fail(const char* what, int err) {
  fd_.Close();
  ::unlink(temp_.c_str());
  temp_.clear();
  throw IoError(std::string(what) + path_ + "：" + std::strerror(err));
}

void FileReplacement::Write(std::string_view bytes) {
  if (committed_ || !fd_.Valid()) throw IoError("无法写入文件 " + path_ + "：文件已关闭");
  if (int err = fd_.WriteAll(bytes); err != 0) Fail("无法写入文件 ", err);
}

struct stat FileReplacement::Commit() {
  if (committed_ || !fd_.Valid()) throw IoError("无法写入文件 " + path_ + "：文件已关闭");
  struct stat written {};
  int err = fd_.Sync();
  if (err == 0 && ::fstat(fd_.Get(), &written) != 0) err = errno;
  if (int closeErr = fd_.Close(); err == 0) err = closeErr;
  if (err != 0) Fail("无法写入文件 ", err);
  if (::rename(temp_.c_str(), path_.c_str()) != 0) Fail("无法写入文件 ", errno);
  committed_ = true;
  return written;
}

} // namespace smevo
