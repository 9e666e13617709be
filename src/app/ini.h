// MESSENGER.INI: sections in brackets, key=value lines, stored as GBK text.
// Callers pass and get UTF-8. Every write reaches the disk at once through a
// temporary file of its own renamed over the original, so a crash never
// leaves half a file; the file is created owner-only (0600). Several
// processes may share the file: each read-modify-write holds an advisory
// lock on "<file>.lock", and a write that changes nothing leaves the file be.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace smevo {

class IniFile {
public:
  explicit IniFile(std::string path);

  const std::string& Path() const { return path_; }

  // A missing file, section or key yields the default.
  std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
  // Missing, or text that is not a decimal integer (digits with an optional
  // minus sign), yields the default.
  int ReadInteger(const std::string& section, const std::string& key, int def) const;

  // Throws IoError when the file cannot be written, ConvertError when the
  // value has no GBK form, FormatError when it holds a line break.
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& key, int value);

private:
  struct FileStamp {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    std::int64_t sec = 0, nsec = 0;
    bool operator==(const FileStamp&) const = default;
  };
  static FileStamp StampOf(const std::string& path);
  static FileStamp StampOf(const struct stat& st);
  // The file's lines, read again only when the file changed. Needs mutex_.
  const std::vector<std::string>& CurrentLines() const;

  std::string path_;
  mutable std::mutex mutex_;
  mutable bool cacheValid_ = false;
  mutable FileStamp cachedStamp_;
  mutable std::vector<std::string> cachedLines_;
};

} // namespace smevo
