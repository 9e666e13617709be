// `smevo-cli serve`: the receiver and the enterprise SMS centre bridge
// without a desktop, until SIGINT or SIGTERM. What the workers log goes to
// the day log and to standard error.
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

#include "app/globals.h"
#include "app/service_notify.h"
#include "cli/cli.h"
#include "odbc/link_file.h"
#include "services/bridge.h"
#include "services/receiver.h"
#include "services/worker.h"

namespace smevo::cli {
namespace {

// How long a stop may take before the process ends without waiting.
constexpr std::chrono::milliseconds kStopGrace{700};

int CmdServe(Context& ctx) {
  if (!ctx.args.positional.empty()) throw UsageError("多余的参数“" + ctx.args.positional[0] + "”");
  const bool receive = ctx.args.Has("--receive") || AutoReceive == 1;
  const bool bridge = ctx.args.Has("--bridge") || AutoBridge == 1;
  if (!receive && !bridge)
    throw UsageError("设置中没有开启自动接收短信（AUTO_JSDX）和企业短信中心（AUTO_DXZX）；"
                     "请用 --receive 或 --bridge 指定要运行的服务");
  if (!LoginFirst(ctx)) return kGatewayFailure;

  // The signals are taken by this thread alone (sigtimedwait below); every
  // worker started from here on inherits the blocked mask.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  std::mutex errLock;
  auto callbacks = [&](const char* who) {
    WorkerCallbacks c;
    c.logged = [&ctx, &errLock, who](int code, const std::string& text) {
      std::lock_guard lock(errLock);
      ctx.err << JournalPrefix(LogPriority::Error) << who << "[" << code << "] " << text << std::endl;
    };
    return c;
  };

  std::vector<std::unique_ptr<PollingWorker>> workers;
  {
    std::lock_guard lock(errLock);
    ctx.err << "smevo-cli serve：帐号 " << LoginName.Get();
    if (receive) ctx.err << "，接收短信每 " << std::max(1, ReceivePollMinutes.load()) << " 分钟";
    if (bridge)
      ctx.err << "，企业短信中心每 " << std::max(1, BridgePollSeconds.load()) << " 秒（" << LinkFilePath()
              << "）";
    ctx.err << "；SIGINT/SIGTERM 结束" << std::endl;
  }
  if (receive) {
    workers.push_back(Receiver::Make(callbacks("接收短信")));
    workers.back()->Resume();
  }
  if (bridge) {
    workers.push_back(DatabaseBridge::Make(callbacks("企业短信中心")));
    StartBridge(*workers.back());
  }
  // Under systemd (Type=notify): started, then the watchdog pings below.
  ServiceNotifier notifier = ServiceNotifier::FromEnvironment();
  notifier.Ready();

  int exitCode = kOk;
  for (;;) {
    timespec wait{0, 100'000'000};
    int sig = sigtimedwait(&signals, nullptr, &wait);
    notifier.WatchdogTick();
    if (sig == SIGINT || sig == SIGTERM) {
      std::lock_guard lock(errLock);
      ctx.err << "smevo-cli serve：收到信号 " << (sig == SIGINT ? "SIGINT" : "SIGTERM") << "，正在结束"
              << std::endl;
      break;
    }
    // A service ends only on a fault that waiting cannot mend (logged):
    // the whole service exits at once, so that the service manager sees it.
    bool anyEnded = false;
    for (auto& w : workers)
      anyEnded = anyEnded || w->State() == WorkerState::Finished;
    if (anyEnded) {
      exitCode = kLocalFailure;
      break;
    }
  }
  notifier.Stopping();
  for (auto& w : workers)
    w->RequestStop();
  // A stop cancels the statements on the customer's database and the
  // gateway's requests; should a driver not answer the cancel, the process
  // ends regardless after a short grace: every row and message is recorded
  // before it is taken, so nothing is lost that a kill would not keep.
  const auto deadline = std::chrono::steady_clock::now() + kStopGrace;
  bool allEnded = false;
  while (!allEnded && std::chrono::steady_clock::now() < deadline) {
    allEnded = true;
    for (auto& w : workers)
      allEnded = allEnded && w->State() == WorkerState::Finished;
    if (!allEnded) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  BridgeStarted = false;
  if (!allEnded) {
    {
      std::lock_guard lock(errLock);
      ctx.err << "smevo-cli serve：服务未在 " << kStopGrace.count() << " 毫秒内结束，直接退出" << std::endl;
    }
    std::_Exit(exitCode);
  }
  for (auto& w : workers)
    w->Join();
  return exitCode;
}

} // namespace

void RegisterServeCommands() {
  static bool done = false;
  if (done) return;
  done = true;
  Commands().push_back({"serve",
                        "后台服务：接收短信与企业短信中心，直到 SIGINT/SIGTERM",
                        "用法：smevo-cli serve [--receive] [--bridge]\n"
                        "登录后按设置运行接收短信（AUTO_JSDX=1，每 Time_JSDX 分钟，AUTO_HFDX=1 时自动回复）\n"
                        "和企业短信中心（AUTO_DXZX=1，每 Time_DXZX 秒执行 SQL_DXZX，回复写入 TABLE_DXZX，\n"
                        "客户数据库由程序目录中的 link.udl 给出），直到收到 SIGINT 或 SIGTERM。\n"
                        "  --receive   无论设置如何都运行接收短信\n"
                        "  --bridge    无论设置如何都运行企业短信中心\n"
                        "出错信息写入当天的日志（LOG 目录）并输出到标准错误。客户数据库或短信网关暂时\n"
                        "无法访问时记录一次并自动重试（间隔由 1 秒逐步增加到 60 秒），恢复后再记录一次。\n"
                        "收到信号后一秒之内结束：正在发送的一条短信记录为“发送中断”。任何一个服务因\n"
                        "无法自动恢复的错误（如缺少 link.udl、SQL 语句缺少字段）结束时立即以状态 3 退出。\n",
                        {},
                        {"--receive", "--bridge"},
                        CmdServe});
}

} // namespace smevo::cli
