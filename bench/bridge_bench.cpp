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
#include <memory>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

#include "app/globals.h"
#include "app/utils.h"
#include "gateway/gateway.h"
#include "gateway_sim_process.h"
#include "odbc/link_file.h"
#include "services/bridge.h"
#include "services/receiver.h"
#include "services/worker.h"
#include "store/schema.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

using bench::BenchHome;
using bench::SimProcess;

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
    bench::WriteAccounts(home);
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

// Rows per second and the time per row: in all, the gateway's part (the
// same requests made bare) and what lies beyond it.
void ReportPerRow(benchmark::State& state, double rows, double pollSeconds, double gatewaySeconds) {
  state.counters["rows_per_s"] = rows / pollSeconds;
  state.counters["total_ms_per_row"] = pollSeconds * 1e3 / rows;
  state.counters["gateway_ms_per_row"] = gatewaySeconds * 1e3 / rows;
  state.counters["beyond_gateway_ms_per_row"] = (pollSeconds - gatewaySeconds) * 1e3 / rows;
}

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
    smevo::BridgePollResult r = smevo::DatabaseBridge::Poll(context);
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
  ReportPerRow(state, n, pollSeconds, gatewaySeconds);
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
    smevo::ReceivePollResult r = smevo::Receiver::Poll(context);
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
  ReportPerRow(state, n, pollSeconds, gatewaySeconds);
}
BENCHMARK(BM_ReceiveWithReplies)
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
