#include "sending/send_messages.h"

#include <algorithm>
#include <cstdio>
#include <thread>

#include "app/daylog.h"
#include "app/error.h"
#include "app/globals.h"
#include "app/utils.h"
#include "store/database.h"
#include "store/inbox.h"
#include "store/messages.h"
#include "store/schema.h"
#include "store/wal_checkpoints.h"

namespace smevo {
namespace {

using Entries = std::vector<std::string>;

// Writes the FSZT rows of one batch. A failed row is skipped and the next one
// tried; the numbers whose rows could not be written are handed back. The
// rows of a batch share one short transaction (several times faster than one
// commit per row); when the transaction cannot be used the rows are written
// one by one.
class StatusWriter {
public:
  StatusWriter(Database& db, const SendJob& job) : db_(db), job_(job) {
    try {
      insert_.emplace(db_);
    } catch (const std::exception&) {
      // Every row of the send will fail alike; the rows are lost.
    }
  }

  int Write(Entries::const_iterator first, Entries::const_iterator last, const BatchResult& batch,
            Entries& lost) {
    lost.clear();
    if (!insert_) {
      for (auto it = first; it != last; ++it)
        if (!it->empty()) lost.push_back(*it);
      return 0;
    }
    std::optional<Database::Transaction> tx;
    try {
      tx.emplace(db_);
    } catch (const std::exception&) {
    }
    bool rolledBack = false;
    int written = WriteRows(first, last, batch, tx ? &rolledBack : nullptr, lost);
    if (!tx) return written;
    if (!rolledBack) {
      try {
        tx->Commit();
        return written;
      } catch (const std::exception&) {
      }
    }
    tx.reset(); // rolled back: write them again without the transaction
    lost.clear();
    return WriteRows(first, last, batch, nullptr, lost);
  }

private:
  // With rolledBack set, stops as soon as a failed row has ended the
  // transaction, so that no row is committed on its own and then again.
  int WriteRows(Entries::const_iterator first, Entries::const_iterator last, const BatchResult& batch,
                bool* rolledBack, Entries& lost) {
    const int type = job_.timed ? kMsgTimed : kMsgImmediate;
    const int flag = batch.Succeeded() ? kSendSubmitted : kSendFailed;
    int written = 0;
    try {
      // The values the batch's rows share, bound once: one moment for them all.
      insert_->SetBatch(type, job_.messageText, Now(), flag, batch.statusText);
    } catch (const std::exception&) {
      return written; // every row would fail alike
    }
    for (auto it = first; it != last; ++it) {
      if (it->empty()) continue;
      try {
        insert_->Execute(*it);
        ++written;
      } catch (const std::exception&) {
        if (rolledBack && !db_.InTransaction()) {
          *rolledBack = true;
          return written;
        }
        lost.push_back(*it); // this number's row is lost; the others are still written
      }
    }
    return written;
  }

  Database& db_;
  const SendJob& job_;
  std::optional<StatusRowInsert> insert_;
};

// The numbers of a batch whose FSZT rows are lost, with what the row would
// have said, so that they can be recovered from the day log.
void LogLostStatusRows(SendResult& result, int batchIndex, const BatchResult& batch, const Entries& lost) {
  std::string line = "发送记录未能写入数据库：标识" + result.messageGuid + "，第" +
                     std::to_string(batchIndex + 1) + "批，状态码" + batch.statusCode + "（" +
                     batch.statusText + "），" + std::to_string(lost.size()) + "个号码：";
  for (std::size_t i = 0; i < lost.size(); ++i) {
    if (i) line += ',';
    line += lost[i];
  }
  try {
    WriteLog(0, line);
  } catch (const std::exception&) {
    result.statusRowsUnlogged += static_cast<int>(lost.size());
  }
}

std::string JoinNumbers(Entries::const_iterator first, Entries::const_iterator last,
                        const std::string& separator) {
  std::string out;
  for (auto it = first; it != last; ++it) {
    if (it->empty() || !IsMobileNumber(*it)) continue;
    if (!out.empty()) out += separator;
    out += *it;
  }
  return out;
}

std::string NumbersColumn(const Entries& recipients) {
  std::string out;
  out.reserve(recipients.size() * 13);
  for (const auto& r : recipients) {
    out += r;
    out += "\r\n";
  }
  return out;
}

// The DXZX row written before the first request (see SendMessages).
void BeginMessage(Database& db, const SendJob& job, const SendResult& result) {
  InsertSendingMessage(
      db, job.messageText, NumbersColumn(job.recipients), static_cast<std::int64_t>(job.recipients.size()),
      job.timed ? kMsgTimed : kMsgImmediate,
      job.timed ? std::optional<TimePoint>(job.sendTime) : std::nullopt, Now(), result.messageGuid);
}

void RecordMessage(Database& db, const SendJob& job, SendResult& result) {
  std::int64_t flag = kSendSubmitted;
  if (job.timed) {
    // Waiting for its minute while the gateway holds at least one batch. When
    // it refused every batch there is nothing to wait for: recorded as failed,
    // so the timed list does not offer it and the scan never marks it sent.
    const bool allRefused =
        !result.batches.empty() && result.failedBatches == static_cast<int>(result.batches.size());
    flag = allRefused ? kSendFailed : kSendTimedWaiting;
  }
  const TimePoint now = Now();
  if (CompleteSendingMessage(db, result.messageGuid, flag, now, job.timed) == 0) {
    // The row written at the start is gone (deleted from the history
    // meanwhile): the message is written whole, as it stands now.
    const std::string numbers = NumbersColumn(job.recipients);
    const auto count = static_cast<std::int64_t>(job.recipients.size());
    if (job.timed)
      InsertTimedMessage(db, job.messageText, numbers, count, flag, job.sendTime, now, result.messageGuid);
    else
      InsertImmediateMessage(db, job.messageText, numbers, count, now);
  }
  result.recorded = true;
}

void MarkReplied(Database& db, const std::string& guid, SendResult& result) {
  MarkInboxReplied(db, guid, Now());
  result.replyMarked = true;
}

} // namespace

std::string TimedSendStamp(TimePoint tp) {
  LocalTime t = ToLocal(tp);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute);
  return buf;
}

SendResult SendMessages(Database& db, const SendJob& job, const SendHooks& hooks) {
  SendResult result;
  result.messageGuid = NewGuid();
  const std::string stamp = job.timed ? TimedSendStamp(job.sendTime) : std::string();
  const std::string separator = UserSeparator.Get();
  // A gateway that reported no sensible batch size still gets one number per request.
  const std::size_t batchSize = static_cast<std::size_t>(std::max(AccountLimits.Get().MaxUserCount, 1));
  const std::size_t n = job.recipients.size();
  const int total = static_cast<int>((n + batchSize - 1) / batchSize);

  auto sleep =
      hooks.sleep ? hooks.sleep : [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
  auto request = [&](const std::string& numbers) {
    if (job.timed) {
      return hooks.submitTimedSms ? hooks.submitTimedSms(numbers, job.messageText, result.messageGuid, stamp)
                                  : SubmitTimedSMS(numbers, job.messageText, result.messageGuid, stamp);
    }
    return hooks.sendSms ? hooks.sendSms(numbers, job.messageText, result.messageGuid)
                         : SendSMS(numbers, job.messageText, result.messageGuid);
  };

  // Nothing goes out that the store cannot record: it must take a write, and
  // the message's row, before the first request.
  try {
    db.CheckWritable();
    BeginMessage(db, job, result);
  } catch (const std::exception& e) {
    result.storeRefused = e.what();
    return result;
  }

  // One commit per batch: the log's checkpoints (copying and syncing) are
  // done beside the send, not inside one of its commits.
  BackgroundCheckpoints checkpoints(db);
  if (hooks.progress) hooks.progress(0, total);
  StatusWriter writer(db, job);
  Entries lost;
  result.batches.reserve(static_cast<std::size_t>(total));
  for (int i = 0; i < total; ++i) {
    auto first =
        job.recipients.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(i) * batchSize);
    auto last =
        first + static_cast<std::ptrdiff_t>(std::min(batchSize, n - static_cast<std::size_t>(i) * batchSize));
    const std::string numbers = JoinNumbers(first, last, separator);

    BatchResult batch;
    batch.entries = static_cast<int>(last - first);
    // A kill between this batch's first request and the commit of its rows
    // loses them: the gateway may have taken the numbers, their rows never
    // come. The message's row still shows the send, interrupted, with its
    // full count, and the rows of the batches before it are in.
    TSendSMSRsp rsp;
    for (batch.attempts = 1;; ++batch.attempts) {
      rsp = request(numbers);
      if (rsp.StatusCode != "-2" || batch.attempts >= kMaxSendAttempts) break;
      sleep(kRetryPause);
    }
    batch.statusCode = rsp.StatusCode;
    batch.statusText = rsp.StatusText;
    if (!batch.Succeeded()) ++result.failedBatches;
    result.statusRowsWritten += writer.Write(first, last, batch, lost);
    if (!lost.empty()) {
      result.statusRowsLost += static_cast<int>(lost.size());
      LogLostStatusRows(result, i, batch, lost);
    }
    result.batches.push_back(std::move(batch));
    if (hooks.progress) hooks.progress(i + 1, total);
  }

  try {
    RecordMessage(db, job, result);
    if (!job.timed && job.replyGuid) {
      result.replyConsumed = true;
      MarkReplied(db, *job.replyGuid, result);
    }
  } catch (const std::exception& e) {
    result.errorType = ErrorTypeName(e);
    result.errorMessage = e.what();
  }
  return result;
}

std::optional<SendPrompt> RecordErrorPrompt(const SendResult& result, bool timed) {
  if (!result.errorMessage) return std::nullopt;
  SendPrompt p;
  p.icon = BoxIcon::Error;
  if (timed) {
    p.title = "提示信息...";
    p.text = "保存数据失败：" + *result.errorMessage;
  } else {
    p.title = "错误...";
    p.text = "发生错误：请检查您是否可以正常连接互联网?\n\n错误对象：" + result.errorType.value_or("") +
             "\n\n错误原因：" + *result.errorMessage;
  }
  return p;
}

std::optional<SendPrompt> RefusedRequestsPrompt(const SendResult& result, bool timed) {
  int numbers = 0;
  const BatchResult* first = nullptr;
  for (const BatchResult& batch : result.batches) {
    if (batch.Succeeded()) continue;
    numbers += batch.entries;
    if (!first) first = &batch;
  }
  if (!first) return std::nullopt;
  SendPrompt p;
  p.title = "提示信息...";
  p.icon = BoxIcon::Warning;
  p.text = "本次有" + std::to_string(numbers) + "个号码的" +
           (timed ? "定时短信未能提交到服务器" : "短信发送失败") + "：\n\n" + first->statusText +
           "\n\n失败的号码已记入发送记录。";
  return p;
}

std::optional<SendPrompt> UnwritableStorePrompt(const SendResult& result) {
  if (!result.storeRefused) return std::nullopt;
  SendPrompt p;
  p.title = "提示信息...";
  p.icon = BoxIcon::Error;
  p.text = "本地数据库无法写入，短信没有发送：\n\n" + *result.storeRefused +
           "\n\n请检查磁盘空间和数据文件的权限后再发送。";
  return p;
}

std::optional<SendPrompt> LostRecordsPrompt(const SendResult& result) {
  if (result.statusRowsLost == 0) return std::nullopt;
  SendPrompt p;
  p.title = "提示信息...";
  p.icon = BoxIcon::Warning;
  p.text = "本次有" + std::to_string(result.statusRowsLost) + "个号码的发送记录未能写入本地数据库，";
  if (result.statusRowsUnlogged == 0)
    p.text += "这些号码已记入当天的日志文件（LOG目录）。";
  else if (result.statusRowsUnlogged == result.statusRowsLost)
    p.text += "日志文件也无法写入。";
  else
    p.text += "这些号码已记入当天的日志文件（LOG目录），其中" + std::to_string(result.statusRowsUnlogged) +
              "个号码未能写入日志文件。";
  return p;
}

SendPrompt TimedSubmittedPrompt() {
  SendPrompt p;
  p.title = "提示信息...";
  p.text = "这条定时短信已经提交到服务器，\n\n服务器将于指定时间完成短信发送任务！";
  p.icon = BoxIcon::Information;
  return p;
}

} // namespace smevo
