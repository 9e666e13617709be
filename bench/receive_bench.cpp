// Storing fetched replies in the inbox, without the network: StoreReplies
// against the same rows written through the same prepared insert in one
// transaction (the least a store of these rows can cost), measured side by
// side in one run; and one commit per row, as fetched replies were stored
// before, for comparison.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "services/mailbox.h"
#include "store/database.h"
#include "store/inbox.h"
#include "store_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

std::vector<smevo::ReceivedMessage> Replies(std::int64_t count) {
  std::vector<smevo::ReceivedMessage> out;
  for (std::int64_t i = 0; i < count; ++i)
    out.push_back({std::to_string(13800000000LL + i), "收到，谢谢。明天上午十点到门店领取。",
                   "2031-01-01 10:00:00", "1065712345"});
  return out;
}

smevo::InboxRow Row(const smevo::ReceivedMessage& m) {
  smevo::InboxRow row;
  row.SJHM = m.number;
  row.XXNR = m.content;
  row.YHSJ = m.userTime;
  row.SPCODE = m.serviceCode;
  return row;
}

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

void BM_ReceiveStore(benchmark::State& state) {
  bench::ScratchStore store;
  smevo::Database& db = store.Db();
  const auto replies = Replies(state.range(0));
  double storeSeconds = 0, baselineSeconds = 0, perRowSeconds = 0;
  int notStored = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    smevo::StoreResult r = smevo::StoreReplies(db, replies);
    const auto t1 = Clock::now();
    notStored += r.notStored;
    {
      const smevo::TimePoint now = smevo::Now();
      smevo::Database::Transaction tx(db);
      smevo::InboxInsert insert(db);
      for (const auto& m : replies)
        insert.Execute(Row(m), now);
      tx.Commit();
    }
    const auto t2 = Clock::now();
    {
      smevo::InboxInsert insert(db);
      for (const auto& m : replies)
        insert.Execute(Row(m), smevo::Now());
    }
    const auto t3 = Clock::now();
    storeSeconds += Seconds(t0, t1);
    baselineSeconds += Seconds(t1, t2);
    perRowSeconds += Seconds(t2, t3);
    state.SetIterationTime(Seconds(t0, t1));
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["store_s"] = storeSeconds / n;
  state.counters["one_tx_s"] = baselineSeconds / n;
  state.counters["row_commits_s"] = perRowSeconds / n;
  state.counters["ratio"] = storeSeconds / baselineSeconds;
  state.counters["row_commits_ratio"] = perRowSeconds / baselineSeconds;
  state.counters["not_stored"] = notStored;
}
BENCHMARK(BM_ReceiveStore)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
