#include "services/receiver.h"

#include <algorithm>
#include <exception>
#include <optional>

#include "app/datetime.h"
#include "app/error.h"
#include "app/globals.h"
#include "app/utils.h"
#include "odbc/link_file.h"
#include "odbc/odbc.h"
#include "services/mailbox.h"
#include "services/service_send.h"
#include "store/reply_table.h"
#include "store/schema.h"

namespace smevo {
namespace {

std::string ErrorLine(const std::exception& e) { return "发生错误：" + ErrorTypeName(e) + "：" + e.what(); }

// The customer's table for received messages, reached through link.udl.
// The connection is made at the first copy of a poll; a failed connection
// is not tried again within the poll (each message still logs it).
class CustomerCopy {
public:
  void Insert(const ReceivedMessage& m) {
    if (failure_) std::rethrow_exception(failure_);
    try {
      if (!connection_) connection_ = OpenLinkedDatabase();
    } catch (...) {
      failure_ = std::current_exception();
      throw;
    }
    // The table is read for every message: a changed setting applies at once.
    const std::string table = BridgeReplyTable.Get();
    if (!insert_ || table != insert_->Table()) {
      insert_.reset();
      insert_ = std::make_unique<ReplyTableInsert>(*connection_, table);
    }
    insert_->Execute(m.serviceCode, m.number, m.content);
  }

private:
  std::unique_ptr<OdbcConnection> connection_;
  std::unique_ptr<ReplyTableInsert> insert_;
  std::exception_ptr failure_;
};

} // namespace

ReceivePollResult Receiver::Poll(WorkerContext& context) {
  ReceivePollResult result;
  const std::string identifier = NewGuid();
  FetchResult fetched = FetchReplies();
  if (fetched.reply.StatusCode != "0") return result;
  result.queried = true;
  result.received = static_cast<int>(fetched.messages.size());
  if (fetched.messages.empty()) return result;

  Database& store = context.Store();
  ServiceRecorder recorder(store);
  CustomerCopy copy;
  for (const ReceivedMessage& m : fetched.messages) {
    // The inbox row, then the copy for the customer. A message the inbox
    // refuses is written whole to the day log (StoreReplies), since the
    // gateway keeps no copy.
    StoreResult stored = StoreReplies(store, {m});
    if (stored.stored == 1) {
      ++result.stored;
      try {
        copy.Insert(m);
        ++result.copied;
      } catch (const std::exception& e) {
        context.Log(0, ErrorLine(e));
        ++result.errors;
      }
    } else {
      ++result.errors;
    }

    if (AutoReply != 1) continue;
    const std::string text = AutoReplyText.Get();
    TSendSMSRsp rsp = SendWithRetries(context, m.number, text, identifier);
    if (rsp.StatusCode == "0")
      ++result.replied;
    else
      ++result.replyFailed;
    try {
      recorder.Record(kMsgAutoReply, text, m.number, {m.number}, rsp.StatusCode, rsp.StatusText, Now());
    } catch (const std::exception& e) {
      context.Log(0, ErrorLine(e));
      ++result.errors;
    }
  }
  return result;
}

std::unique_ptr<PollingWorker> Receiver::Make(WorkerCallbacks callbacks, WorkerClock* clock,
                                              std::string storePath) {
  PollingWorkerOptions options;
  options.pollFirst = true;
  options.interval = [] { return std::chrono::minutes(std::max(1, ReceivePollMinutes.load())); };
  options.clock = clock;
  options.storePath = std::move(storePath);
  options.callbacks = std::move(callbacks);
  return std::make_unique<PollingWorker>(std::move(options), [](WorkerContext& context) { Poll(context); });
}

} // namespace smevo
