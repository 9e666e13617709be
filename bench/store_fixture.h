// A scratch store with a customer-group forest, shared by the benchmarks
// that load or show the group trees.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

#include "store/schema.h"

namespace bench {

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

} // namespace bench
