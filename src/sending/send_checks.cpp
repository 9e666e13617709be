/*
 * Turns the compose window's numbers, message, balance and limits into a SendPreparation: the
 * recipient list, the CR LF message, its part count and charge, and the ordered message boxes to
 * show. PrepareSend stops at the first refusal, which is always the last prompt it pushes.
 * WalkPrompts shows the prompts in order and sends only if every question is answered yes; Job
 * builds the send from the same preparation.
 */
#include "sending/send_checks.h"

#include <charconv>
#include <cstdio>
#include <unordered_set>

#include "app/gbk.h"
#include "app/utils.h"
#include "sending/message_text.h"
#include "sending/recipients.h"

namespace smevo {
namespace {

// A refusal has only an OK button and ends the walk whatever the reply; focus names the field to
// correct.
SendPrompt Refusal(std::string title, std::string text, BoxIcon icon, SendField focus) {
  return SendPrompt{false, std::move(title), std::move(text), icon, BoxButtons::Ok, focus, false};
}

SendPrompt Question(std::string title, std::string text, BoxButtons buttons, SendField focusOnDecline) {
  return SendPrompt{true, std::move(title), std::move(text), BoxIcon::Warning, buttons, focusOnDecline,
                    false};
}

// Keeps the first occurrence of every number: a number typed twice is sent
// (and charged) once. Returns how many entries were left out.
std::size_t DropRepeats(std::vector<std::string>& numbers) {
  std::unordered_set<std::string_view> seen;
  seen.reserve(numbers.size());
  std::vector<std::string> once;
  once.reserve(numbers.size());
  for (std::string& n : numbers)
    if (!seen.count(n)) {
      once.push_back(std::move(n));
      seen.insert(once.back()); // a view of the moved string, which `once` keeps in place
    }
  const std::size_t repeats = numbers.size() - once.size();
  numbers = std::move(once);
  return repeats;
}

std::string NonGbkRefusalText(std::string_view text) {
  std::string ch = FirstNonGbkChar(text);
  // When FirstNonGbkChar names no character, the generic wording is used.
  if (ch.empty()) return "短信内容包含无法发送的字符，请删除后重新填写";
  return "短信内容包含无法发送的字符\"" + ch + "\"，请删除或改用其他文字后重新填写";
}

} // namespace

SendRequest SendRequest::FromAccount(std::string numbersText, std::string messageText, bool timed,
                                     TimePoint sendTime) {
  SendRequest r;
  r.balance = Balance.Get();
  r.limits = AccountLimits.Get();
  r.numbersText = std::move(numbersText);
  r.messageText = std::move(messageText);
  r.timed = timed;
  r.sendTime = sendTime;
  return r;
}

std::optional<std::int64_t> BalanceValue(const std::string& balance) {
  std::string_view t = TrimBlanks(balance);
  if (t.starts_with('+')) t.remove_prefix(1);
  std::int64_t v = 0;
  // The whole trimmed text must be a decimal integer with at most one leading '+': "12a", "" and
  // "1.5" all give nullopt.
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (t.empty() || ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return v;
}

TimePoint CombineDateAndTime(TimePoint day, TimePoint timeOfDay) {
  LocalTime d = ToLocal(day);
  LocalTime t = ToLocal(timeOfDay);
  // The date comes from day and the clock time from timeOfDay, both read in local time.
  return FromLocal(d.year, d.month, d.day, t.hour, t.minute, t.second);
}

std::string FormatChineseDateTime(TimePoint tp) {
  LocalTime t = ToLocal(tp);
  char buf[128];
  std::snprintf(buf, sizeof buf, "%04d年%02d月%02d日 %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return buf;
}

SendPreparation PrepareSend(const SendRequest& req) {
  SendPreparation p;
  p.timed = req.timed;
  p.sendTime = req.sendTime;
  auto& prompts = p.prompts;
  // A missing or unreadable balance counts as zero and is refused first, before anything is
  // parsed.
  const std::int64_t balance = BalanceValue(req.balance).value_or(0);

  if (balance <= 0) {
    prompts.push_back(Refusal("提示", "您的账户余额不足，请充值!", BoxIcon::Warning, SendField::Numbers));
    return p;
  }
  if (TrimBlanks(req.numbersText).empty()) {
    prompts.push_back(
        Refusal("提示", "您没有填写手机号码，请重新填写", BoxIcon::Warning, SendField::Numbers));
    return p;
  }
  // Duplicates are removed before the empty check and before the count, so the charge counts each
  // number once.
  p.recipients = ParseRecipients(req.numbersText);
  p.repeats = DropRepeats(p.recipients);
  if (p.recipients.empty()) {
    prompts.push_back(
        Refusal("提示", "您填写的手机号码有误，请重新填写", BoxIcon::Warning, SendField::Numbers));
    return p;
  }
  if (req.messageText.empty()) {
    prompts.push_back(
        Refusal("提示", "您没有填写短信内容，请重新填写", BoxIcon::Warning, SendField::Message));
    return p;
  }
  if (HasXmlSpecialChars(req.messageText)) {
    prompts.push_back(Refusal("提示信息...", "包含\"<,>,&\"等特殊字符，请使用\"{,},#等符号代替\"",
                              BoxIcon::Error, SendField::Message));
    return p;
  }
  // The gateway speaks GBK: a character it cannot carry (an emoji, say) would
  // make every request of the send fail, so it is refused here.
  if (!FitsGbk(req.messageText)) {
    prompts.push_back(
        Refusal("提示信息...", NonGbkRefusalText(req.messageText), BoxIcon::Error, SendField::Message));
    return p;
  }

  p.messageText = ToCrLf(req.messageText);
  // Measured on the untrimmed CR LF text, so each line break counts two, unlike the trimmed count
  // under the message box.
  p.length = Utf8Length(p.messageText);
  const int unit = req.limits.UnitSMSlength;
  // A negative maximum counts as zero, which refuses any non-empty text.
  if (p.length > static_cast<std::size_t>(std::max(req.limits.MaxSMSlength, 0))) {
    prompts.push_back(Refusal("警告", "您填写的短信内容长度超过允许长度，请重新输入", BoxIcon::Warning,
                              SendField::Message));
    return p;
  }
  // Going over one part only asks: the operator may accept splitting or go back to shorten the
  // text.
  if (p.length > static_cast<std::size_t>(std::max(unit, 0))) {
    prompts.push_back(Question("警告",
                               "信息内容长度已经大于" + std::to_string(unit) +
                                   "个汉字\n\n如果您想自动分成多条短消息，请单击“确定”\n\n"
                                   "如果您想再压缩一下短信内容，请单击“取消”",
                               BoxButtons::OkCancel, SendField::Message));
  }
  p.parts = PartCount(p.length, unit);
  const auto n = static_cast<std::int64_t>(p.recipients.size());
  prompts.push_back(Question(
      "提示",
      "本次发送短信条数:=" + std::to_string(p.parts) + ",用户数量:=" + std::to_string(n) +
          (p.repeats == 0 ? std::string()
                          : "\n重复的号码" + std::to_string(p.repeats) + "个已略去，每个号码只发送一次") +
          "\n\n您真的要发送此条短信？",
      BoxButtons::OkCancel, SendField::None));
  // Three parts to 1000 recipients charge 3000. This refusal follows the confirmation in the list,
  // so it is shown after the operator confirms.
  p.charge = p.parts * n;
  if (balance < p.charge) {
    prompts.push_back(Refusal("提示",
                              "您的账户余额不足，请充值! 当前你的短信余额为：" + req.balance +
                                  "条，此次短信发送需扣费" + std::to_string(p.charge) + "条。",
                              BoxIcon::Warning, SendField::Numbers));
    return p;
  }
  if (req.timed) {
    prompts.push_back(Question(
        "警告", "这条信息真的要设定在下面时间：\n\n" + FormatChineseDateTime(req.sendTime) + "    发送？",
        BoxButtons::YesNo, SendField::None));
    // Set only on the timed confirmation; Job likewise drops the reply id of a timed send.
    prompts.back().dropsReply = true;
  }
  return p;
}

SendJob SendPreparation::Job(std::optional<std::string> replyGuid) const {
  SendJob job;
  job.recipients = recipients;
  job.messageText = messageText;
  job.timed = timed;
  job.sendTime = sendTime;
  if (!timed) job.replyGuid = std::move(replyGuid);
  return job;
}

SendDecision WalkPrompts(const SendPreparation& prep, const std::function<bool(const SendPrompt&)>& show) {
  for (const SendPrompt& prompt : prep.prompts) {
    bool yes = show(prompt);
    // A refusal stops the walk regardless of the answer; a declined question stops with its
    // focusOnDecline, held in focus.
    if (!prompt.question) return {false, prompt.focus};
    if (!yes) return {false, prompt.focus};
  }
  // Reached only when every prompt was a question answered yes.
  return {true, SendField::None};
}

} // namespace smevo
