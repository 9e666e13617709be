// Store speed: loading the group trees (with and without customers) and
// writing rows with one connection per thread.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>

#include "store/category_tree.h"
#include "store/schema.h"

namespace {

// A store in a private temporary directory, removed at the end.
class ScratchStore {
public:
  ScratchStore() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "smevo-bench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl;
    db_ = smevo::OpenStore(dir_ + "/DATA/MESSENGER.DB");
  }
  ~ScratchStore() {
    db_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  smevo::Database& Db() { return *db_; }

private:
  std::string dir_;
  std::unique_ptr<smevo::Database> db_;
};

// groups groups in a forest (each parent has a lower code), customers
// customers, most in one or two groups, a tenth in none.
void Fill(smevo::Database& db, int groups, int customers) {
  std::mt19937 rng(42);
  smevo::Database::Transaction tx(db);
  smevo::Statement group =
      db.Prepare("INSERT INTO LBGL (LBMC, SJLBDM, ZHXGRQ) VALUES (:LBMC, :SJLBDM, Now())");
  for (int i = 1; i <= groups; ++i) {
    int parent = i <= 10 ? 0 : static_cast<int>(rng() % static_cast<unsigned>(i - 1)) + 1;
    group.Bind("LBMC", "分组" + std::to_string(i)).Bind("SJLBDM", parent).Execute();
  }
  smevo::Statement customer =
      db.Prepare("INSERT INTO KHGL (KHXM, SJHM, HYLX, ZHXGRQ) VALUES (:KHXM, :SJHM, 0, Now())");
  smevo::Statement link = db.Prepare("INSERT INTO KHLB (KHDM, LBDM, ZHXGRQ) VALUES (:KHDM, :LBDM, Now())");
  for (int i = 1; i <= customers; ++i) {
    customer.Bind("KHXM", "客户" + std::to_string(i))
        .Bind("SJHM", std::to_string(13800000000LL + i))
        .Execute();
    std::int64_t code = db.LastInsertRowId();
    int links = static_cast<int>(rng() % 10);
    links = links == 0 ? 0 : (links < 7 ? 1 : 2);
    for (int k = 0; k < links; ++k)
      link.Bind("KHDM", code)
          .Bind("LBDM", static_cast<int>(rng() % static_cast<unsigned>(groups)) + 1)
          .Execute();
  }
  tx.Commit();
}

void BM_LoadGroupTree(benchmark::State& state) {
  ScratchStore store;
  Fill(store.Db(), static_cast<int>(state.range(0)), 0);
  for (auto _ : state) {
    auto forest = smevo::LoadCategoryForest(store.Db(), smevo::CategoryTable::CustomerGroups);
    benchmark::DoNotOptimize(forest.nodes.data());
  }
}
BENCHMARK(BM_LoadGroupTree)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_LoadComposeTree(benchmark::State& state) {
  ScratchStore store;
  Fill(store.Db(), 1000, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto forest = smevo::LoadCategoryForest(store.Db(), smevo::CategoryTable::CustomerGroups, true);
    benchmark::DoNotOptimize(forest.customers.data());
  }
}
BENCHMARK(BM_LoadComposeTree)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_InsertAutocommit(benchmark::State& state) {
  ScratchStore store;
  smevo::Statement insert = store.Db().Prepare(
      "INSERT INTO FSZT (XXLX, SJHM, XXNR, FSSJ, ZT, CGBZ, FSJG) VALUES (0, :SJHM, 'x', Now(), 0, 0, '0')");
  int i = 0;
  for (auto _ : state) {
    insert.Bind("SJHM", std::to_string(++i));
    insert.Execute();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InsertAutocommit);

} // namespace

BENCHMARK_MAIN();
