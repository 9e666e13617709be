#include "services/bridge.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "app/datetime.h"
#include "app/error.h"
#include "app/fileio.h"
#include "app/globals.h"
#include "app/utils.h"
#include "odbc/link_file.h"
#include "odbc/odbc.h"
#include "services/service_send.h"
#include "store/messages.h"
#include "store/schema.h"

namespace smevo {
namespace {

// The home's bridge lock, held for one poll. Not held when another process
// (or another bridge of this one) holds it.
class BridgeLock {
public:
  BridgeLock() {
    const std::string path = AppDir.Get() + ".bridge.lock";
    fd_ = UniqueFd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (fd_.Get() < 0) throw IoError("无法打开企业短信中心的锁文件：" + path + "：" + std::strerror(errno));
    held_ = ::flock(fd_.Get(), LOCK_EX | LOCK_NB) == 0;
  }
  bool Held() const { return held_; }

private:
  UniqueFd fd_; // closing it releases the lock
  bool held_ = false;
};

// The entries of a numbers text joined by `separator`: whatever lies between
// two separators, none after a separator at the very end.
std::vector<std::string> Entries(const std::string& numbers, const std::string& separator) {
  std::vector<std::string> entries;
  if (numbers.empty()) return entries;
  std::size_t start = 0;
  for (;;) {
    std::size_t at = numbers.find(separator, start);
    if (at == std::string::npos) {
      if (start < numbers.size()) entries.push_back(numbers.substr(start));
      break;
    }
    entries.push_back(numbers.substr(start, at - start));
    start = at + separator.size();
    if (start >= numbers.size()) break;
  }
  return entries;
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  if (from == to) return text;
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  for (;;) {
    std::size_t at = text.find(from, start);
    out.append(text, start, at == std::string::npos ? std::string::npos : at - start);
    if (at == std::string::npos) break;
    out += to;
    start = at + from.size();
  }
  return out;
}

std::string ErrorLine(const std::exception& e) { return "发生错误：" + ErrorTypeName(e) + "：" + e.what(); }

} // namespace

BridgePollResult DatabaseBridge::Poll(WorkerContext& context) {
  BridgePollResult result;
  BridgeLock lock;
  if (!lock.Held()) return result;
  result.locked = true;
  result.identifier = NewGuid();
  Database& store = context.Store();

  std::unique_ptr<OdbcConnection> customer = OpenLinkedDatabase();
  const std::string sql = BridgeSql.Get();
  if (std::string(TrimBlanks(sql)).empty()) throw OdbcError("企业短信中心的SQL语句为空");
  OdbcStatement rows(*customer, OdbcCursor::Deletable);
  rows.Guard(context.StopToken(), kCustomerQuerySeconds);
  rows.ExecuteDirect(sql);
  std::optional<int> mobileColumn = rows.FindColumn("mobile");
  std::optional<int> contentColumn = rows.FindColumn("msgcontent");
  if (!mobileColumn || !contentColumn)
    throw OdbcError(std::string("SQL语句的结果中没有字段") + (!mobileColumn ? "mobile" : "msgcontent"));
  // The cursor is a snapshot of the rows the statement held when it was
  // opened: rows written meanwhile wait for the next poll. Some drivers
  // (SQLite's) tell no count for a result, so the rows are counted by
  // reading them; a count the driver does tell bounds the poll as well.
  result.rowCount = rows.RowCount();
  const std::int64_t limit = result.rowCount > 0 ? result.rowCount : INT64_MAX;

  // Records of an earlier poll that ended (a kill) after writing a row's
  // record and before taking the row: a row still in the table takes its
  // record over; the others were taken and stay as interrupted.
  std::vector<MessageRow> untaken = UntakenServiceMessages(store, kMsgBridge);
  bool readToEnd = false;

  ServiceRecorder recorder(store);
  for (std::int64_t i = 0;; ++i) {
    if (i >= limit) {
      readToEnd = true;
      break;
    }
    // A stop request leaves the rows not yet taken in the customer's table.
    if (context.StopRequested()) break;
    if (!rows.Fetch()) {
      readToEnd = true;
      break;
    }
    // Read in column order: some drivers deliver columns only ascending.
    std::string mobile, content;
    if (*mobileColumn < *contentColumn) {
      mobile = rows.GetText(*mobileColumn).value_or("");
      content = rows.GetText(*contentColumn).value_or("");
    } else {
      content = rows.GetText(*contentColumn).value_or("");
      mobile = rows.GetText(*mobileColumn).value_or("");
    }
    std::string separator = UserSeparator.Get();
    if (separator.empty()) separator = ";";
    const std::string numbers = ReplaceAll(mobile, ";", separator);
    const std::vector<std::string> entries = Entries(numbers, separator);
    const int maxCount = AccountLimits.Get().MaxUserCount;

    // The row's record comes first, as interrupted: a row taken is never
    // without a trace. When the store refuses it, the row stays.
    std::string guid;
    auto earlier = std::find_if(untaken.begin(), untaken.end(),
                                [&](const MessageRow& m) { return m.SJHM == numbers && m.XXNR == content; });
    try {
      if (earlier != untaken.end()) {
        guid = earlier->GUID;
        untaken.erase(earlier);
      } else {
        guid = NewGuid();
        InsertPendingServiceMessage(store, guid, content, numbers, static_cast<std::int64_t>(entries.size()),
                                    kMsgBridge, result.identifier, Now());
      }
    } catch (const std::exception& e) {
      result.storeRefused = true;
      result.storeError = ErrorTypeName(e) + "：" + e.what();
      break;
    }
    bool deleted = false;
    try {
      deleted = rows.DeleteCurrentRow();
    } catch (const OdbcError& e) {
      try {
        DeleteMessage(store, guid); // the row stays in the customer's table
      } catch (const std::exception&) {
      }
      if (IsTransientOdbcError(e)) throw;
      if (customer->DbmsName().rfind("SQLite", 0) == 0)
        throw OdbcError(
            "无法通过SQL语句删除客户数据库中的记录：使用SQLite数据库时，SQL语句只能读取一个表，"
            "并且必须包含该表的整数主键（INTEGER PRIMARY KEY）或 rowid，例如“select rowid, mobile, "
            "msgcontent from 表名”。驱动程序的信息：" +
                std::string(e.what()),
            e.SqlState());
      throw;
    }
    if (!deleted) {
      // Another bridge or the owner of the table took the row: not ours to send.
      DeleteMessage(store, guid);
      ++result.skipped;
      continue;
    }
    ++result.taken;
    try {
      MarkServiceMessageTaken(store, guid, Now());
    } catch (const std::exception& e) {
      // The record stays as interrupted; nothing is sent that the store cannot complete.
      result.storeRefused = true;
      result.storeError = ErrorTypeName(e) + "：" + e.what();
      ++result.interrupted;
      context.Log(0, "本地数据库无法写入，企业短信中心已取出的一条短信未发送（记录为发送中断）：" +
                         result.storeError);
      break;
    }

    TSendSMSRsp rsp;
    if (static_cast<int>(entries.size()) > maxCount) {
      // Not sent; recorded as failed so that the row does not vanish unseen.
      rsp.StatusCode = "-3";
      rsp.StatusText = "号码个数" + std::to_string(entries.size()) + "超过每次最多" +
                       std::to_string(maxCount) + "个号码的限制，未发送";
      ++result.oversized;
    } else {
      bool interrupted = false;
      rsp = SendWithRetries(context, numbers, content, result.identifier, &interrupted);
      if (interrupted) {
        // The gateway may have taken it: the record stays as interrupted.
        ++result.interrupted;
        break;
      }
    }
    if (rsp.StatusCode == "0")
      ++result.sent;
    else
      ++result.failed;
    try {
      recorder.Complete(guid, kMsgBridge, content, numbers, entries, rsp.StatusCode, rsp.StatusText, Now());
    } catch (const std::exception& e) {
      context.Log(0, ErrorLine(e));
    }
    if (rsp.StatusCode == "-2") {
      // The gateway cannot be reached: the rows not yet taken wait for it.
      result.gatewayDown = true;
      break;
    }
  }
  if (readToEnd) {
    // Their rows are gone: taken by a poll that was killed before it marked them.
    for (const MessageRow& m : untaken) {
      try {
        MarkServiceMessageTaken(store, m.GUID, Now());
      } catch (const std::exception& e) {
        context.Log(0, ErrorLine(e));
        break;
      }
    }
  }
  return result;
}

std::unique_ptr<PollingWorker> DatabaseBridge::Make(WorkerCallbacks callbacks, WorkerClock* clock,
                                                    std::string storePath) {
  PollingWorkerOptions options;
  options.pollFirst = false;
  options.clock = clock;
  options.storePath = std::move(storePath);
  options.callbacks = std::move(callbacks);
  auto lockBusyLogged = std::make_shared<bool>(false);
  // While the customer's database, the gateway or the store is away the
  // bridge keeps trying after a growing pause instead of its interval.
  auto outage = std::make_shared<Outage>();
  options.interval = [outage]() -> std::chrono::milliseconds {
    if (outage->Down()) return outage->Pause();
    return std::chrono::seconds(std::max(1, BridgePollSeconds.load()));
  };
  return std::make_unique<PollingWorker>(std::move(options), [lockBusyLogged,
                                                              outage](WorkerContext& context) {
    BridgePollResult result;
    try {
      result = Poll(context);
    } catch (const OdbcError& e) {
      if (!IsTransientOdbcError(e)) throw; // the operator must mend it: the bridge ends
      if (context.StopRequested()) return;
      outage->Failed(context.Callbacks(),
                     "企业短信中心暂时无法访问客户数据库，稍后自动重试：" + std::string(e.what()));
      return;
    } catch (const DatabaseError& e) {
      if (context.StopRequested()) return;
      outage->Failed(context.Callbacks(),
                     "企业短信中心暂时无法使用本地数据库，稍后自动重试：" + std::string(e.what()));
      return;
    }
    if (!result.locked && !*lockBusyLogged)
      context.Log(0, "企业短信中心已在本程序目录的另一个进程中运行，本次不读取客户数据库（" + AppDir.Get() +
                         ".bridge.lock）");
    *lockBusyLogged = !result.locked;
    if (result.gatewayDown) {
      outage->Failed(context.Callbacks(),
                     "企业短信中心暂时无法连接短信网关，未取的短信留在客户数据库中，稍后自动重试");
    } else if (result.storeRefused) {
      outage->Failed(context.Callbacks(),
                     "本地数据库无法写入，企业短信中心不从客户数据库取短信（短信留在客户数据库中），"
                     "稍后自动重试：" +
                         result.storeError);
    } else if (result.locked) {
      outage->Recovered(context.Callbacks(), "企业短信中心已恢复：客户数据库、短信网关和本地数据库均可访问");
    }
  });
}

bool StartBridge(PollingWorker& bridge) {
  if (bridge.State() == WorkerState::Finished) {
    BridgeStarted = false;
    return false;
  }
  bridge.Resume();
  BridgeStarted = true;
  return true;
}

void StopBridge(PollingWorker& bridge) {
  bridge.Pause();
  BridgeStarted = false;
}

bool BridgeRunning(const PollingWorker& bridge) {
  return !bridge.IsPaused() && bridge.State() != WorkerState::Finished;
}

} // namespace smevo
