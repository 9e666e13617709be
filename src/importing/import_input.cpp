/*
 * Gives every import a path that can be opened again and again. A regular file is used where it
 * is; any other input is copied once into an owner-only temporary file, which the ImportInput
 * deletes when it is destroyed. The kind is sniffed from the first bytes at construction, and
 * sniffed again once a copy is fully written, because the copy is still empty when it is
 * constructed. Moving hands the duty of deleting the copy to the new object.
 */
#include "importing/import_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "app/error.h"
#include "app/fileio.h"

namespace smevo {
namespace {

// Reads up to eight bytes, retrying short and interrupted reads. A file that cannot be opened, or
// is too short for either signature, counts as Other.
InputKind SniffKind(const std::string& path) {
  unsigned char head[8] = {};
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.Valid()) return InputKind::Other;
  std::size_t got = 0;
  while (got < sizeof head) {
    const ssize_t n = ::read(fd.Get(), head + got, sizeof head - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  static const unsigned char kCompound[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  if (got == 8 && std::memcmp(head, kCompound, 8) == 0) return InputKind::Xls;
  if (got >= 4 && head[0] == 'P' && head[1] == 'K' && (head[2] == 3 || head[2] == 5) &&
      (head[3] == 4 || head[3] == 6))
    return InputKind::Xlsx;
  return InputKind::Other;
}

// A new owner-only file in the temporary directory; its path and descriptor.
std::string NewTemporaryFile(UniqueFd& fd) {
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
  // When no temporary directory can be found, the copy goes to /tmp.
  if (ec) dir = "/tmp";
  // mkostemp replaces the XXXXXX in place, so path holds the real file name once the call returns.
  std::string path = (dir / "smevo-input-XXXXXX").string();
  fd = UniqueFd(::mkostemp(path.data(), O_CLOEXEC)); // mode 0600
  if (!fd.Valid()) throw IoError("无法创建临时文件 " + path + "：" + std::strerror(errno));
  return path;
}

} // namespace

// kind_ is declared after path_ and is therefore initialised after it, so SniffKind already sees
// the path.
ImportInput::ImportInput(std::string path, std::string name, bool copy)
    : path_(std::move(path)), name_(std::move(name)), copy_(copy), kind_(SniffKind(path_)) {}

ImportInput::ImportInput(ImportInput&& other) noexcept
    : path_(std::move(other.path_)), name_(std::move(other.name_)), copy_(other.copy_), kind_(other.kind_) {
  // The moved-from object must not remove the file that the new object now owns.
  other.copy_ = false;
}

ImportInput::~ImportInput() {
  if (copy_) ::unlink(path_.c_str());
}

bool ImportInput::NamedCsv() const {
  // Names shorter than ".csv" cannot end in it. Letters are folded to ASCII lower case by hand, so
  // "DATA.CSV" matches.
  if (name_.size() < 4) return false;
  std::string tail = name_.substr(name_.size() - 4);
  for (char& c : tail)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return tail == ".csv";
}

ImportInput ImportInput::Open(const std::string& path) {
  UniqueFd in(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.Valid()) throw IoError("无法打开文件 " + path + "：" + std::strerror(errno));
  struct stat st {};
  if (::fstat(in.Get(), &st) != 0) throw IoError("无法读取文件 " + path + "：" + std::strerror(errno));
  if (S_ISDIR(st.st_mode)) throw IoError("无法读取文件 " + path + "：这是一个目录");
  // A regular file uses its own path as both path and name, and it is never deleted.
  if (S_ISREG(st.st_mode)) return ImportInput(path, path, false);

  // A stream: its bytes once, into a copy.
  UniqueFd out;
  // The copy exists before any byte is read, so a throw below destroys it and removes the partial
  // file.
  ImportInput copy(NewTemporaryFile(out), path, true);
  std::uint64_t total = 0;
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(in.Get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw IoError("读取文件出错 " + path + "：" + std::strerror(errno));
    if (n == 0) break;
    total += static_cast<std::uint64_t>(n);
    // The limit is checked before writing, so nothing beyond kMaxStreamBytes reaches the copy; the
    // message gives the limit in MB, here 256.
    if (total > kMaxStreamBytes)
      throw IoError("输入 " + path + " 超过 " + std::to_string(kMaxStreamBytes >> 20) + " MB，没有读取");
    if (int err = out.WriteAll(std::string_view(buf, static_cast<std::size_t>(n))); err != 0)
      throw IoError("无法写入临时文件 " + copy.path_ + "：" + std::strerror(err));
  }
  // A write error may only show up at close, so the close result is checked too.
  if (int err = out.Close(); err != 0)
    throw IoError("无法写入临时文件 " + copy.path_ + "：" + std::strerror(err));
  copy.kind_ = SniffKind(copy.path_);
  return copy;
}

ImportInput ImportInput::FromBytes(std::string_view bytes, std::string name) {
  UniqueFd out;
  ImportInput copy(NewTemporaryFile(out), std::move(name), true);
  if (int err = out.WriteAll(bytes); err != 0)
    throw IoError("无法写入临时文件 " + copy.path_ + "：" + std::strerror(err));
  if (int err = out.Close(); err != 0)
    throw IoError("无法写入临时文件 " + copy.path_ + "：" + std::strerror(err));
  copy.kind_ = SniffKind(copy.path_);
  return copy;
}

} // namespace smevo
