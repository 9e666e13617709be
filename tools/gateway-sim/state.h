// Everything the stand-in remembers: accounts with their balance, limits,
// inbound queue, sent and pending timed messages; the log of requests; the
// queue of injected faults. One mutex guards it all: the HTTP server answers
// on a pool of threads.
//
// The log of sent messages and the request log are bounded (the stand-in
// may take millions of numbers in a long run): the oldest entries give way,
// while the totals of what was sent and requested stay exact.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "protocol.h"

namespace sim {

struct Account {
  std::string user;
  std::string password;
  std::int64_t balance = 1000;
  std::int64_t mms = 10;
  int maxSmsLength = 500;
  int unitSmsLength = 70;
  int maxUserCount = 100;
  std::string separator = ";";
  std::string signaturePosition = "0"; // "1" before the text, "0" after
};

struct InboundMessage {
  std::string number, content, time, code;
};

// One submission (immediate or timed), accepted or refused.
struct SentMessage {
  std::uint64_t seq = 0;
  std::string kind; // "sms" or "timed"
  std::vector<std::string> numbers;
  std::string content, identify, sendTime, messageId, received;
  std::int64_t parts = 0, charged = 0;
  std::string status, statusText;
  bool cancelled = false;
};

// A timed message waiting for its minute.
struct TimedMessage {
  std::uint64_t seq = 0;
  std::string identify;
  std::vector<std::string> numbers;
  std::string content, sendTime;
  std::int64_t charged = 0;
};

struct RequestRecord {
  std::string method, path, soapAction, contentType, body;
  int remotePort = 0; // the client's port: requests on one connection share it
};

// What an account submitted since it was created (or the stand-in reset),
// including the submissions the sent log no longer holds.
struct SentTotals {
  std::uint64_t submissions = 0; // immediate and timed, accepted or refused
  std::uint64_t accepted = 0;
  std::uint64_t numbers = 0; // recipient numbers of every submission
  std::int64_t charged = 0;  // parts x numbers taken from the balance
  std::int64_t refunded = 0; // given back by cancelled timed messages
};

struct SentLog {
  std::vector<SentMessage> messages; // the retained ones, oldest first
  SentTotals totals;
};

struct RequestLog {
  std::vector<RequestRecord> requests; // the retained ones, oldest first
  std::uint64_t total = 0;             // every request logged
};

struct LogLimits {
  // Most recipient numbers the sent log of an account holds; a submission
  // is dropped whole, oldest first. 0 keeps the totals only.
  std::size_t sentNumbers = 100000;
  // Most requests the request log holds (with their bodies).
  std::size_t requests = 10000;
};

struct Fault {
  std::string kind;
  int count = 1;
  int delayMs = 0;
  std::string body;   // bytes as they go on the wire (already GBK)
  int httpStatus = 0; // 0: the kind's own status
};

struct LoginResult {
  Status status;
  Account account; // filled when status is "0"
};

struct SendResult {
  Status status;
  bool authenticated = false; // balance and mms are the account's only then
  std::int64_t balance = 0, mms = 0;
  std::string messageId;
};

struct QueryResult {
  Status status;
  std::vector<InboundMessage> messages;
};

class GatewayState {
public:
  explicit GatewayState(LogLimits limits = {}) : limits_(limits) {}

  // ---- administration ----
  // Creates the account, or replaces the settings of an existing one while
  // keeping its inbound queue, sent and timed messages.
  void PutAccount(const Account& account);
  std::optional<Account> GetAccount(const std::string& user) const;
  bool AddInbound(const std::string& user, InboundMessage message);
  std::optional<SentLog> Sent(const std::string& user) const;
  std::optional<std::vector<TimedMessage>> Timed(const std::string& user) const;
  RequestLog Requests() const;
  void AddFault(Fault fault);
  std::vector<Fault> PendingFaults() const;
  void Reset();
  // Minutes a TimeStamp may lie from the stand-in's clock; negative: any.
  void SetTimestampTolerance(int minutes);
  int TimestampTolerance() const;

  // ---- traffic ----
  void LogRequest(RequestRecord record);
  // Takes one use of the first queued fault, if any.
  std::optional<Fault> TakeFault();

  LoginResult Login(const std::string& user, const std::string& timeStamp, const std::string& authKey);
  Status ChangePassword(const std::string& user, const std::string& timeStamp, const std::string& authKey,
                        const std::string& newPassword);
  SendResult SendSms(const std::string& user, const std::string& timeStamp, const std::string& authKey,
                     const std::string& numbers, const std::string& content, const std::string& identify);
  QueryResult Query(const std::string& user, const std::string& timeStamp, const std::string& authKey);
  Status SubmitTimed(const std::string& user, const std::string& password, const std::string& numbers,
                     const std::string& content, const std::string& identify, const std::string& sendTime);
  Status CancelTimed(const std::string& user, const std::string& password, const std::string& identify);
  // 1 changed, -1 wrong user or password, 0 a position other than "0"/"1".
  int SetSignaturePosition(const std::string& user, const std::string& password, const std::string& position);

private:
  struct AccountData {
    Account account;
    std::deque<InboundMessage> inbound;
    std::deque<SentMessage> sent;
    std::size_t sentNumbers = 0; // numbers of the messages in `sent`
    SentTotals totals;
    std::vector<TimedMessage> timed;
  };

  // Both return the account when the request proves knowledge of its
  // password; otherwise null and the refusal in *refusal.
  AccountData* SignedAccount(const std::string& user, const std::string& timeStamp,
                             const std::string& authKey, Status* refusal);
  AccountData* ClearAccount(const std::string& user, const std::string& password, Status* refusal);
  // Checks numbers, text and balance and charges the account; fills the
  // record's numbers, parts and charge.
  Status Charge(AccountData& data, const std::string& numbers, const std::string& content,
                SentMessage& record);
  void Remember(AccountData& data, SentMessage record);

  mutable std::mutex mutex_;
  std::map<std::string, AccountData> accounts_;
  std::deque<RequestRecord> requests_;
  std::uint64_t requestTotal_ = 0;
  std::deque<Fault> faults_;
  int toleranceMinutes_ = 10;
  std::uint64_t nextSeq_ = 1;
  std::uint64_t nextMessageId_ = 1000001;
  LogLimits limits_;
};

} // namespace sim
