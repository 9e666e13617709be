/*
 * Keeps the simulated gateway's accounts, request log and fault queue behind one mutex. Every
 * public method locks it, while SignedAccount, ClearAccount, Charge and Remember expect the caller
 * to hold it already. A traffic call first authenticates, either with a signed TimeStamp and
 * authKey or with a plain password. Charge then checks the numbers and text and debits parts times
 * numbers, and Remember gives the submission a sequence number and time before adding it to the
 * bounded sent log and the exact totals. Accepted timed submissions also wait in a pending list
 * until CancelTimed withdraws them by identify.
 */
#include "state.h"

#include <algorithm>

#include "app/datetime.h"
#include "app/error.h"

namespace sim {

void GatewayState::PutAccount(const Account& account) {
  std::lock_guard lock(mutex_);
  // operator[] creates the entry when the user is new; assigning only the account field leaves an
  // existing entry's queues, logs and totals as they were.
  accounts_[account.user].account = account;
}

std::optional<Account> GatewayState::GetAccount(const std::string& user) const {
  std::lock_guard lock(mutex_);
  auto it = accounts_.find(user);
  if (it == accounts_.end()) return std::nullopt;
  return it->second.account;
}

bool GatewayState::AddInbound(const std::string& user, InboundMessage message) {
  std::lock_guard lock(mutex_);
  auto it = accounts_.find(user);
  if (it == accounts_.end()) return false;
  it->second.inbound.push_back(std::move(message));
  return true;
}

std::optional<SentLog> GatewayState::Sent(const std::string& user) const {
  std::lock_guard lock(mutex_);
  auto it = accounts_.find(user);
  if (it == accounts_.end()) return std::nullopt;
  // Copies the retained deque into a vector, oldest first, together with totals that still count
  // trimmed submissions.
  return SentLog{{it->second.sent.begin(), it->second.sent.end()}, it->second.totals};
}

std::optional<std::vector<TimedMessage>> GatewayState::Timed(const std::string& user) const {
  std::lock_guard lock(mutex_);
  auto it = accounts_.find(user);
  if (it == accounts_.end()) return std::nullopt;
  return it->second.timed;
}

RequestLog GatewayState::Requests() const {
  std::lock_guard lock(mutex_);
  return {{requests_.begin(), requests_.end()}, requestTotal_};
}

void GatewayState::AddFault(Fault fault) {
  std::lock_guard lock(mutex_);
  // A fault whose count is 0 or less is never queued; otherwise TakeFault would still hand it out
  // once.
  if (fault.count > 0) faults_.push_back(std::move(fault));
}

std::vector<Fault> GatewayState::PendingFaults() const {
  std::lock_guard lock(mutex_);
  return {faults_.begin(), faults_.end()};
}

// Tolerance, nextSeq_ and nextMessageId_ survive a reset, so sequence numbers and message ids keep
// growing across resets.
void GatewayState::Reset() {
  std::lock_guard lock(mutex_);
  accounts_.clear();
  requests_.clear();
  requestTotal_ = 0;
  faults_.clear();
}

void GatewayState::SetTimestampTolerance(int minutes) {
  std::lock_guard lock(mutex_);
  toleranceMinutes_ = minutes;
}

int GatewayState::TimestampTolerance() const {
  std::lock_guard lock(mutex_);
  return toleranceMinutes_;
}

void GatewayState::LogRequest(RequestRecord record) {
  std::lock_guard lock(mutex_);
  // The total counts every request, including those the trimming below discards.
  ++requestTotal_;
  requests_.push_back(std::move(record));
  // With a limit of 0 the record just added is dropped at once, and only the total remains.
  while (requests_.size() > limits_.requests)
    requests_.pop_front();
}

std::optional<Fault> GatewayState::TakeFault() {
  std::lock_guard lock(mutex_);
  if (faults_.empty()) return std::nullopt;
  Fault fault = faults_.front();
  // Only the queued copy loses a use, and the caller always sees count 1. A fault queued with
  // count 3 is returned three times and then removed.
  if (--faults_.front().count <= 0) faults_.pop_front();
  fault.count = 1;
  return fault;
}

// Checks run in a fixed order: missing user or key, then timestamp, then credentials. An unknown
// user and a wrong key get the same refusal.
GatewayState::AccountData* GatewayState::SignedAccount(const std::string& user, const std::string& timeStamp,
                                                       const std::string& authKey, Status* refusal) {
  if (user.empty() || authKey.empty()) {
    *refusal = status::kMissingField;
    return nullptr;
  }
  if (!TimestampAcceptable(timeStamp, toleranceMinutes_)) {
    *refusal = status::kBadTimestamp;
    return nullptr;
  }
  auto it = accounts_.find(user);
  // The key is recomputed from the user, the supplied TimeStamp and the stored password, then
  // compared with the one supplied.
  if (it == accounts_.end() || ExpectedAuthKey(user, timeStamp, it->second.account.password) != authKey) {
    *refusal = status::kBadCredentials;
    return nullptr;
  }
  return &it->second;
}

GatewayState::AccountData* GatewayState::ClearAccount(const std::string& user, const std::string& password,
                                                      Status* refusal) {
  auto it = accounts_.find(user);
  // An empty user, an unknown user and a wrong password all get the same refusal.
  if (user.empty() || it == accounts_.end() || it->second.account.password != password) {
    *refusal = status::kBadCredentials;
    return nullptr;
  }
  return &it->second;
}

// Nothing is debited unless every check passes, yet the record's numbers and parts are filled even
// on refusal so the log can show them. Two parts to three numbers cost 6; with a balance of 5 the
// result is kNoBalance and the balance stays 5.
Status GatewayState::Charge(AccountData& data, const std::string& numbers, const std::string& content,
                            SentMessage& record) {
  const Account& account = data.account;
  record.numbers = SplitNumbers(numbers, account.separator);
  record.parts = CountParts(content, account.unitSmsLength);
  if (record.parts == 0) return status::kEmptyContent;
  if (record.numbers.empty()) return status::kBadNumber;
  // Clamping a negative limit to 0 makes such an account refuse every submission.
  if (record.numbers.size() > static_cast<std::size_t>(std::max(account.maxUserCount, 0)))
    return status::kTooManyNumbers;
  for (const auto& number : record.numbers)
    if (!IsRecipientNumber(number)) return status::kBadNumber;
  // Length is measured in UTF-16 units against maxSmsLength, while parts come from unitSmsLength.
  if (Utf16Length(content) > static_cast<std::size_t>(std::max(account.maxSmsLength, 0)))
    return status::kTooLong;
  std::int64_t cost = record.parts * static_cast<std::int64_t>(record.numbers.size());
  if (cost > data.account.balance) return status::kNoBalance;
  data.account.balance -= cost;
  record.charged = cost;
  return status::kSmsAccepted;
}

void GatewayState::Remember(AccountData& data, SentMessage record) {
  record.seq = nextSeq_++;
  record.received = smevo::FormatDateTime(smevo::Now());
  SentTotals& totals = data.totals;
  ++totals.submissions;
  if (record.status == status::kSmsAccepted.code) ++totals.accepted;
  totals.numbers += record.numbers.size();
  totals.charged += record.charged;
  data.sentNumbers += record.numbers.size();
  data.sent.push_back(std::move(record));
  // Drops whole submissions from the front. With a limit of 5, logged submissions of 3 and 2
  // numbers, and a new one of 4, the sum 9 drops the 3 and then 6 drops the 2, leaving only the
  // new one.
  while (!data.sent.empty() && data.sentNumbers > limits_.sentNumbers) {
    data.sentNumbers -= data.sent.front().numbers.size();
    data.sent.pop_front();
  }
}

LoginResult GatewayState::Login(const std::string& user, const std::string& timeStamp,
                                const std::string& authKey) {
  std::lock_guard lock(mutex_);
  LoginResult result{status::kLoginOk, {}};
  // On refusal SignedAccount has already written the status, and the account stays default.
  if (AccountData* data = SignedAccount(user, timeStamp, authKey, &result.status))
    result.account = data->account;
  return result;
}

Status GatewayState::ChangePassword(const std::string& user, const std::string& timeStamp,
                                    const std::string& authKey, const std::string& newPassword) {
  std::lock_guard lock(mutex_);
  Status result = status::kPasswordChanged;
  // result keeps the success status unless SignedAccount overwrites it with a refusal.
  AccountData* data = SignedAccount(user, timeStamp, authKey, &result);
  if (!data) return result;
  // An empty new password is refused only after authentication succeeds.
  if (newPassword.empty()) return status::kEmptyNewPassword;
  data->account.password = newPassword;
  return result;
}

SendResult GatewayState::SendSms(const std::string& user, const std::string& timeStamp,
                                 const std::string& authKey, const std::string& numbers,
                                 const std::string& content, const std::string& identify) {
  std::lock_guard lock(mutex_);
  SendResult result;
  result.status = status::kSmsAccepted;
  SentMessage record;
  record.kind = "sms";
  record.content = content;
  record.identify = identify;
  AccountData* data = SignedAccount(user, timeStamp, authKey, &result.status);
  if (data) {
    result.authenticated = true;
    result.status = Charge(*data, numbers, content, record);
    // Only an accepted send consumes a message id.
    if (result.status.Ok()) record.messageId = result.messageId = std::to_string(nextMessageId_++);
    result.balance = data->account.balance;
    result.mms = data->account.mms;
  } else {
    // A failed signature from a known user is still logged with its numbers, while balance and mms
    // stay 0 and authenticated false. An unknown user leaves no trace.
    auto it = accounts_.find(user);
    if (it == accounts_.end()) return result;
    data = &it->second;
    record.numbers = SplitNumbers(numbers, data->account.separator);
  }
  record.status = result.status.code;
  record.statusText = result.status.text;
  Remember(*data, std::move(record));
  return result;
}

QueryResult GatewayState::Query(const std::string& user, const std::string& timeStamp,
                                const std::string& authKey) {
  std::lock_guard lock(mutex_);
  QueryResult result{status::kQueryOk, {}};
  AccountData* data = SignedAccount(user, timeStamp, authKey, &result.status);
  if (!data) return result;
  // Draining the queue means each inbound message is returned by exactly one Query.
  result.messages.assign(data->inbound.begin(), data->inbound.end());
  data->inbound.clear();
  return result;
}

Status GatewayState::SubmitTimed(const std::string& user, const std::string& password,
                                 const std::string& numbers, const std::string& content,
                                 const std::string& identify, const std::string& sendTime) {
  std::lock_guard lock(mutex_);
  Status result = status::kSmsAccepted;
  AccountData* data = ClearAccount(user, password, &result);
  SentMessage record;
  record.kind = "timed";
  record.content = content;
  record.identify = identify;
  record.sendTime = sendTime;
  if (data) {
    // Checks run in order: send time format, then identify, then Charge.
    if (!IsMinuteTimestamp(sendTime))
      result = status::kBadSendTime;
    else if (identify.empty())
      result = status::kMissingField;
    else
      result = Charge(*data, numbers, content, record);
  } else {
    auto it = accounts_.find(user);
    if (it == accounts_.end()) return result;
    data = &it->second;
  }
  record.status = result.code;
  record.statusText = result.text;
  if (result.Ok()) {
    // Remember assigns nextSeq_ next under the same lock, so the pending entry and its sent record
    // share one seq. CancelTimed relies on this to mark the record.
    record.seq = nextSeq_; // Remember() gives it this number
    data->timed.push_back({record.seq, identify, record.numbers, content, sendTime, record.charged});
  }
  // A refusal before Charge leaves numbers empty, so they are split here for the log.
  if (record.numbers.empty()) record.numbers = SplitNumbers(numbers, data->account.separator);
  Remember(*data, std::move(record));
  return result;
}

Status GatewayState::CancelTimed(const std::string& user, const std::string& password,
                                 const std::string& identify) {
  std::lock_guard lock(mutex_);
  Status result = status::kSmsAccepted;
  AccountData* data = ClearAccount(user, password, &result);
  if (!data) return result;
  // One send that was cut into several batches shares one identifier: the
  // cancel withdraws every batch and gives back what they were charged.
  bool found = false;
  // An empty identify never matches, so it always yields kUnknownTimed.
  std::erase_if(data->timed, [&](const TimedMessage& timed) {
    if (timed.identify != identify || identify.empty()) return false;
    found = true;
    data->account.balance += timed.charged;
    data->totals.refunded += timed.charged;
    // If the record has already been trimmed from the sent log, only the refund takes effect.
    for (auto& sent : data->sent)
      if (sent.seq == timed.seq) sent.cancelled = true;
    return true;
  });
  return found ? status::kSmsAccepted : status::kUnknownTimed;
}

int GatewayState::SetSignaturePosition(const std::string& user, const std::string& password,
                                       const std::string& position) {
  std::lock_guard lock(mutex_);
  Status refusal = status::kSmsAccepted;
  AccountData* data = ClearAccount(user, password, &refusal);
  if (!data) return -1;
  // Credentials are checked before the position, so a wrong password returns -1 even when the
  // position is also invalid.
  if (position != "0" && position != "1") return 0;
  data->account.signaturePosition = position;
  return 1;
}

} // namespace sim
