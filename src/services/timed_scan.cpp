/*
 * Turns due timed rows into running TimedMessageWorkers. FindDueTimedMessages reads the rows and
 * reformats their numbers. RunTimedScan starts one worker per row, into the caller's group or the
 * result's own, and turns any exception into result.error.
 */
#include "services/timed_scan.h"

#include <algorithm>
#include <limits>

#include "app/error.h"
#include "app/globals.h"
#include "store/database.h"
#include "store/messages.h"
#include "store/schema.h"

namespace smevo {
namespace {

// Each ';' becomes CR LF and nothing else changes: "a;b;" gives "a\r\nb\r\n", and an empty text
// stays empty.
std::string OnePerLine(const std::string& numbers) {
  std::string out;
  out.reserve(numbers.size());
  for (char c : numbers) {
    if (c == ';')
      out += "\r\n";
    else
      out += c;
  }
  return out;
}

std::string Describe(const std::exception& e) { return ErrorTypeName(e) + "：" + e.what(); }

} // namespace

int TimedScanIntervalMs(int minutes) {
  constexpr int kMinuteMs = 60000;
  // INT_MAX / 60000 is 35 791, and 35 791 × 60000 = 2 147 460 000 still fits in an int. A setting
  // of 0 or less gives 60000.
  constexpr int kMostMinutes = std::numeric_limits<int>::max() / kMinuteMs;
  return std::clamp(minutes, 1, kMostMinutes) * kMinuteMs;
}

std::vector<DueTimedMessage> FindDueTimedMessages(Database& db, TimePoint now) {
  std::vector<DueTimedMessage> rows;
  for (const MessageRow& row : DueTimedMessages(db, now))
    rows.push_back({row.GUID, row.XXNR, OnePerLine(row.SJHM)});
  return rows;
}

TimedScanResult RunTimedScan(Database& db, TimePoint now, std::shared_ptr<WorkerGroup> owner) {
  TimedScanResult result;
  if (owner) result.workers = std::move(owner);
  // A failure partway leaves the workers already started running, with their GUIDs in started;
  // only the remaining rows are skipped.
  try {
    for (auto& row : FindDueTimedMessages(db, now)) {
      TimedMessageWorker::Start(*result.workers, row.guid, std::move(row.content), std::move(row.numbers));
      result.started.push_back(std::move(row.guid));
    }
  } catch (const std::exception& e) {
    result.error = Describe(e);
  }
  return result;
}

TimedScanResult RunTimedScan(std::shared_ptr<WorkerGroup> owner) {
  try {
    std::unique_ptr<Database> db = OpenStore(ConnectionString.Get());
    return RunTimedScan(*db, Now(), std::move(owner));
  } catch (const std::exception& e) {
    TimedScanResult result;
    if (owner) result.workers = std::move(owner);
    result.error = Describe(e);
    return result;
  }
}

} // namespace smevo
