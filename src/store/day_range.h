// The date ranges of the record lists, as the texts they bind. Stored
// moments are "yyyy-mm-dd hh:mm:ss" texts, so a range is a pair of text
// bounds: at or after `from`, before `before`.
#pragma once

#include <chrono>
#include <string>

#include "app/datetime.h"

namespace smevo {

struct DayRange {
  std::string from;   // inclusive
  std::string before; // exclusive
};

// The sent history, inbox and history picker: from midnight of the first day
// up to, but not including, 23:59:59 of the last day (the time of day of
// either moment plays no part).
inline DayRange HistoryDays(TimePoint first, TimePoint last) {
  return {FormatDate(first), FormatDate(last) + " 23:59:59"};
}

// The timed-message list: whole days, from midnight of the first day up to
// midnight of the day after the last.
inline DayRange WholeDays(TimePoint first, TimePoint last) {
  const LocalTime l = ToLocal(last);
  // The day after 9999-12-31 has no four-digit year ("10000-01-01" would sort
  // before every stored moment): its midnight is written as the end of the
  // last day instead, "24:00:00", which sorts after every moment of that day.
  if (l.year >= 9999 && l.month == 12 && l.day == 31)
    return {FormatDate(first), FormatDate(last) + " 24:00:00"};
  // Noon plus a day lands on the next calendar day whatever the clock does at night.
  const TimePoint next = FromLocal(l.year, l.month, l.day, 12) + std::chrono::hours(24);
  return {FormatDate(first), FormatDate(next)};
}

} // namespace smevo
