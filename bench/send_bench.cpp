// Sending to 100 000 recipients (1 000 batches of 100) through the gateway
// stand-in on loopback, into a fresh store: the whole send, the time the
// gateway took to answer, and what each batch costs beyond that answer. The
// same send against a gateway that answers at once shows our own cost alone,
// and the per-batch status rows are measured with and without a transaction.
#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "app/globals.h"
#include "sending/send_messages.h"
#include "store/database.h"
#include "store/messages.h"
#include "store/schema.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kBatchSize = 100;

// A temporary program home with its settings and store; removed at the end.
class BenchHome {
public:
  BenchHome() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "smevo-bench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl + "/";
    ::setenv("SMEVO_HOME", tmpl.c_str(), 1);
    smevo::InitializeProcess(dir_ + "smevo");
  }
  ~BenchHome() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  const std::string& Dir() const { return dir_; }

private:
  std::string dir_;
};

// The gateway stand-in as a child process on an ephemeral loopback port.
class SimProcess {
public:
  explicit SimProcess(const std::string& accountsFile) {
#ifndef SMEVO_GATEWAY_SIM
    throw std::runtime_error("built without the gateway stand-in");
#else
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args{SMEVO_GATEWAY_SIM, "--port", "0", "--accounts", accountsFile};
    std::vector<char*> argv;
    for (auto& a : args)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) {
      ::close(out[0]);
      throw std::runtime_error("cannot start the gateway stand-in");
    }
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n')
      line += c;
    ::close(out[0]);
    if (line.rfind("PORT ", 0) != 0) {
      Stop();
      throw std::runtime_error("the gateway stand-in did not report its port");
    }
    port_ = std::stoi(line.substr(5));
#endif
  }
  ~SimProcess() { Stop(); }
  int Port() const { return port_; }

private:
  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  pid_t pid_ = -1;
  int port_ = 0;
};

smevo::SendJob Job(std::int64_t count) {
  smevo::SendJob job;
  for (std::int64_t i = 0; i < count; ++i)
    job.recipients.push_back(std::to_string(13800000000LL + i));
  job.messageText = "尊敬的客户：您预订的商品已到货，请于本周内到门店领取。";
  return job;
}

void UseAccount(int port) {
  smevo::GatewayUrl = "http://127.0.0.1:" + std::to_string(port) + "/service";
  smevo::GatewayFormUrl = "http://127.0.0.1:" + std::to_string(port);
  smevo::LoginName = std::string("bench");
  smevo::LoginPassword = std::string("secret");
  smevo::AccountLimits = smevo::AccountLimitsT{500, 70, kBatchSize};
  smevo::UserSeparator = std::string(";");
}

void BM_SendThroughStandIn(benchmark::State& state) {
  const std::int64_t count = state.range(0);
  BenchHome home;
  {
    std::ofstream accounts(home.Dir() + "accounts.json");
    accounts << R"([{"user":"bench","password":"secret","balance":1000000000,"mms":0,)"
             << R"("max_sms_length":500,"unit_sms_length":70,"max_user_count":100,"separator":";"}])";
  }
  SimProcess sim(home.Dir() + "accounts.json");
  UseAccount(sim.Port());
  auto db = smevo::OpenStore();
  const smevo::SendJob job = Job(count);

  double gatewaySeconds = 0, totalSeconds = 0;
  std::size_t batches = 0, failed = 0;
  for (auto _ : state) {
    Clock::duration inGateway{};
    smevo::SendHooks hooks;
    hooks.sendSms = [&](const std::string& n, const std::string& t, const std::string& id) {
      auto start = Clock::now();
      smevo::TSendSMSRsp rsp = smevo::SendSMS(n, t, id);
      inGateway += Clock::now() - start;
      return rsp;
    };
    auto start = Clock::now();
    smevo::SendResult r = smevo::SendMessages(*db, job, hooks);
    totalSeconds += std::chrono::duration<double>(Clock::now() - start).count();
    gatewaySeconds += std::chrono::duration<double>(inGateway).count();
    batches += r.batches.size();
    failed += static_cast<std::size_t>(r.failedBatches);
  }
  const double perBatch = 1e3 / static_cast<double>(batches);
  state.counters["batches"] = static_cast<double>(batches) / static_cast<double>(state.iterations());
  state.counters["failed_batches"] = static_cast<double>(failed);
  state.counters["total_ms_per_batch"] = totalSeconds * perBatch;
  state.counters["gateway_ms_per_batch"] = gatewaySeconds * perBatch;
  state.counters["beyond_gateway_ms_per_batch"] = (totalSeconds - gatewaySeconds) * perBatch;
}
BENCHMARK(BM_SendThroughStandIn)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same send with a gateway that answers "0" at once: batching, joining
// and the status rows alone. The second argument adds an index on FSZT.GUID,
// which the schema leaves out, to show what it would cost.
void BM_SendInstantGateway(benchmark::State& state) {
  BenchHome home;
  smevo::AccountLimits = smevo::AccountLimitsT{500, 70, kBatchSize};
  auto db = smevo::OpenStore();
  if (state.range(1) != 0) db->Execute("CREATE INDEX FSZT_GUID ON FSZT (GUID)");
  state.SetLabel(state.range(1) != 0 ? "with an FSZT.GUID index" : "schema as shipped");
  const smevo::SendJob job = Job(state.range(0));
  smevo::SendHooks hooks;
  hooks.sendSms = [](const std::string&, const std::string&, const std::string&) {
    smevo::TSendSMSRsp rsp;
    rsp.StatusCode = "0";
    rsp.StatusText = "发送成功";
    return rsp;
  };
  double seconds = 0;
  std::size_t batches = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    smevo::SendResult r = smevo::SendMessages(*db, job, hooks);
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
    batches += r.batches.size();
  }
  state.counters["us_per_batch"] = seconds * 1e6 / static_cast<double>(batches);
}
BENCHMARK(BM_SendInstantGateway)
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One batch's 100 status rows: in one transaction, or one commit per row.
void BM_StatusRowsOfABatch(benchmark::State& state) {
  const bool transaction = state.range(0) != 0;
  BenchHome home;
  auto db = smevo::OpenStore();
  smevo::StatusRowInsert insert(*db);
  for (auto _ : state) {
    std::unique_ptr<smevo::Database::Transaction> tx;
    if (transaction) tx = std::make_unique<smevo::Database::Transaction>(*db);
    for (int i = 0; i < kBatchSize; ++i)
      insert.Execute(smevo::kMsgImmediate, std::to_string(13800000000LL + i), "text", smevo::Now(),
                     smevo::kSendSubmitted, "ok");
    if (tx) tx->Commit();
  }
  state.SetItemsProcessed(state.iterations() * kBatchSize);
  state.SetLabel(transaction ? "one transaction per batch" : "autocommit per row");
}
BENCHMARK(BM_StatusRowsOfABatch)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
