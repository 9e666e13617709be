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

#include "store/customers.h"
#include "store/groups.h"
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
  for (int i = 1; i <= groups; ++i) {
    int parent = i <= 10 ? 0 : static_cast<int>(rng() % static_cast<unsigned>(i - 1)) + 1;
    smevo::InsertCustomerGroup(db, "分组" + std::to_string(i), parent);
  }
  smevo::CustomerWriter writer(db);
  smevo::CustomerRow customer;
  for (int i = 1; i <= customers; ++i) {
    customer.KHXM = "客户" + std::to_string(i);
    customer.SJHM = std::to_string(13800000000LL + i);
    std::int64_t code = writer.Insert(customer);
    int links = static_cast<int>(rng() % 10);
    links = links == 0 ? 0 : (links < 7 ? 1 : 2);
    for (int k = 0; k < links; ++k)
      writer.Link(code, static_cast<int>(rng() % static_cast<unsigned>(groups)) + 1);
  }
  tx.Commit();
}

} // namespace bench
