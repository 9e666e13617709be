#include "services/receiver.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <optional>

#include "app/datetime.h"
#include "app/error.h"
#include "app/fileio.h"
#include "app/globals.h"
#include "app/utils.h"
#include "odbc/link_file.h"
#include "odbc/odbc.h"
#include "services/bridge.h"
#include "services/mailbox.h"
#include "services/service_send.h"
#include "store/inbox.h"
#include "store/messages.h"
#include "store/reply_table.h"
#include "store/schema.h"

namespace smevo {
namespace {

std::string ErrorLine(const std::exception& e) { return "发生错误：" + ErrorTypeName(e) + "：" + e.what(); }

// The home's receiver lock, held for one poll: two receivers on one home
// (the desktop and `smevo-cli serve`) never work off the same pending copies
// and replies.
class ReceiverLock {
public:
  ReceiverLock() {
    const std::string path = AppDir.Get() + ".receiver.lock";
    fd_ = UniqueFd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (fd_.Get() < 0) throw IoError("无法打开接收短信的锁文件：" + path + "：" + std::strerror(errno));
    held_ = ::flock(fd_.Get(), LOCK_EX | LOCK_NB) == 0;
  }
  bool Held() const { return held_; }

private:
  UniqueFd fd_;
  bool held_ = false;
};

// The customer's table for received messages, reached through link.udl.
// The connection is made at the first copy of a poll.
class CustomerCopy {
public:
  explicit CustomerCopy(std::stop_token stop) : stop_(std::move(stop)) {}
  void Insert(const InboxRow& m) {
    if (!connection_) connection_ = OpenLinkedDatabase();
    // The table is read for every message: a changed setting applies at once.
    const std::string table = BridgeReplyTable.Get();
    if (!insert_ || table != insert_->Table()) {
      insert_.reset();
      insert_ = std::make_unique<ReplyTableInsert>(*connection_, table, stop_, kCustomerQuerySeconds);
    }
    insert_->Execute(m.SPCODE, m.SJHM, m.XXNR);
  }

private:
  std::stop_token stop_;
  std::unique_ptr<OdbcConnection> connection_;
  std::unique_ptr<ReplyTableInsert> insert_;
};

// The copies still to be made, oldest first, each removed from the queue
// once it is in. A failure ends the round: the rest wait for the next poll.
void MakeQueuedCopies(WorkerContext& context, ReceivePollResult& result) {
  Database& store = context.Store();
  std::vector<InboxRow> queued = QueuedCustomerCopies(store);
  if (queued.empty()) return;
  CustomerCopy copy(context.StopToken());
  for (const InboxRow& m : queued) {
    if (context.StopRequested()) return;
    try {
      copy.Insert(m);
    } catch (const std::exception& e) {
      result.copyError = ErrorLine(e);
      if (const auto* odbc = dynamic_cast<const OdbcError*>(&e))
        result.copyOutage = IsTransientOdbcError(*odbc);
      result.copiesPending = static_cast<int>(queued.size()) - result.copied;
      return;
    }
    ++result.copied;
    CustomerCopyDone(store, m.GUID);
  }
}

// The automatic replies still to be made. Each is marked taken before its
// request, so a reply cut off by a stop stays as interrupted and is never
// sent twice.
void SendQueuedReplies(WorkerContext& context, ReceivePollResult& result) {
  Database& store = context.Store();
  ServiceRecorder recorder(store);
  for (const MessageRow& reply : UntakenServiceMessages(store, kMsgAutoReply)) {
    if (context.StopRequested()) return;
    MarkServiceMessageTaken(store, reply.GUID, Now());
    bool interrupted = false;
    TSendSMSRsp rsp = SendWithRetries(context, reply.SJHM, reply.XXNR, reply.FSJG.value_or(""), &interrupted);
    if (interrupted) return;
    if (rsp.StatusCode == "0")
      ++result.replied;
    else
      ++result.replyFailed;
    try {
      recorder.Complete(reply.GUID, kMsgAutoReply, reply.XXNR, reply.SJHM, {reply.SJHM}, rsp.StatusCode,
                        rsp.StatusText, Now());
    } catch (const std::exception& e) {
      context.Log(0, ErrorLine(e));
      ++result.errors;
    }
    if (rsp.StatusCode == "-2") {
      result.gatewayDown = true;
      return;
    }
  }
}

} // namespace

ReceivePollResult Receiver::Poll(WorkerContext& context) {
  ReceivePollResult result;
  ReceiverLock lock;
  if (!lock.Held()) return result;
  result.locked = true;
  Database& store = context.Store();

  // What an earlier poll left (a stop, a kill, an outage) goes first.
  MakeQueuedCopies(context, result);
  SendQueuedReplies(context, result);
  if (result.gatewayDown || context.StopRequested()) return result;

  // The gateway drops what it hands over: ask only when the store can take it.
  try {
    store.CheckWritable();
  } catch (const std::exception& e) {
    result.storeRefused = true;
    result.storeError = ErrorTypeName(e) + "：" + e.what();
    return result;
  }
  FetchResult fetched = FetchReplies();
  if (fetched.reply.StatusCode != "0") {
    result.gatewayDown = fetched.reply.StatusCode == "-2";
    return result;
  }
  result.queried = true;
  result.received = static_cast<int>(fetched.messages.size());
  if (fetched.messages.empty()) return result;

  // The whole batch at once, each message with its pending copy and reply;
  // then the copies and replies from what is stored.
  StoreFollowUps followUps;
  followUps.identifier = NewGuid();
  const bool copyConfigured = !std::string(TrimBlanks(BridgeReplyTable.Get())).empty() && LinkFileExists();
  followUps.copy = copyConfigured;
  if (AutoReply == 1) followUps.replyText = AutoReplyText.Get();
  StoreResult stored = StoreReplies(store, fetched.messages, &followUps);
  result.stored = stored.stored;
  result.errors += stored.notStored;
  if (!copyConfigured) {
    // Nothing to copy into: each message says so in the day log, as before.
    for (int i = 0; i < stored.stored; ++i) {
      try {
        CustomerCopy(context.StopToken()).Insert(InboxRow{});
      } catch (const std::exception& e) {
        context.Log(0, ErrorLine(e));
        ++result.errors;
      }
    }
  }
  MakeQueuedCopies(context, result);
  SendQueuedReplies(context, result);
  return result;
}

std::unique_ptr<PollingWorker> Receiver::Make(WorkerCallbacks callbacks, WorkerClock* clock,
                                              std::string storePath) {
  PollingWorkerOptions options;
  options.pollFirst = true;
  auto outage = std::make_shared<Outage>();
  options.interval = [outage]() -> std::chrono::milliseconds {
    const std::chrono::milliseconds usual = std::chrono::minutes(std::max(1, ReceivePollMinutes.load()));
    return outage->Down() ? std::min(outage->Pause(), usual) : usual;
  };
  options.clock = clock;
  options.storePath = std::move(storePath);
  options.callbacks = std::move(callbacks);
  return std::make_unique<PollingWorker>(std::move(options), [outage](WorkerContext& context) {
    ReceivePollResult result;
    try {
      result = Poll(context);
    } catch (const DatabaseError& e) {
      if (context.StopRequested()) return;
      outage->Failed(context.Callbacks(),
                     "接收短信暂时无法使用本地数据库，稍后自动重试：" + std::string(e.what()));
      return;
    }
    if (!result.locked || context.StopRequested()) return;
    if (result.storeRefused) {
      outage->Failed(context.Callbacks(),
                     "本地数据库无法写入，没有接收短信（短信仍在服务器上），稍后自动重试：" +
                         result.storeError);
    } else if (result.gatewayDown) {
      outage->Failed(context.Callbacks(), "接收短信暂时无法连接短信网关，稍后自动重试");
    } else if (!result.copyError.empty()) {
      outage->Failed(context.Callbacks(), "接收短信无法写入客户数据库，" +
                                              std::to_string(result.copiesPending) +
                                              "条短信待写入，稍后自动重试：" + result.copyError);
    } else {
      outage->Recovered(context.Callbacks(), "接收短信已恢复：短信网关、本地数据库和客户数据库均可访问");
    }
  });
}

} // namespace smevo
