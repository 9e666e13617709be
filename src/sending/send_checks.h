// What the send button checks and asks before anything goes to the gateway.
//
// PrepareSend is a pure function of the inputs: it returns, in order, every
// box the button would show on the way to a send, each either a refusal
// (shown, focus moved, the send stops there) or a question (OK/Yes goes on,
// Cancel/No stops). A caller walks the list with WalkPrompts: the compose
// window shows each box, the command-line client answers every question with
// OK and prints a refusal. When the walk gets through, the preparation's
// Job() is what SendMessages needs.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/datetime.h"
#include "app/globals.h"

namespace smevo {

enum class BoxIcon { Warning, Error, Information };
enum class BoxButtons { Ok, OkCancel, YesNo };
// The field that gets the keyboard focus: the number box (Memo_SJHM) or the
// message box (Memo_DXNR).
enum class SendField { None, Numbers, Message };

struct SendPrompt {
  bool question = false; // false: a refusal (OK button only); the send stops
  std::string title;
  std::string text; // line breaks are "\n"
  BoxIcon icon = BoxIcon::Warning;
  BoxButtons buttons = BoxButtons::Ok;
  // A refusal: where the focus goes. A question: where it goes when the
  // operator declines (None: the focus stays where it is).
  SendField focus = SendField::None;
  // The timed-send question: the window clears ReplyPending before showing
  // it, so a reply scheduled for later never marks the inbox row.
  bool dropsReply = false;
  bool operator==(const SendPrompt&) const = default;
};

struct SendRequest {
  std::string balance;     // Balance, as text
  AccountLimitsT limits;   // AccountLimits
  std::string numbersText; // the number box
  std::string messageText; // the message box exactly as typed
  bool timed = false;      // "设定定时时间发送" ticked
  TimePoint sendTime{};    // timed only: the date of one picker plus the time of day of the other

  // Balance and limits taken from the process-wide values.
  static SendRequest FromAccount(std::string numbersText, std::string messageText, bool timed = false,
                                 TimePoint sendTime = {});
};

// What SendMessages sends.
struct SendJob {
  std::vector<std::string> recipients;
  std::string messageText; // as sent and stored (CR LF line breaks)
  bool timed = false;
  TimePoint sendTime{};
  // Immediate sends only: the GUID of the inbox row this send answers
  // (ReplyGuid while ReplyPending is set). A timed send never marks it.
  std::optional<std::string> replyGuid;
};

struct SendPreparation {
  std::vector<SendPrompt> prompts; // in the order the button shows them
  // Each number once, in the order of its first occurrence in the box.
  std::vector<std::string> recipients;
  // Entries left out because the same number came earlier in the box; the
  // confirmation question says how many.
  std::size_t repeats = 0;
  std::string messageText; // CR LF line breaks
  std::size_t length = 0;  // L: characters of the untrimmed text
  int parts = 0;           // P
  std::int64_t charge = 0; // P x N
  bool timed = false;
  TimePoint sendTime{};

  // The last prompt is a refusal: the send cannot go on whatever is answered.
  bool Refused() const { return !prompts.empty() && !prompts.back().question; }
  // The refusal that ends the list, if any.
  const SendPrompt* Refusal() const { return Refused() ? &prompts.back() : nullptr; }

  SendJob Job(std::optional<std::string> replyGuid = std::nullopt) const;
};

// Runs every check of the send button, in the button's order.
SendPreparation PrepareSend(const SendRequest& request);

struct SendDecision {
  bool proceed = false;
  SendField focus = SendField::None; // where to put the focus when not proceeding
};

// Shows the prompts in order through `show` (which returns true for OK/Yes;
// its answer to a refusal is ignored) and stops at the first refusal or
// declined question.
SendDecision WalkPrompts(const SendPreparation& prep, const std::function<bool(const SendPrompt&)>& show);

// A Balance text read as a whole number; nullopt when it is not one. The
// checks treat an unreadable balance like an empty account.
std::optional<std::int64_t> BalanceValue(const std::string& balance);

// The moment of a timed send: the local date of `day` with the local time of
// day of `timeOfDay` (the two pickers of the compose window).
TimePoint CombineDateAndTime(TimePoint day, TimePoint timeOfDay);

// "yyyy年mm月dd日 hh:mm:ss", as the timed question shows the moment.
std::string FormatChineseDateTime(TimePoint tp);

} // namespace smevo
