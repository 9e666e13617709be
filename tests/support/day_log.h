// Reading back what the program wrote to today's day log.
#pragma once

#include <string>

#include "app/datetime.h"
#include "app/daylog.h"
#include "app/gbk.h"
#include "test_support.h"

namespace smevo::test {

// Today's day log (LOG/yyyymmdd.txt under the program's home) as UTF-8;
// empty when there is none.
inline std::string DayLog() {
  const LocalTime t = ToLocal(Now());
  return GbkToUtf8Lossy(ReadFileBytes(DayLogPath(t.year, t.month, t.day)));
}

} // namespace smevo::test
