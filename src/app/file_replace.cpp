/*
 * Writes a file by filling a temporary beside the target and renaming it over the target. The
 * constructor resolves the target (following links only for KeepModeThroughLinks), records an
 * existing regular file's mode, and creates a uniquely named temporary. Write appends to it, and
 * Commit syncs, records the status, closes and renames. Any failure after the temporary exists
 * goes through Fail, which closes and removes it and clears temp_, so the destructor has nothing
 * left to do. Once Commit succeeds, Write and Commit both throw.
 */
#include "app/file_replace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <random>

#include "app/error.h"

namespace smevo {

namespace {

// Where a chain of symbolic links ends: the first name that is no link (or
// does not exist). Throws IoError for a loop.
std::string FollowLinks(std::string path) {
  // After 40 links the chain is treated as a loop and ELOOP is reported.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    // A name that does not exist ends the walk too, so a new file can be created at the end of a
    // dangling link.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    // The buffer is sized from the link length lstat reports, or 4096 when that length is 0.
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0) throw IoError("无法读取链接 " + path + "：" + std::strerror(errno));
    target.resize(static_cast<std::size_t>(n));
    // A relative target is taken from the link's own directory: a link "/a/b/out" to "x.csv"
    // becomes "/a/b/x.csv".
    if (target.empty() || target.front() != '/') {
      const std::size_t slash = path.rfind('/');
      target = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + target;
    }
    path = std::move(target);
  }
  throw IoError("无法写入文件 " + path + "：" + std::strerror(ELOOP));
}

} // namespace

FileReplacement::FileReplacement(std::string path, mode_t mode, ExistingFile existing)
    : path_(std::move(path)) {
  if (path_.empty()) throw IoError("无法创建文件：没有文件名");
  std::optional<mode_t> keptMode;
  if (existing == ExistingFile::KeepModeThroughLinks) {
    path_ = FollowLinks(path_);
    struct stat st {};
    // Only a regular file's mode is kept. 07777 keeps the permission, setuid, setgid and sticky
    // bits and drops the file-type bits.
    if (::stat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) keptMode = st.st_mode & 07777;
  }
  std::random_device seed;
  std::mt19937 rng(seed());
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  int err = EEXIST;
  // Up to 100 random names are tried while the error is EEXIST; any other error ends the loop at
  // once. The name is path + ".tmp" + six of 36 characters, in the target's directory, so the
  // rename stays within one file system.
  for (int attempt = 0; attempt < 100 && err == EEXIST; ++attempt) {
    temp_ = path_ + ".tmp";
    for (int i = 0; i < 6; ++i)
      temp_ += kLetters[rng() % (sizeof(kLetters) - 1)];
    fd_ = UniqueFd(::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    err = fd_.Valid() ? 0 : errno;
  }
  if (err != 0) {
    // temp_ is cleared so the destructor does not unlink the last name tried, which belongs to
    // another writer.
    temp_.clear();
    throw IoError("无法创建文件 " + path_ + "：" + std::strerror(err));
  }
  // The existing file's bits exactly, whatever the umask.
  if (keptMode && ::fchmod(fd_.Get(), *keptMode) != 0) Fail("无法创建文件 ", errno);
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
  // fsync comes before the rename, so the target name never points at data that is not yet on the
  // disk.
  if (err == 0 && ::fstat(fd_.Get(), &written) != 0) err = errno;
  if (int closeErr = fd_.Close(); err == 0) err = closeErr;
  if (err != 0) Fail("无法写入文件 ", err);
  // On failure the temporary is removed and the target stays as it was.
  if (::rename(temp_.c_str(), path_.c_str()) != 0) Fail("无法写入文件 ", errno);
  committed_ = true;
  return written;
}

} // namespace smevo
