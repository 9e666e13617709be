// The sending commands: send, schedule and scan. They run the same checks as
// the compose window's send button (every question answered with OK, so a
// text longer than one part is split), the same send routine and the same
// records.
#include <iostream>
#include <unistd.h>

#include "app/datetime.h"
#include "app/error.h"
#include "app/globals.h"
#include "cli/cli.h"
#include "sending/send_checks.h"
#include "sending/send_messages.h"
#include "services/timed_scan.h"
#include "store/messages.h"
#include "store/schema.h"

namespace smevo::cli {
namespace {

std::string NumbersText(Context& ctx) {
  bool to = ctx.args.Has("--to"), toFile = ctx.args.Has("--to-file");
  if (to == toFile) throw UsageError("give the numbers with exactly one of --to NUMBERS or --to-file FILE");
  return to ? ctx.args.Get("--to") : ReadInput(ctx, ctx.args.Get("--to-file"));
}

std::string MessageText(Context& ctx) {
  bool text = ctx.args.Has("--text"), textFile = ctx.args.Has("--text-file");
  if (text == textFile)
    throw UsageError("give the message with exactly one of --text TEXT or --text-file FILE");
  if (text) return ctx.args.Get("--text");
  std::string t = ReadInput(ctx, ctx.args.Get("--text-file"));
  // A file's final line break is not part of the message.
  while (!t.empty() && (t.back() == '\n' || t.back() == '\r'))
    t.pop_back();
  return t;
}

void PrintPrompt(std::ostream& os, const SendPrompt& p) { os << "[" << p.title << "] " << p.text << "\n"; }

int RunSend(Context& ctx, bool timed) {
  if (!ctx.args.positional.empty()) throw UsageError("unexpected argument '" + ctx.args.positional[0] + "'");
  std::string numbers = NumbersText(ctx);
  std::string text = MessageText(ctx);
  TimePoint at{};
  if (timed) {
    if (!ctx.args.Has("--at")) throw UsageError("schedule needs --at \"yyyy-mm-dd hh:mm\"");
    auto parsed = ParseDateTime(ctx.args.Get("--at"));
    if (!parsed)
      throw UsageError("--at must be a date and time \"yyyy-mm-dd hh:mm\", not '" + ctx.args.Get("--at") +
                       "'");
    at = *parsed;
  }
  if (!LoginFirst(ctx)) return kGatewayFailure;

  SendPreparation prep = PrepareSend(SendRequest::FromAccount(numbers, text, timed, at));
  const bool quiet = ctx.args.Has("--quiet");
  SendDecision decision = WalkPrompts(prep, [&](const SendPrompt& p) {
    if (!p.question) {
      PrintPrompt(ctx.err, p);
    } else if (!quiet) {
      PrintPrompt(ctx.out, p);
      ctx.out << "  → 确定\n";
    }
    return true; // every question is answered with OK
  });
  if (!decision.proceed) return kUsage;

  auto db = OpenStore();
  const bool tty = ::isatty(STDERR_FILENO) == 1 && &ctx.err == &std::cerr;
  SendHooks hooks;
  hooks.progress = [&](int done, int total) {
    if (quiet) return;
    if (tty) {
      ctx.err << "\r" << (timed ? "提交中 " : "发送中 ") << done << "/" << total << " 批" << std::flush;
      if (done == total) ctx.err << "\n";
    } else if (done == total) {
      ctx.err << total << " 批已完成\n";
    }
  };
  SendResult result = SendMessages(*db, prep.Job(), hooks);
  if (auto unwritable = UnwritableStorePrompt(result)) {
    PrintPrompt(ctx.err, *unwritable); // nothing was sent
    return kLocalFailure;
  }

  if (auto box = RecordErrorPrompt(result, timed)) PrintPrompt(ctx.err, *box);
  if (auto lost = LostRecordsPrompt(result)) PrintPrompt(ctx.err, *lost);
  ctx.out << "标识:" << result.messageGuid << "\n";
  for (std::size_t i = 0; i < result.batches.size(); ++i) {
    const BatchResult& b = result.batches[i];
    ctx.out << "第" << (i + 1) << "批 " << b.entries << "个号码 状态码 " << b.statusCode << "："
            << b.statusText;
    if (b.attempts > 1) ctx.out << "（尝试" << b.attempts << "次）";
    ctx.out << "\n";
  }
  if (!timed) ctx.out << "可用余额:" << Balance.Get() << "\n";
  if (auto refused = RefusedRequestsPrompt(result, timed))
    PrintPrompt(ctx.err, *refused);
  else if (timed)
    PrintPrompt(ctx.out, TimedSubmittedPrompt());
  if (result.errorType || result.statusRowsLost > 0) return kLocalFailure;
  return result.failedBatches == 0 ? kOk : kGatewayFailure;
}

int CmdSend(Context& ctx) { return RunSend(ctx, false); }
int CmdSchedule(Context& ctx) { return RunSend(ctx, true); }

int CmdScan(Context& ctx) {
  if (!ctx.args.positional.empty()) throw UsageError("scan takes no arguments");
  // The scan only touches the local store: no login needed.
  TimedScanResult r = RunTimedScan();
  r.Wait();
  if (r.error) {
    ctx.err << "扫描定时短信失败：" << *r.error << "\n";
    return kLocalFailure;
  }
  // The workers report to the day log only; the store says what they did.
  auto db = OpenStore();
  std::size_t marked = 0;
  for (const auto& guid : r.started) {
    std::optional<MessageRow> row = FindMessage(*db, guid);
    bool done = row && row->FSBZ == kSendSubmitted;
    if (done) ++marked;
    ctx.out << guid << (done ? "" : "\t未能标记（见 LOG 目录的日志）") << "\n";
  }
  ctx.out << "已标记 " << marked << " 条到期的定时短信\n";
  return marked == r.started.size() ? kOk : kLocalFailure;
}

const char* kNumbersHelp =
    "  --to NUMBERS       the numbers, as typed in the number box (separated by ; , blanks,\n"
    "                     line breaks, '，' or '；'; entries that are not 11 digits are dropped)\n"
    "  --to-file FILE     read the numbers from FILE ('-' for standard input)\n"
    "  --text TEXT        the message\n"
    "  --text-file FILE   read the message from FILE ('-' for standard input)\n"
    "  --quiet            print no questions and no progress\n";

} // namespace

void RegisterSendCommands() {
  static bool done = false;
  if (done) return;
  done = true;
  auto& cmds = Commands();
  cmds.push_back(
      {"send",
       "send a message now",
       std::string("usage: smevo-cli send (--to NUMBERS | --to-file FILE) (--text TEXT | --text-file FILE)\n"
                   "Sends at once, in batches of the account's limit, with the compose window's checks\n"
                   "(questions are answered with OK) and records.\n") +
           kNumbersHelp,
       {"--to", "--to-file", "--text", "--text-file"},
       {"--quiet"},
       CmdSend});
  cmds.push_back(
      {"schedule",
       "schedule a message for a minute",
       std::string("usage: smevo-cli schedule --at \"yyyy-mm-dd hh:mm\" (--to NUMBERS | --to-file FILE)\n"
                   "                          (--text TEXT | --text-file FILE)\n"
                   "Hands the message to the gateway to send at that minute and records it as waiting.\n") +
           kNumbersHelp,
       {"--to", "--to-file", "--text", "--text-file", "--at"},
       {"--quiet"},
       CmdSchedule});
  cmds.push_back({"scan",
                  "mark due timed messages as sent",
                  "usage: smevo-cli scan\n"
                  "Runs one timed-message scan: waiting timed messages whose minute fell within the last\n"
                  "TimedScanMinutes minutes are marked as sent.\n",
                  {},
                  {},
                  CmdScan});
}

} // namespace smevo::cli
