// The day log LOG/yyyymmdd.txt that worker threads write their failures to.
// One line per call: code, "hh:mm:ss:zzz", the text without CR/LF, CR LF; GBK.
#pragma once

#include <mutex>
#include <string>

namespace smevo {

// Held around each open-write-close of the day log.
extern std::mutex LogLock;

// Does nothing for an empty text. The day's first line deletes the file of
// ten days before. Throws IoError when the file cannot be written (LogLock
// is released in every case).
void WriteLog(int code, const std::string& text);

// Path of the day log for a local date (AppDir + "LOG/yyyymmdd.txt").
std::string DayLogPath(int year, int month, int day);

} // namespace smevo
