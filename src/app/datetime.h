// The program's date and time texts: "yyyy-MM-dd" and "HH:mm:ss" everywhere
// a date or time is written or read, local time. The clock can be replaced
// so that tests place events minutes apart without waiting.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace smevo {

// Microseconds since the epoch: the system clock's own nanosecond count
// covers only the years 1678 to 2262, while a date typed by the operator (a
// timed message's moment) may lie anywhere in the years 0001 to 9999.
using TimePoint = std::chrono::sys_time<std::chrono::microseconds>;

inline constexpr const char* kDateFormat = "yyyy-MM-dd";
inline constexpr const char* kTimeFormat = "HH:mm:ss";

struct LocalTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
  int weekday = 0; // 0 = Sunday
};

// The current time from the installed clock (the system clock by default).
TimePoint Now();
// Installs a clock; an empty function restores the system clock.
void SetClock(std::function<TimePoint()> clock);

LocalTime ToLocal(TimePoint tp);
TimePoint FromLocal(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

std::string FormatDate(TimePoint tp);     // yyyy-MM-dd
std::string FormatTime(TimePoint tp);     // HH:mm:ss
std::string FormatDateTime(TimePoint tp); // yyyy-MM-dd HH:mm:ss
// Parses "yyyy-MM-dd", "yyyy-MM-dd HH:mm" or "yyyy-MM-dd HH:mm:ss"; nullopt when malformed
// or not a real calendar date.
std::optional<TimePoint> ParseDateTime(const std::string& text);

} // namespace smevo
