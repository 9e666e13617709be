// The send itself: recipients cut into gateway requests, network failures
// retried, every number and the message recorded in the store, and the inbox
// row being answered marked. One implementation for the compose window (on
// its send worker thread) and the command-line client.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gateway/gateway.h"
#include "sending/send_checks.h"

namespace smevo {

class Database;

// Most requests per batch while the gateway answers "-2" (network failure),
// and the pause between them.
inline constexpr int kMaxSendAttempts = 30;
inline constexpr std::chrono::milliseconds kRetryPause{1000};

struct SendHooks {
  // Called with (batches finished, batches in all): once with 0 before the
  // first request, then after each batch. Runs on the sending thread.
  std::function<void(int done, int total)> progress;
  // Waits between attempts; default std::this_thread::sleep_for.
  std::function<void(std::chrono::milliseconds)> sleep;
  // The gateway operations; default SendSMS and SubmitTimedSMS.
  std::function<TSendSMSRsp(const std::string& numbers, const std::string& text, const std::string& id)>
      sendSms;
  std::function<TSendSMSRsp(const std::string& numbers, const std::string& text, const std::string& id,
                            const std::string& sendTime)>
      submitTimedSms;
};

struct BatchResult {
  int entries = 0;  // recipient entries in the batch (FSZT rows attempted)
  int attempts = 0; // requests made for it (1 to 30)
  std::string statusCode, statusText;
  bool Succeeded() const { return statusCode == "0"; }
};

struct SendResult {
  std::string messageGuid; // MessageGuid: one identifier for every batch
  // The store could not take a write before the first request, so nothing
  // was sent: the store's error message (see UnwritableStorePrompt).
  std::optional<std::string> storeRefused;
  std::vector<BatchResult> batches;
  int failedBatches = 0;
  int statusRowsWritten = 0; // FSZT rows
  // FSZT rows that could not be written; their numbers went to the day log
  // (see LostRecordsPrompt), except statusRowsUnlogged ones it refused too.
  int statusRowsLost = 0;
  int statusRowsUnlogged = 0;
  bool recorded = false; // the DXZX row was completed (or written whole)
  // The JSDX row's reply mark was consumed (the window clears ReplyPending);
  // true once the DXZX row of an immediate reply is written, even when the
  // update of the inbox row then fails.
  bool replyConsumed = false;
  bool replyMarked = false; // the inbox row got HFBZ 1
  // The DXZX insert or the inbox update failed: the error's type name and
  // message (see RecordErrorPrompt).
  std::optional<std::string> errorType, errorMessage;
};

// Sends the job on `db` (the caller's connection; nothing else may use it
// meanwhile). Gateway failures never raise: they are recorded with CGBZ 2.
//
// Nothing goes out that cannot be recorded: before the first request the
// store must take a write and the message's DXZX row, written with FSBZ
// kSendInterrupted and the full count; otherwise the send is refused
// (storeRefused) and no request is made. After the last batch the row is
// completed: an immediate send gets FSBZ 0 (XXLX 0) and marks job.replyGuid's
// inbox row; a timed send, which submits every batch with the 12-digit send
// time, keeps the identifier in FSJG and gets FSBZ 1 (waiting), or 2 when the
// gateway refused every batch. A send that never ends (the process killed)
// leaves the row interrupted with its count and the FSZT rows of the batches
// finished; the batch whose request was under way at that moment may have
// reached the gateway without any FSZT row, which nothing can prevent.
// FSZT rows that cannot be written are counted and their numbers written to
// the day log.
SendResult SendMessages(Database& db, const SendJob& job, const SendHooks& hooks = {});

// yyyyMMddHHmm of a moment, as the timed request carries it.
std::string TimedSendStamp(TimePoint tp);

// The box for a failed record (nullopt when there was none): for an immediate
// send the connection-error box ("错误..."), for a timed one "保存数据失败：".
std::optional<SendPrompt> RecordErrorPrompt(const SendResult& result, bool timed);

// The information box after a timed send was submitted.
SendPrompt TimedSubmittedPrompt();

// The box for a send refused because the store could not take a write
// (nothing was sent); nullopt when the send went ahead.
std::optional<SendPrompt> UnwritableStorePrompt(const SendResult& result);

// The warning after a send some of whose FSZT rows could not be written,
// naming how many and where their numbers went; nullopt when none was lost.
std::optional<SendPrompt> LostRecordsPrompt(const SendResult& result);

// The warning after a send some of whose requests the gateway refused (or
// never answered), naming how many numbers failed and the first refusal's
// text; nullopt when every request succeeded. It takes the place of the
// timed "submitted" box, which would otherwise report a failure as success.
std::optional<SendPrompt> RefusedRequestsPrompt(const SendResult& result, bool timed);

} // namespace smevo
