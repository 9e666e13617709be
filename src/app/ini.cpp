#include "app/ini.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "app/error.h"
#include "app/file_replace.h"
#include "app/fileio.h"
#include "app/gbk.h"
#include "app/utils.h"

namespace smevo {
namespace {

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Raw GBK lines of the file; a missing file is empty.
std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  if (!in) return lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

struct Location {
  std::ptrdiff_t sectionLine = -1; // index of "[section]"
  std::ptrdiff_t keyLine = -1;     // index of "key=value"
  std::ptrdiff_t sectionEnd = -1;  // index after the last non-empty line of the section
};

Location Find(const std::vector<std::string>& lines, std::string_view section, std::string_view key) {
  Location loc;
  bool inSection = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string t(TrimBlanks(lines[i]));
    if (!t.empty() && t.front() == '[') {
      auto close = t.find(']');
      std::string name(TrimBlanks(
          std::string_view(t).substr(1, close == std::string::npos ? std::string::npos : close - 1)));
      if (inSection) break; // the section ended; a later duplicate section is ignored
      inSection = SameName(name, section);
      if (inSection) {
        loc.sectionLine = static_cast<std::ptrdiff_t>(i);
        loc.sectionEnd = loc.sectionLine + 1;
      }
      continue;
    }
    if (!inSection) continue;
    if (!t.empty()) loc.sectionEnd = static_cast<std::ptrdiff_t>(i) + 1;
    if (t.empty() || t.front() == ';') continue;
    auto eq = t.find('=');
    if (eq == std::string::npos) continue;
    if (loc.keyLine < 0 && SameName(TrimBlanks(std::string_view(t).substr(0, eq)), key))
      loc.keyLine = static_cast<std::ptrdiff_t>(i);
  }
  return loc;
}

[[noreturn]] void ThrowWriteError(const std::string& path, int err) {
  throw IoError("无法写入设置文件 " + path + "：" + std::strerror(err));
}

// An exclusive advisory lock on "<file>.lock", held while a writer reads the
// file, changes one line and writes it back: the desktop program and the
// command-line client share the settings file, and a writer that read before
// another one renamed its copy in place would otherwise put the old lines back.
class WriteLock {
public:
  explicit WriteLock(const std::string& path)
      : fd_(::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (!fd_.Valid()) ThrowWriteError(path, errno);
    while (::flock(fd_.Get(), LOCK_EX) != 0)
      if (errno != EINTR) ThrowWriteError(path, errno);
  }
  // Closing the descriptor releases the lock.

private:
  UniqueFd fd_;
};

} // namespace

IniFile::IniFile(std::string path) : path_(std::move(path)) {}

IniFile::FileStamp IniFile::StampOf(const struct stat& st) {
  return {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

IniFile::FileStamp IniFile::StampOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return StampOf(st);
}

const std::vector<std::string>& IniFile::CurrentLines() const {
  // Every write of this class replaces the file by a new one (a new inode),
  // so an unchanged stamp means unchanged contents and the file is parsed
  // once per write, not once per key. A file changed in place by someone
  // else within the file system's time granularity could keep its stamp:
  // one that changed in the last two seconds is not trusted from memory.
  FileStamp stamp = StampOf(path_);
  if (!cacheValid_ || !(stamp == cachedStamp_)) {
    cachedLines_ = ReadLines(path_);
    cachedStamp_ = stamp;
    cacheValid_ = stamp.exists && stamp.sec + 2 < static_cast<std::int64_t>(::time(nullptr));
  }
  return cachedLines_;
}

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& def) const {
  std::lock_guard lock(mutex_);
  const auto& lines = CurrentLines();
  auto loc = Find(lines, Utf8ToGbk(section), Utf8ToGbk(key));
  if (loc.keyLine < 0) return def;
  const std::string& line = lines[static_cast<std::size_t>(loc.keyLine)];
  std::string value = line.substr(line.find('=') + 1);
  // Values keep inner spaces; surrounding blanks are not part of them.
  return GbkToUtf8Lossy(TrimBlanks(value));
}

int IniFile::ReadInteger(const std::string& section, const std::string& key, int def) const {
  std::string text = ReadString(section, key, "");
  std::string_view v = text;
  if (v.empty()) return def;
  // Decimal digits with an optional minus sign only: "+5" and "0x10" are
  // not integers of this file and yield the default.
  int result = 0;
  auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), result);
  if (ec != std::errc() || p != v.data() + v.size()) return def;
  return result;
}

void IniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  // A line break would end the entry early and turn the rest into other keys.
  for (const std::string* part : {&section, &key, &value})
    if (part->find_first_of("\r\n") != std::string::npos)
      throw FormatError("设置“" + key + "”的值不能包含换行符");
  std::string gSection = Utf8ToGbk(section), gKey = Utf8ToGbk(key), gValue = Utf8ToGbk(value);
  std::lock_guard lock(mutex_);
  WriteLock fileLock(path_);
  // Read afresh under the lock: another process may have written since.
  auto lines = ReadLines(path_);
  auto loc = Find(lines, gSection, gKey);
  std::string entry = gKey + "=" + gValue;
  if (loc.keyLine >= 0) {
    std::string& line = lines[static_cast<std::size_t>(loc.keyLine)];
    if (line == entry) return; // unchanged: the file is left as it is
    line = entry;
  } else if (loc.sectionLine >= 0) {
    lines.insert(lines.begin() + loc.sectionEnd, entry);
  } else {
    if (!lines.empty() && !TrimBlanks(lines.back()).empty()) lines.push_back("");
    lines.push_back("[" + gSection + "]");
    lines.push_back(entry);
  }
  std::string content;
  for (const auto& l : lines)
    content += l + "\r\n";
  // A temporary file of its own name, synced and renamed over the original:
  // a reader sees the old or the new file whole.
  FileReplacement replacement(path_, 0600);
  replacement.Write(content);
  const struct stat written = replacement.Commit();
  // The file just written is known: no need to read it back.
  cachedStamp_ = StampOf(written);
  cachedLines_ = std::move(lines);
  cacheValid_ = true;
}

void IniFile::WriteInteger(const std::string& section, const std::string& key, int value) {
  WriteString(section, key, std::to_string(value));
}

} // namespace smevo
