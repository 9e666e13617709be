// MESSENGER.INI: sections in brackets, key=value lines, stored as GBK text.
// Callers pass and get UTF-8. Every write reaches the disk at once through a
// temporary file renamed over the original, so a crash never leaves half a
// file; the file is created owner-only (0600).
#pragma once

#include <mutex>
#include <string>

namespace smevo {

class IniFile {
public:
  explicit IniFile(std::string path);

  const std::string& Path() const { return path_; }

  // A missing file, section or key yields the default.
  std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
  // Missing, or text that is not a decimal integer, yields the default.
  int ReadInteger(const std::string& section, const std::string& key, int def) const;

  // Throws IoError when the file cannot be written, ConvertError when the
  // value has no GBK form, FormatError when it holds a line break.
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& key, int value);

private:
  std::string path_;
  mutable std::mutex mutex_;
};

} // namespace smevo
