/*
 * Reads and writes the one-line connection file in AppDir that OpenLinkedDatabase turns into an
 * ODBC connection. ReadLinkFile first checks that a regular file is there, takes its whole text
 * from ReadLinkFileText and returns the first line that is neither blank nor a comment.
 * WriteLinkFile trims the text and checks that it is a single line before FileReplacement writes
 * and commits it.
 */
#include "odbc/link_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "app/error.h"
#include "app/file_replace.h"
#include "app/globals.h"
#include "app/utils.h"

namespace smevo {

std::string LinkFilePath() { return AppDir.Get() + kLinkFileName; }

bool LinkFileExists() {
  struct stat st {};
  return ::stat(LinkFilePath().c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string ReadLinkFileText() {
  const std::string path = LinkFilePath();
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // A missing file reads as empty text, so the editor can start blank; any other open failure
    // throws with the system's reason.
    if (errno == ENOENT) return {};
    throw IoError("无法读取数据连接文件：" + path + "：" + std::strerror(errno));
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw IoError("无法读取数据连接文件：" + path);
  return text.str();
}

std::string ReadLinkFile() {
  const std::string path = LinkFilePath();
  if (!LinkFileExists()) throw IoError("找不到数据连接文件：" + path);
  std::istringstream text(ReadLinkFileText());
  std::string line;
  while (std::getline(text, line)) {
    std::string trimmed(TrimBlanks(line));
    // Strips a carriage return left by CRLF line ends and trims again, so "Driver=x \r" becomes
    // "Driver=x".
    if (!trimmed.empty() && trimmed.back() == '\r')
      trimmed = std::string(TrimBlanks(std::string_view(trimmed).substr(0, trimmed.size() - 1)));
    if (trimmed.empty() || trimmed.front() == '#') continue;
    return trimmed;
  }
  throw OdbcError("数据连接文件中没有连接字符串：" + path);
}

void WriteLinkFile(const std::string& connectionString) {
  std::string trimmed(TrimBlanks(connectionString));
  if (trimmed.empty()) throw OdbcError("连接字符串为空");
  if (trimmed.find_first_of("\r\n") != std::string::npos) throw OdbcError("连接字符串只能有一行");
  FileReplacement file(LinkFilePath(), 0600);
  file.Write(trimmed + "\n");
  file.Commit();
}

std::unique_ptr<OdbcConnection> OpenLinkedDatabase() {
  return std::make_unique<OdbcConnection>(ReadLinkFile());
}

} // namespace smevo
