#include "app/ini.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "app/error.h"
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

void WriteAtomically(const std::string& path, const std::string& content) {
  std::string tmp = path + ".tmp";
  UniqueFd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (!fd.Valid()) throw IoError("无法写入设置文件 " + path + "：" + std::strerror(errno));
  ::fchmod(fd.Get(), 0600);
  int err = fd.WriteAll(content);
  if (err == 0) err = fd.Sync();
  if (int closeErr = fd.Close(); err == 0) err = closeErr;
  if (err != 0) {
    ::unlink(tmp.c_str());
    throw IoError("无法写入设置文件 " + path + "：" + std::strerror(err));
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int renameErr = errno;
    ::unlink(tmp.c_str());
    throw IoError("无法写入设置文件 " + path + "：" + std::strerror(renameErr));
  }
}

} // namespace

IniFile::IniFile(std::string path) : path_(std::move(path)) {}

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& def) const {
  std::lock_guard lock(mutex_);
  auto lines = ReadLines(path_);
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
  int result = 0;
  const char* first = v.data();
  if (*first == '+') ++first;
  // Hexadecimal "0x.." is accepted as by the classic INI readers.
  if (v.size() > 2 && (v.substr(0, 2) == "0x" || v.substr(0, 2) == "0X")) {
    auto [p, ec] = std::from_chars(v.data() + 2, v.data() + v.size(), result, 16);
    return (ec == std::errc() && p == v.data() + v.size()) ? result : def;
  }
  auto [p, ec] = std::from_chars(first, v.data() + v.size(), result);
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
  auto lines = ReadLines(path_);
  auto loc = Find(lines, gSection, gKey);
  std::string entry = gKey + "=" + gValue;
  if (loc.keyLine >= 0) {
    lines[static_cast<std::size_t>(loc.keyLine)] = entry;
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
  WriteAtomically(path_, content);
}

void IniFile::WriteInteger(const std::string& section, const std::string& key, int value) {
  WriteString(section, key, std::to_string(value));
}

} // namespace smevo
