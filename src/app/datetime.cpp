/*
 * Supplies the program's clock and the conversions between time points and local calendar fields
 * or their texts. Now calls a replaceable clock function under a mutex, so a SetClock on one
 * thread and a Now on another never touch the function at the same time. ToLocal and FromLocal
 * both go through the C library's local time zone. The Format functions build on ToLocal, and
 * ParseDateTime checks the fields before passing them to FromLocal.
 */
#include "app/datetime.h"

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace smevo {
namespace {
std::mutex gClockMutex;
std::function<TimePoint()> gClock;
} // namespace

TimePoint Now() {
  std::lock_guard lock(gClockMutex);
  // floor is needed because a finer system clock value does not convert implicitly to the
  // microsecond TimePoint; it also rounds down, not toward zero.
  return gClock ? gClock() : std::chrono::floor<std::chrono::microseconds>(std::chrono::system_clock::now());
}

void SetClock(std::function<TimePoint()> clock) {
  std::lock_guard lock(gClockMutex);
  gClock = std::move(clock);
}

LocalTime ToLocal(TimePoint tp) {
  // floor rather than a truncating cast keeps the remainder tp - secs in 0..999 ms before the
  // epoch too: -0.5 s floors to -1 s, giving millisecond 500.
  auto secs = std::chrono::floor<std::chrono::seconds>(tp);
  const std::time_t t = static_cast<std::time_t>(secs.time_since_epoch().count());
  std::tm tm{};
  localtime_r(&t, &tm);
  LocalTime lt;
  lt.year = tm.tm_year + 1900;
  lt.month = tm.tm_mon + 1;
  lt.day = tm.tm_mday;
  lt.hour = tm.tm_hour;
  lt.minute = tm.tm_min;
  lt.second = tm.tm_sec;
  lt.weekday = tm.tm_wday;
  lt.millisecond = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(tp - secs).count());
  return lt;
}

TimePoint FromLocal(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // -1 lets mktime decide from the zone's rules whether daylight saving applies on that date; a
  // fixed 0 or 1 would be an hour off in the other season.
  tm.tm_isdst = -1;
  return TimePoint(std::chrono::seconds(static_cast<std::int64_t>(std::mktime(&tm))));
}

std::string FormatDate(TimePoint tp) {
  auto t = ToLocal(tp);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", t.year, t.month, t.day);
  return buf;
}

std::string FormatTime(TimePoint tp) {
  auto t = ToLocal(tp);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour, t.minute, t.second);
  return buf;
}

std::string FormatDateTime(TimePoint tp) { return FormatDate(tp) + " " + FormatTime(tp); }

std::optional<TimePoint> ParseDateTime(const std::string& text) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  int consumed = 0;
  bool ok = false;
  // %n stores the bytes read, and comparing that with the size rejects trailing text such as a
  // final "x". The longest form is tried first. "yyyy-MM-dd HH:mm" makes this call return 5, so
  // the next form is tried. The comma expressions reset the fields that a failed try may have
  // filled.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &s, &consumed) == 6 &&
      static_cast<std::size_t>(consumed) == text.size()) {
    ok = true;
  } else if (s = 0,
             std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d%n", &y, &mo, &d, &h, &mi, &consumed) == 5 &&
                 static_cast<std::size_t>(consumed) == text.size()) {
    ok = true;
  } else if (h = mi = s = 0, std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &y, &mo, &d, &consumed) == 3 &&
                                 static_cast<std::size_t>(consumed) == text.size()) {
    ok = true;
  }
  // %2d is only a maximum width, so single digits such as "2024-5-1" also parse. The day's upper
  // bound is left to the calendar check below.
  if (!ok || mo < 1 || mo > 12 || d < 1 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59)
    return std::nullopt;
  std::chrono::year_month_day ymd{std::chrono::year{y}, std::chrono::month{static_cast<unsigned>(mo)},
                                  std::chrono::day{static_cast<unsigned>(d)}};
  // Rejects days past the month's end, such as February 29 of a common year, which mktime would
  // otherwise roll into March 1.
  if (!ymd.ok()) return std::nullopt;
  return FromLocal(y, mo, d, h, mi, s);
}

} // namespace smevo
