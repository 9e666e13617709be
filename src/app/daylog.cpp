/*
 * Appends one line per call to the local day's log file, opening and closing the file each time
 * under LogLock so that threads' lines do not interleave. The stamp and the file name come from
 * the same Now() reading, so a line always lands in the file of the date it shows. Creating a
 * day's file is what triggers deletion of the file from ten days before.
 */
#include "app/daylog.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "app/datetime.h"
#include "app/error.h"
#include "app/fileio.h"
#include "app/gbk.h"
#include "app/globals.h"

namespace smevo {

std::mutex LogLock;

std::string DayLogPath(int year, int month, int day) {
  char name[64];
  std::snprintf(name, sizeof name, "%04d%02d%02d.txt", year, month, day);
  return AppDir.Get() + "LOG/" + name;
}

void WriteLog(int code, const std::string& text) {
  if (text.empty()) return;
  std::string clean;
  clean.reserve(text.size());
  // Dropping CR and LF keeps one call to exactly one line, since the record itself ends with CR
  // LF.
  for (char c : text)
    if (c != '\r' && c != '\n') clean += c;

  TimePoint now = Now();
  LocalTime t = ToLocal(now);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d:%03d", t.hour, t.minute, t.second, t.millisecond);
  // A character GBK lacks is written as '?' rather than losing the whole line.
  const std::string body = Utf8ToGbkLossy(clean);
  // No separator follows the code: code 12 at 09:05:03.007 begins "1209:05:03:007", followed
  // directly by the text.
  std::string line = std::to_string(code) + stamp + body + "\r\n";
  std::string path = DayLogPath(t.year, t.month, t.day);

  std::lock_guard lock(LogLock);
  bool created = false;
  // Opening without O_CREAT comes first because it is the common case. Only ENOENT leads to an
  // O_EXCL create, which lets only the writer that created the day's file do the cleanup; on
  // EEXIST another writer created it in between, so it is reopened.
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
  if (!fd.Valid() && errno == ENOENT) {
    fd = UniqueFd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd.Valid() && errno == EEXIST)
      fd = UniqueFd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
    else
      created = fd.Valid();
  }
  if (!fd.Valid()) throw IoError("无法打开日志文件 " + path + "：" + std::strerror(errno));
  // An unlink failure, such as no file from ten days back, is ignored.
  if (created) {
    // The local date ten days back, counted from noon so that a
    // daylight-saving shift cannot move it to another day.
    auto old = ToLocal(FromLocal(t.year, t.month, t.day, 12) - std::chrono::hours(24 * 10));
    ::unlink(DayLogPath(old.year, old.month, old.day).c_str());
  }
  int err = fd.WriteAll(line);
  // A close error is reported only when the write succeeded, so the first failure is the one
  // thrown.
  if (int closeErr = fd.Close(); err == 0) err = closeErr;
  if (err != 0) throw IoError("无法写入日志文件 " + path + "：" + std::strerror(err));
}

} // namespace smevo
