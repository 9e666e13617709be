#include "services/mailbox.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <optional>

#include "app/daylog.h"
#include "app/error.h"
#include "app/utils.h"
#include "store/inbox.h"
#include "store/messages.h"
#include "store/schema.h"

namespace smevo {
namespace {

InboxRow ToRow(const ReceivedMessage& m) {
  InboxRow row;
  row.SJHM = m.number;
  row.XXNR = m.content;
  row.YHSJ = m.userTime;
  row.SPCODE = m.serviceCode;
  return row;
}

// Writes the messages at `lost` to the day log, whole; returns how many the
// log could not take.
int LogUnstored(const std::vector<ReceivedMessage>& messages, const std::vector<std::size_t>& lost,
                const std::string& error) {
  try {
    WriteLog(0, "收件箱写入失败，" + std::to_string(lost.size()) +
                    "条短信未能存入，以下逐条记录（号码、用户时间、服务号码、内容，以TAB分隔）：" + error);
  } catch (const std::exception&) {
    // The messages' own lines are what matters; they are tried regardless.
  }
  int notLogged = 0;
  for (std::size_t i : lost) {
    const ReceivedMessage& m = messages[i];
    try {
      WriteLog(0, "未能存入收件箱的短信\t" + EscapeForLog(m.number) + "\t" + EscapeForLog(m.userTime) + "\t" +
                      EscapeForLog(m.serviceCode) + "\t" + EscapeForLog(m.content));
    } catch (const std::exception&) {
      // Neither the store nor the day log: standard error (the journal
      // under a service manager) is the last place the message can go.
      ++notLogged;
      std::fprintf(stderr, "未能存入收件箱也未能写入日志的短信\t%s\t%s\t%s\t%s\n",
                   EscapeForLog(m.number).c_str(), EscapeForLog(m.userTime).c_str(),
                   EscapeForLog(m.serviceCode).c_str(), EscapeForLog(m.content).c_str());
      std::fflush(stderr);
    }
  }
  return notLogged;
}

} // namespace

FetchResult FetchReplies() {
  FetchResult result;
  std::vector<std::string> numbers, contents, times, codes;
  result.reply = QuerySMSDelivery(numbers, contents, times, codes);
  if (result.reply.StatusCode != "0") return result;
  const std::size_t n = std::min({numbers.size(), contents.size(), times.size(), codes.size()});
  result.messages.reserve(n);
  for (std::size_t i = 0; i < n; ++i)
    result.messages.push_back(
        {std::move(numbers[i]), std::move(contents[i]), std::move(times[i]), std::move(codes[i])});
  return result;
}

StoreResult StoreReplies(Database& db, const std::vector<ReceivedMessage>& messages,
                         const StoreFollowUps* followUps) {
  StoreResult result;
  if (messages.empty()) return result;
  const TimePoint stored = Now(); // one moment: the batch becomes visible at one commit
  std::string error;
  std::vector<std::size_t> retry; // written again one by one, each with its pending work
  std::vector<std::size_t> lost;
  std::optional<InboxInsert> insert;
  try {
    insert.emplace(db);
  } catch (const std::exception& e) {
    error = e.what();
  }
  // The row and its pending work.
  auto write = [&](const ReceivedMessage& m) {
    const std::string guid = insert->Execute(ToRow(m), stored);
    if (!followUps) return;
    if (followUps->copy) QueueCustomerCopy(db, guid);
    if (followUps->replyText)
      InsertPendingServiceMessage(db, NewGuid(), *followUps->replyText, m.number, 1, kMsgAutoReply,
                                  followUps->identifier, stored);
  };
  if (insert) {
    bool committed = false;
    try {
      Database::Transaction tx(db);
      // Any failure rolls the batch back and sends it down the row-by-row path,
      // so no message is kept without its pending work.
      for (const ReceivedMessage& m : messages)
        write(m);
      tx.Commit();
      committed = true;
    } catch (const std::exception& e) {
      error = e.what();
    }
    if (!committed) { // nothing was kept: every message again
      retry.resize(messages.size());
      for (std::size_t i = 0; i < retry.size(); ++i)
        retry[i] = i;
    }
    for (std::size_t i : retry) {
      try {
        Database::Transaction one(db);
        write(messages[i]);
        one.Commit();
      } catch (const std::exception& e) {
        lost.push_back(i);
        error = e.what();
      }
    }
  } else {
    lost.resize(messages.size());
    for (std::size_t i = 0; i < lost.size(); ++i)
      lost[i] = i;
  }
  result.notStored = static_cast<int>(lost.size());
  result.stored = static_cast<int>(messages.size()) - result.notStored;
  if (!lost.empty()) result.notLogged = LogUnstored(messages, lost, error);
  return result;
}

FetchResult FetchAndStoreReplies(Database& db,
                                 const std::function<void(const std::vector<ReceivedMessage>&)>& fetched) {
  // The gateway drops what it hands over: ask only when the store can take it.
  try {
    db.CheckWritable();
  } catch (const std::exception& e) {
    throw DatabaseError(std::string("本地数据库无法写入，没有接收短信（短信仍在服务器上）：") + e.what());
  }
  FetchResult result = FetchReplies();
  if (result.messages.empty()) return result;
  std::exception_ptr failed;
  if (fetched) {
    try {
      fetched(result.messages);
    } catch (...) {
      failed = std::current_exception(); // stored all the same, then passed on
    }
  }
  result.store = StoreReplies(db, result.messages);
  if (failed) std::rethrow_exception(failed);
  return result;
}

TSendSMSRsp CancelTimedMessage(Database& db, const std::string& identifier, int* deleted) {
  TSendSMSRsp rsp = CancelTimedSMS(identifier, "");
  int count = 0;
  if (rsp.StatusCode == "0") count = DeleteWaitingTimedMessage(db, identifier);
  if (deleted) *deleted = count;
  return rsp;
}

} // namespace smevo
