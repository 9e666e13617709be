// `smevo-cli serve`: the receiver and the enterprise SMS centre bridge
// without a desktop, until SIGINT or SIGTERM. What the workers log goes to
// the day log and to standard error.
#include <signal.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <mutex>
#include <ostream>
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
    timespec wait{0, 200'000'000};
    int sig = sigtimedwait(&signals, nullptr, &wait);
    notifier.WatchdogTick();
    if (sig == SIGINT || sig == SIGTERM) {
      std::lock_guard lock(errLock);
      ctx.err << "smevo-cli serve：收到信号 " << (sig == SIGINT ? "SIGINT" : "SIGTERM") << "，正在结束"
              << std::endl;
      break;
    }
    bool anyRunning = false;
    for (auto& w : workers)
      anyRunning = anyRunning || w->State() != WorkerState::Finished;
    if (!anyRunning) { // every service ended on an error (logged)
      exitCode = kLocalFailure;
      break;
    }
  }
  notifier.Stopping();
  for (auto& w : workers)
    w->RequestStop();
  for (auto& w : workers)
    w->Join();
  BridgeStarted = false;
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
                        "出错信息写入当天的日志（LOG 目录）并输出到标准错误。收到信号后正在处理的\n"
                        "一条记录写完即结束（一般在一秒之内）；所有服务都因错误结束时以状态 3 退出。\n",
                        {},
                        {"--receive", "--bridge"},
                        CmdServe});
}

} // namespace smevo::cli
