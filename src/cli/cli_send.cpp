// The sending commands: send, schedule and scan. They run the same checks as
// the compose window's send button (every question answered with OK, so a
// text longer than one part is split), the same send routine and the same
// records.
#include <algorithm>
#include <iostream>
#include <unistd.h>

#include "app/datetime.h"
#include "app/error.h"
#include "app/globals.h"
#include "cli/cli.h"
#include "importing/import_input.h"
#include "importing/workbook.h"
#include "sending/recipients.h"
#include "sending/send_checks.h"
#include "sending/send_messages.h"
#include "services/timed_scan.h"
#include "store/messages.h"
#include "store/schema.h"

namespace smevo::cli {
namespace {

// Exactly one source must be given; both or neither is a usage error. A file goes to
// WorkbookNumbers when --sheet or --column is given or its content is a workbook, so a .csv counts
// as a workbook only with one of those options; otherwise it is read as text.
std::string NumbersText(Context& ctx) {
  bool to = ctx.args.Has("--to"), toFile = ctx.args.Has("--to-file");
  if (to == toFile) throw UsageError("请用 --to 号码 或 --to-file 文件 二者之一给出号码");
  if (to) return ctx.args.Get("--to");
  // Read once: a pipe gives its bytes only once.
  const ImportInput input = OpenImportInput(ctx, ctx.args.Get("--to-file"));
  if (ctx.args.Has("--sheet") || ctx.args.Has("--column") || input.IsWorkbook())
    return WorkbookNumbers(ctx, input);
  return TextFileNumbers(input);
}

// Same one-of-two rule as the numbers. Only file text is trimmed: every trailing CR and LF goes,
// so "hi\r\n\r\n" becomes "hi", while --text is kept exactly.
std::string MessageText(Context& ctx) {
  bool text = ctx.args.Has("--text"), textFile = ctx.args.Has("--text-file");
  if (text == textFile) throw UsageError("请用 --text 内容 或 --text-file 文件 二者之一给出短信内容");
  if (text) return ctx.args.Get("--text");
  std::string t = ReadInput(ctx, ctx.args.Get("--text-file"));
  // A file's final line break is not part of the message.
  while (!t.empty() && (t.back() == '\n' || t.back() == '\r'))
    t.pop_back();
  return t;
}

// Prompts print as "[title] text" on one line.
void PrintPrompt(std::ostream& os, const SendPrompt& p) { os << "[" << p.title << "] " << p.text << "\n"; }

// Arguments, files and --at are all checked before login, so a usage error never reaches the
// gateway. For send, at keeps its default value.
int RunSend(Context& ctx, bool timed) {
  if (!ctx.args.positional.empty()) throw UsageError("多余的参数“" + ctx.args.positional[0] + "”");
  std::string numbers = NumbersText(ctx);
  std::string text = MessageText(ctx);
  TimePoint at{};
  if (timed) {
    if (!ctx.args.Has("--at")) throw UsageError("schedule 需要 --at \"yyyy-mm-dd hh:mm\"（发送时间）");
    auto parsed = ParseDateTime(ctx.args.Get("--at"));
    if (!parsed)
      throw UsageError("--at 应为日期和时间 \"yyyy-mm-dd hh:mm\"（年份 0001 至 9999），而不是“" +
                       ctx.args.Get("--at") + "”");
    at = *parsed;
  }
  // A failed login returns before the store is opened or anything is sent.
  if (!LoginFirst(ctx)) return kGatewayFailure;

  // The number box's rules drop what is not a mobile number: say so.
  std::vector<std::string> dropped;
  // Called only to collect the dropped entries for the warning; the unchanged numbers text goes to
  // PrepareSend, which applies its own rules.
  ParseRecipients(numbers, &dropped);
  if (!dropped.empty()) {
    ctx.err << "略去了 " << dropped.size() << " 个不是11位数字的号码：";
    // At most five dropped entries are listed, then "……". Example: seven dropped gives the count
    // 7, five entries and the ellipsis.
    constexpr std::size_t kShown = 5;
    for (std::size_t i = 0; i < std::min(dropped.size(), kShown); ++i)
      ctx.err << (i ? "，" : "") << dropped[i];
    ctx.err << (dropped.size() > kShown ? "……" : "") << "\n";
  }

  SendPreparation prep = PrepareSend(SendRequest::FromAccount(numbers, text, timed, at));
  const bool quiet = ctx.args.Has("--quiet");
  // Notices that are not questions always go to standard error, even with --quiet; questions and
  // their "确定" echo go to standard output unless --quiet.
  SendDecision decision = WalkPrompts(prep, [&](const SendPrompt& p) {
    if (!p.question) {
      PrintPrompt(ctx.err, p);
    } else if (!quiet) {
      PrintPrompt(ctx.out, p);
      ctx.out << "  → 确定\n";
    }
    return true; // every question is answered with OK
  });
  // A check that stops the send even after every question was confirmed ends with kUsage; the
  // store is never opened.
  if (!decision.proceed) return kUsage;

  auto db = OpenStore();
  // Progress redraws one line with \r only when standard error is a terminal and ctx.err really is
  // std::cerr; otherwise only a single completion line appears.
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
  // This case returns before the identifier and batch lines are printed.
  if (auto unwritable = UnwritableStorePrompt(result)) {
    PrintPrompt(ctx.err, *unwritable); // nothing was sent
    return kLocalFailure;
  }

  if (auto box = RecordErrorPrompt(result, timed)) PrintPrompt(ctx.err, *box);
  if (auto lost = LostRecordsPrompt(result)) PrintPrompt(ctx.err, *lost);
  ctx.out << "标识:" << result.messageGuid << "\n";
  // Batches are numbered from 1; the attempt count shows only when a batch was tried more than
  // once.
  for (std::size_t i = 0; i < result.batches.size(); ++i) {
    const BatchResult& b = result.batches[i];
    ctx.out << "第" << (i + 1) << "批 " << b.entries << "个号码 状态码 " << b.statusCode << "："
            << b.statusText;
    if (b.attempts > 1) ctx.out << "（尝试" << b.attempts << "次）";
    ctx.out << "\n";
  }
  // Balance is shown for immediate sends only.
  if (!timed) ctx.out << "可用余额:" << Balance.Get() << "\n";
  // The refusal notice replaces the timed-submitted notice; a timed send with no refusal gets the
  // latter on standard output.
  if (auto refused = RefusedRequestsPrompt(result, timed))
    PrintPrompt(ctx.err, *refused);
  else if (timed)
    PrintPrompt(ctx.out, TimedSubmittedPrompt());
  // Local problems (a record error, lost status rows) outrank gateway ones: they give
  // kLocalFailure even if every batch went through.
  if (result.errorType || result.statusRowsLost > 0) return kLocalFailure;
  return result.failedBatches == 0 ? kOk : kGatewayFailure;
}

int CmdSend(Context& ctx) { return RunSend(ctx, false); }
int CmdSchedule(Context& ctx) { return RunSend(ctx, true); }

// Wait must finish before error and started are read. Each started GUID is looked up again in the
// store, and only rows now at kSendSubmitted count as marked. With nothing due, 0 == 0 and the
// scan returns kOk.
int CmdScan(Context& ctx) {
  if (!ctx.args.positional.empty()) throw UsageError("scan 不接受参数");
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

// Shared option help, appended to the send and schedule help texts.
const char* kNumbersHelp =
    "  --to 号码          号码，与号码框中的写法相同（以 ; , 空格、换行、“，”或“；”分隔；\n"
    "                     不是 11 位数字的号码被略去，并报告略去了几个）\n"
    "  --to-file 文件     从文件读取号码（“-”为标准输入）；EXCEL 工作簿（.xls、.xlsx，\n"
    "                     或给出 --column 的 .csv）取 --column 列的号码，按移动、联通、\n"
    "                     电信分类后依次加入（重复的只加一次）\n"
    "  --sheet 名称       工作簿中的数据表（默认第一个）\n"
    "  --column 名称      号码所在列的列名（第一行）\n"
    "  --text 内容        短信内容\n"
    "  --text-file 文件   从文件读取短信内容（“-”为标准输入）\n"
    "  --quiet            不显示提问与进度\n";

} // namespace

// Same once-only guard as the other Register functions. --quiet is in its own list, apart from the
// options that carry a value.
void RegisterSendCommands() {
  static bool done = false;
  if (done) return;
  done = true;
  auto& cmds = Commands();
  cmds.push_back(
      {"send",
       "立即发送短信",
       std::string("用法：smevo-cli send (--to 号码 | --to-file 文件) (--text 内容 | --text-file 文件)\n"
                   "立即发送：按帐号限额分批，检查规则与发送窗口相同（提问一律回答“确定”），\n"
                   "并写入发送记录。\n") +
           kNumbersHelp,
       {"--to", "--to-file", "--text", "--text-file", "--sheet", "--column"},
       {"--quiet"},
       CmdSend});
  cmds.push_back(
      {"schedule",
       "定时发送短信",
       std::string("用法：smevo-cli schedule --at \"yyyy-mm-dd hh:mm\" (--to 号码 | --to-file 文件)\n"
                   "                          (--text 内容 | --text-file 文件)\n"
                   "把短信交给网关在指定时间发送，并记为等待中的定时短信。\n") +
           kNumbersHelp,
       {"--to", "--to-file", "--text", "--text-file", "--at", "--sheet", "--column"},
       {"--quiet"},
       CmdSchedule});
  cmds.push_back({"scan",
                  "把到期的定时短信标记为已发送",
                  "用法：smevo-cli scan\n"
                  "执行一次定时短信扫描：发送时间已到的等待中定时短信标记为已发送。\n",
                  {},
                  {},
                  CmdScan});
}

} // namespace smevo::cli
