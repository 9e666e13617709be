// The enterprise SMS centre bridge and the receiver against the gateway
// stand-in on loopback (which answers at once) and an SQLite customer
// database over ODBC. BM_BridgeRows: one poll that takes 10 000 customer
// rows (read, delete through the cursor, send, record). BM_ReceiveWithReplies:
// one poll that stores, copies and answers 1 000 received messages. Each is
// set beside the gateway's own part, measured in the same run: the same
// requests made with bare SendSMS/QuerySMSDelivery calls against the same
// stand-in. "beyond_gateway_ms_per_row" is the difference per row.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <sqlite3.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <spawn.h>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "app/globals.h"
#include "app/utils.h"
#include "gateway/gateway.h"
#include "odbc/link_file.h"
#include "services/bridge.h"
#include "services/receiver.h"
#include "services/worker.h"
#include "store/schema.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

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
    (void)accountsFile;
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

  // Queues `count` received messages for the account (admin interface).
  void QueueInbound(int count) const {
    CURL* curl = curl_easy_init();
    const std::string url = "http://127.0.0.1:" + std::to_string(port_) + "/_admin/inbound";
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(
        curl, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t n, void*) { return size * n; });
    for (int i = 0; i < count; ++i) {
      std::string body = R"({"user":"bench","number":")" + std::to_string(13800000000LL + i) +
                         R"(","content":"收到，谢谢。明天上午十点到门店领取。","code":"1065712345"})";
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
      if (curl_easy_perform(curl) != CURLE_OK) throw std::runtime_error("queueing an inbound message failed");
    }
    curl_easy_cleanup(curl);
  }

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

// A home with the stand-in, the account logged in (values set directly) and
// link.udl pointing at an SQLite customer database with outq and inq.
struct BridgeSetup {
  BenchHome home;
  std::unique_ptr<SimProcess> sim;
  std::unique_ptr<smevo::Database> store;
  std::string customerPath;

  // walLink: link.udl asks the SQLite driver for a write-ahead log with
  // synchronous=NORMAL (JournalMode=WAL;SyncPragma=NORMAL); otherwise the
  // file's own defaults (a rollback journal synced at every commit).
  explicit BridgeSetup(bool walLink) {
    {
      std::ofstream accounts(home.Dir() + "accounts.json");
      accounts << R"([{"user":"bench","password":"secret","balance":1000000000000,"mms":0,)"
               << R"("max_sms_length":500,"unit_sms_length":70,"max_user_count":100,"separator":";"}])";
    }
    sim = std::make_unique<SimProcess>(home.Dir() + "accounts.json");
    smevo::GatewayUrl = "http://127.0.0.1:" + std::to_string(sim->Port()) + "/service";
    smevo::LoginName = std::string("bench");
    smevo::LoginPassword = std::string("secret");
    smevo::AccountLimits = smevo::AccountLimitsT{500, 70, 100};
    smevo::UserSeparator = std::string(";");
    store = smevo::OpenStore();
    customerPath = home.Dir() + "customer.db";
    Sql("CREATE TABLE outq (id INTEGER PRIMARY KEY, mobile TEXT, msgcontent TEXT);"
        "CREATE TABLE inq (SPCode TEXT, mobile TEXT, msgcontent TEXT)");
    smevo::WriteLinkFile("Driver=SQLite3;Database=" + customerPath +
                         (walLink ? ";JournalMode=WAL;SyncPragma=NORMAL" : ""));
    smevo::BridgeSql = std::string("select id, mobile, msgcontent from outq");
    smevo::BridgeReplyTable = std::string("inq");
  }

  // Runs SQL on the customer's file directly (filling it is not measured).
  void Sql(const std::string& sql) const {
    sqlite3* db = nullptr;
    sqlite3_open(customerPath.c_str(), &db);
    char* error = nullptr;
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    if (rc != SQLITE_OK) throw std::runtime_error(message);
  }

  void FillOutgoing(int rows) const {
    std::string sql = "BEGIN;";
    for (int i = 0; i < rows; ++i)
      sql += "INSERT INTO outq (mobile, msgcontent) VALUES ('" + std::to_string(13900000000LL + i) +
             "', '尊敬的客户：您预订的商品已到货，请于本周内到门店领取。');";
    Sql(sql + "COMMIT;");
  }
};

class InstantClock : public smevo::WorkerClock {
public:
  bool SleepFor(std::chrono::milliseconds, std::stop_token stop) override { return !stop.stop_requested(); }
};

void BM_BridgeRows(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  BridgeSetup setup(state.range(1) != 0);
  state.SetLabel(state.range(1) != 0 ? "customer file: WAL, synchronous NORMAL"
                                     : "customer file: its defaults");
  InstantClock clock;
  smevo::WorkerCallbacks callbacks;
  std::stop_source stop;
  double pollSeconds = 0, gatewaySeconds = 0;
  std::int64_t taken = 0, sent = 0;
  for (auto _ : state) {
    state.PauseTiming();
    setup.FillOutgoing(rows);
    state.ResumeTiming();
    smevo::WorkerContext context(setup.store.get(), stop.get_token(), clock, callbacks);
    auto t0 = Clock::now();
    smevo::BridgePollResult r = smevo::TDXZXThread::Poll(context);
    auto t1 = Clock::now();
    // The gateway's part: the same requests, bare.
    const std::string id = smevo::NewGuid();
    for (int i = 0; i < rows; ++i)
      smevo::SendSMS(std::to_string(13900000000LL + i),
                     "尊敬的客户：您预订的商品已到货，请于本周内到门店领取。", id);
    auto t2 = Clock::now();
    pollSeconds += Seconds(t0, t1);
    gatewaySeconds += Seconds(t1, t2);
    taken += r.taken;
    sent += r.sent;
  }
  const double n = static_cast<double>(taken);
  state.counters["rows_taken"] = n / static_cast<double>(state.iterations());
  state.counters["rows_sent"] = static_cast<double>(sent) / static_cast<double>(state.iterations());
  state.counters["rows_per_s"] = n / pollSeconds;
  state.counters["total_ms_per_row"] = pollSeconds * 1e3 / n;
  state.counters["gateway_ms_per_row"] = gatewaySeconds * 1e3 / n;
  state.counters["beyond_gateway_ms_per_row"] = (pollSeconds - gatewaySeconds) * 1e3 / n;
}
BENCHMARK(BM_BridgeRows)
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ReceiveWithReplies(benchmark::State& state) {
  const int messages = static_cast<int>(state.range(0));
  BridgeSetup setup(state.range(1) != 0);
  state.SetLabel(state.range(1) != 0 ? "customer file: WAL, synchronous NORMAL"
                                     : "customer file: its defaults");
  smevo::AutoReply = 1;
  smevo::AutoReplyText = std::string("[信息已收到]");
  InstantClock clock;
  smevo::WorkerCallbacks callbacks;
  std::stop_source stop;
  double pollSeconds = 0, gatewaySeconds = 0;
  std::int64_t received = 0, copied = 0, replied = 0;
  for (auto _ : state) {
    state.PauseTiming();
    setup.sim->QueueInbound(messages);
    state.ResumeTiming();
    smevo::WorkerContext context(setup.store.get(), stop.get_token(), clock, callbacks);
    auto t0 = Clock::now();
    smevo::ReceivePollResult r = smevo::TJSDXThread::Poll(context);
    auto t1 = Clock::now();
    state.PauseTiming();
    setup.sim->QueueInbound(messages);
    state.ResumeTiming();
    // The gateway's part: the same delivery query and replies, bare.
    auto t2 = Clock::now();
    std::vector<std::string> numbers, contents, times, codes;
    smevo::QuerySMSDelivery(numbers, contents, times, codes);
    const std::string id = smevo::NewGuid();
    for (const std::string& number : numbers)
      smevo::SendSMS(number, "[信息已收到]", id);
    auto t3 = Clock::now();
    pollSeconds += Seconds(t0, t1);
    gatewaySeconds += Seconds(t2, t3);
    received += r.received;
    copied += r.copied;
    replied += r.replied;
  }
  const double n = static_cast<double>(received);
  state.counters["messages"] = n / static_cast<double>(state.iterations());
  state.counters["copied"] = static_cast<double>(copied) / static_cast<double>(state.iterations());
  state.counters["replied"] = static_cast<double>(replied) / static_cast<double>(state.iterations());
  state.counters["rows_per_s"] = n / pollSeconds;
  state.counters["total_ms_per_row"] = pollSeconds * 1e3 / n;
  state.counters["gateway_ms_per_row"] = gatewaySeconds * 1e3 / n;
  state.counters["beyond_gateway_ms_per_row"] = (pollSeconds - gatewaySeconds) * 1e3 / n;
}
BENCHMARK(BM_ReceiveWithReplies)
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
