// Store speed: loading the group trees (with and without customers) and
// writing rows with one connection per thread.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>

#include "store/category_tree.h"
#include "store/messages.h"
#include "store/schema.h"
#include "store_fixture.h"

namespace {

using bench::Fill;
using bench::ScratchStore;

// Groups only (range(0) of them, no customers) are filled once outside the loop, so each iteration
// times just the forest load; DoNotOptimize on the node data keeps the loaded result from being
// discarded.
void BM_LoadGroupTree(benchmark::State& state) {
  ScratchStore store;
  Fill(store.Db(), static_cast<int>(state.range(0)), 0);
  for (auto _ : state) {
    auto forest = smevo::LoadCategoryForest(store.Db(), smevo::CategoryTable::CustomerGroups);
    benchmark::DoNotOptimize(forest.nodes.data());
  }
}
BENCHMARK(BM_LoadGroupTree)->Arg(1000)->Unit(benchmark::kMillisecond);

// The group count stays at 1 000 while the argument sets the customer count, and this load passes
// true; the customers vector is what is kept alive.
void BM_LoadComposeTree(benchmark::State& state) {
  ScratchStore store;
  Fill(store.Db(), 1000, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto forest = smevo::LoadCategoryForest(store.Db(), smevo::CategoryTable::CustomerGroups, true);
    benchmark::DoNotOptimize(forest.customers.data());
  }
}
BENCHMARK(BM_LoadComposeTree)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Each Execute runs without an enclosing transaction, ++i gives every row a distinct key string,
// and items processed equals iterations, so the rate is rows per second.
void BM_InsertAutocommit(benchmark::State& state) {
  ScratchStore store;
  smevo::StatusRowInsert insert(store.Db());
  int i = 0;
  for (auto _ : state)
    insert.Execute(smevo::kMsgImmediate, std::to_string(++i), "x", smevo::Now(), smevo::kSendSubmitted, "0");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InsertAutocommit);

} // namespace

BENCHMARK_MAIN();
