// Sending to 100 000 recipients (1 000 batches of 100) through the gateway
// stand-in on loopback, into a fresh store: the whole send, the time the
// gateway took to answer, and what each batch costs beyond that answer. The
// same send against a gateway that answers at once shows our own cost alone,
// and the per-batch status rows are measured with and without a transaction.
// BM_SendVsBareClient sets the whole send beside the least a client can do
// for the same result: a bare libcurl client on one reused connection
// replaying the same request bodies, then the same status rows inserted with
// the sqlite3 C API in one transaction ("ratio", "cpu_ratio"); and beside the
// same bare work done in the send's order, a transaction per request
// ("ratio_to_interleaved").
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <sqlite3.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/datetime.h"
#include "app/globals.h"
#include "app/utils.h"
#include "gateway/envelope.h"
#include "gateway_sim_process.h"
#include "sending/send_messages.h"
#include "store/database.h"
#include "store/messages.h"
#include "store/schema.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kBatchSize = 100;

using bench::BenchHome;
using bench::SimProcess;
using bench::WriteAccounts;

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
  WriteAccounts(home);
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
// which the schema leaves out, to show what it would cost (1), or drops the
// FSZT.FSSJ index the sent history's date range and order use, to show what
// that one costs (2).
void BM_SendInstantGateway(benchmark::State& state) {
  BenchHome home;
  smevo::AccountLimits = smevo::AccountLimitsT{500, 70, kBatchSize};
  auto db = smevo::OpenStore();
  if (state.range(1) == 1) db->Execute("CREATE INDEX FSZT_GUID ON FSZT (GUID)");
  if (state.range(1) == 2) db->Execute("DROP INDEX FSZT_FSSJ");
  state.SetLabel(state.range(1) == 1   ? "with an FSZT.GUID index"
                 : state.range(1) == 2 ? "without the FSZT.FSSJ index"
                                       : "schema as shipped");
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
    ->Args({100000, 2})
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

// ---- the send beside a bare client ----

double ProcessCpuSeconds() {
  timespec ts{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct BareRequest {
  std::string body;
};

// The request bodies the send makes, built beforehand by the same envelope
// code (same numbers, text, account and a fresh identifier).
std::vector<BareRequest> SendBodies(const smevo::SendJob& job) {
  const std::string ns = smevo::GatewayNamespace.Get();
  const std::string id = smevo::NewGuid();
  std::vector<BareRequest> out;
  for (std::size_t i = 0; i < job.recipients.size(); i += kBatchSize) {
    std::string numbers;
    for (std::size_t k = i; k < std::min(job.recipients.size(), i + kBatchSize); ++k) {
      if (!numbers.empty()) numbers += ';';
      numbers += job.recipients[k];
    }
    smevo::gateway::Fields fields = smevo::gateway::SignedFields("bench", "secret");
    fields.insert(fields.end(),
                  {{"MobileNumber", numbers}, {"MsgContent", job.messageText}, {"MsgIdentify", id}});
    out.push_back({smevo::gateway::BuildEnvelopeFor(ns, "SendSMSReq", fields)});
  }
  return out;
}

size_t KeepReply(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// A bare libcurl client: one easy handle (so one reused connection), the
// SOAP headers set once.
class BareClient {
public:
  explicit BareClient(const std::string& url)
      : h_(curl_easy_init()),
        action_(smevo::gateway::SoapActionHeader(smevo::GatewayNamespace.Get(), "SendSMSReq")) {
    if (!h_) throw std::runtime_error("curl_easy_init failed");
    headers_ = curl_slist_append(nullptr, "Content-Type: text/xml;charset=gbk");
    headers_ = curl_slist_append(headers_, action_.c_str());
    headers_ = curl_slist_append(headers_, "Expect:");
    curl_easy_setopt(h_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h_, CURLOPT_POST, 1L);
    curl_easy_setopt(h_, CURLOPT_HTTPHEADER, headers_);
    curl_easy_setopt(h_, CURLOPT_WRITEFUNCTION, &KeepReply);
    curl_easy_setopt(h_, CURLOPT_WRITEDATA, &reply_);
  }
  ~BareClient() {
    curl_slist_free_all(headers_);
    curl_easy_cleanup(h_);
  }
  BareClient(const BareClient&) = delete;
  BareClient& operator=(const BareClient&) = delete;

  // True when the gateway answered StatusCode 0.
  bool Post(const BareRequest& r) {
    reply_.clear();
    curl_easy_setopt(h_, CURLOPT_POSTFIELDS, r.body.data());
    curl_easy_setopt(h_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
    return curl_easy_perform(h_) == CURLE_OK &&
           reply_.find("<StatusCode>0</StatusCode>") != std::string::npos;
  }

private:
  CURL* h_;
  std::string action_;
  curl_slist* headers_ = nullptr;
  std::string reply_;
};

// POSTs every body in turn; returns how many were accepted.
std::size_t ReplayBare(const std::string& url, const std::vector<BareRequest>& requests) {
  BareClient client(url);
  std::size_t accepted = 0;
  for (const BareRequest& r : requests)
    accepted += client.Post(r) ? 1 : 0;
  return accepted;
}

// The status rows of the send inserted with the C API on a store of the same
// schema and settings (WAL, synchronous=NORMAL): the rows of `first`..`last`
// of the recipients, in one transaction.
class BareStore {
public:
  explicit BareStore(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
      throw std::runtime_error("cannot open the baseline store");
    sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(db_, "INSERT INTO FSZT (XXLX,SJHM,XXNR,FSSJ,ZT,CGBZ,FSJG) VALUES(?,?,?,?,0,?,?)", -1,
                       &st_, nullptr);
  }
  ~BareStore() {
    sqlite3_finalize(st_);
    sqlite3_close(db_);
  }
  BareStore(const BareStore&) = delete;
  BareStore& operator=(const BareStore&) = delete;

  void Insert(const smevo::SendJob& job, std::size_t first, std::size_t last, const std::string& statusText) {
    const std::string now = smevo::FormatDateTime(smevo::Now());
    sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr);
    for (std::size_t i = first; i < last; ++i) {
      const std::string& number = job.recipients[i];
      sqlite3_bind_int64(st_, 1, 0);
      sqlite3_bind_text(st_, 2, number.data(), static_cast<int>(number.size()), SQLITE_STATIC);
      sqlite3_bind_text(st_, 3, job.messageText.data(), static_cast<int>(job.messageText.size()),
                        SQLITE_STATIC);
      sqlite3_bind_text(st_, 4, now.data(), static_cast<int>(now.size()), SQLITE_STATIC);
      sqlite3_bind_int64(st_, 5, 0);
      sqlite3_bind_text(st_, 6, statusText.data(), static_cast<int>(statusText.size()), SQLITE_STATIC);
      if (sqlite3_step(st_) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_));
      sqlite3_reset(st_);
    }
    if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
      throw std::runtime_error("commit");
  }

private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* st_ = nullptr;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n == 0 ? 0 : (n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

struct Timing {
  double wall = 0, cpu = 0;
};

template <class Work> Timing Timed(Work work) {
  const double cpu0 = ProcessCpuSeconds();
  const auto t0 = Clock::now();
  work();
  return {std::chrono::duration<double>(Clock::now() - t0).count(), ProcessCpuSeconds() - cpu0};
}

// Each iteration sends to `count` numbers through the stand-in into a fresh
// store (the real SendMessages with the real gateway client) and does the
// same work bare, each into a fresh store of its own: the same bodies over
// one reused connection, then the same rows in one transaction (the
// baseline); and the same bare work in the send's order, each request then
// its rows in a transaction of their own (what the order itself costs: the
// gateway's thread sleeps while rows are written and must be woken for the
// next request). The three run in a rotating order so that a change in the
// machine's load does not favour one; the counters are medians over the
// iterations. Wall and CPU time of this process are measured (the stand-in
// runs in its own process).
void BM_SendVsBareClient(benchmark::State& state) {
  const std::int64_t count = state.range(0);
  BenchHome home;
  WriteAccounts(home);
  SimProcess sim(home.Dir() + "accounts.json");
  UseAccount(sim.Port());
  const smevo::SendJob job = Job(count);
  const std::string url = smevo::GatewayUrl.Get();

  std::vector<double> sendWall, sendCpu, sendGateway, bareWall, bareCpu, bareHttp, bareSql, interleaved;
  std::size_t failed = 0, bareRefused = 0, rows = 0;
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string tag = std::to_string(round);
    auto sendStore = smevo::OpenStore(home.Dir() + "send-" + tag + ".db");
    const std::string barePath = home.Dir() + "bare-" + tag + ".db";
    const std::string interleavedPath = home.Dir() + "interleaved-" + tag + ".db";
    smevo::OpenStore(barePath).reset();
    smevo::OpenStore(interleavedPath).reset();
    const std::vector<BareRequest> bodies = SendBodies(job);
    const std::vector<BareRequest> again = SendBodies(job);
    state.ResumeTiming();

    auto send = [&] {
      // The real gateway call, timed on the way (two clock reads per batch).
      Clock::duration inGateway{};
      smevo::SendHooks hooks;
      hooks.sendSms = [&inGateway](const std::string& n, const std::string& t, const std::string& id) {
        auto start = Clock::now();
        smevo::TSendSMSRsp rsp = smevo::SendSMS(n, t, id);
        inGateway += Clock::now() - start;
        return rsp;
      };
      smevo::SendResult r;
      Timing t = Timed([&] { r = smevo::SendMessages(*sendStore, job, hooks); });
      sendWall.push_back(t.wall);
      sendCpu.push_back(t.cpu);
      sendGateway.push_back(std::chrono::duration<double>(inGateway).count());
      failed += static_cast<std::size_t>(r.failedBatches);
      rows += static_cast<std::size_t>(r.statusRowsWritten);
    };
    const std::string statusText = "提交成功"; // what the stand-in answers
    auto bare = [&] {
      double http = 0;
      Timing t = Timed([&] {
        const auto t0 = Clock::now();
        bareRefused += bodies.size() - ReplayBare(url, bodies);
        http = std::chrono::duration<double>(Clock::now() - t0).count();
        BareStore(barePath).Insert(job, 0, job.recipients.size(), statusText);
      });
      bareWall.push_back(t.wall);
      bareCpu.push_back(t.cpu);
      bareHttp.push_back(http);
      bareSql.push_back(t.wall - http);
    };
    auto inOrder = [&] {
      Timing t = Timed([&] {
        BareClient client(url);
        BareStore store(interleavedPath);
        for (std::size_t b = 0; b < again.size(); ++b) {
          client.Post(again[b]);
          const std::size_t first = b * kBatchSize;
          store.Insert(job, first, std::min(job.recipients.size(), first + kBatchSize), statusText);
        }
      });
      interleaved.push_back(t.wall);
    };
    std::function<void()> phases[] = {send, bare, inOrder};
    for (int k = 0; k < 3; ++k)
      phases[(round + k) % 3]();
    ++round;
  }
  state.counters["send_s"] = Median(sendWall);
  state.counters["send_gateway_s"] = Median(sendGateway);
  state.counters["bare_s"] = Median(bareWall);
  state.counters["bare_http_s"] = Median(bareHttp);
  state.counters["bare_sql_s"] = Median(bareSql);
  state.counters["ratio"] = Median(sendWall) / Median(bareWall);
  state.counters["send_cpu_s"] = Median(sendCpu);
  state.counters["bare_cpu_s"] = Median(bareCpu);
  state.counters["cpu_ratio"] = Median(sendCpu) / Median(bareCpu);
  state.counters["bare_interleaved_s"] = Median(interleaved);
  state.counters["ratio_to_interleaved"] = Median(sendWall) / Median(interleaved);
  state.counters["failed_batches"] = static_cast<double>(failed);
  state.counters["bare_refused"] = static_cast<double>(bareRefused);
  state.counters["rows_per_send"] = static_cast<double>(rows) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SendVsBareClient)->Arg(100000)->Iterations(6)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
