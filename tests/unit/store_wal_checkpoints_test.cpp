// Checkpoints on a helper thread: the log still reaches the main file once it
// passes the threshold, and the owner's commits checkpoint again afterwards.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "store/database.h"
#include "store/wal_checkpoints.h"
#include "test_support.h"

namespace smevo {
namespace {

std::uintmax_t FileSize(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  return ec ? 0 : size;
}

// Commits of about `pages` pages of 4 KB each, one per transaction.
void WritePages(Database& db, int pages) {
  Statement insert = db.Prepare("INSERT INTO T (B) VALUES (randomblob(3900))");
  for (int i = 0; i < pages; ++i) {
    Database::Transaction tx(db);
    insert.Execute();
    tx.Commit();
  }
}

bool WaitFor(const std::function<bool()>& condition) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

TEST(StoreWalCheckpoints, TheHelperCheckpointsPastTheThresholdAndHandsBackWhenDone) {
  test::TempHome home;
  const std::string path = home.Dir() + "wal.db";
  Database db(path);
  db.Execute("CREATE TABLE T (B BLOB)");
  const std::uintmax_t empty = FileSize(path);
  {
    BackgroundCheckpoints checkpoints(db);
    ASSERT_TRUE(checkpoints.Active());
    WritePages(db, 200); // below the threshold: nothing is copied
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(FileSize(path), empty);
    WritePages(db, 900); // past it: the helper copies the log into the file
    EXPECT_TRUE(WaitFor([&] { return FileSize(path) > 500u * 4096; })) << FileSize(path);
  }
  // The owner's commits checkpoint again, in the commit itself.
  const std::uintmax_t before = FileSize(path);
  WritePages(db, 1100);
  EXPECT_GT(FileSize(path), before + 300u * 4096);
  Statement count = db.Prepare("SELECT COUNT(*) AS N FROM T");
  ASSERT_TRUE(count.Step());
  EXPECT_EQ(count.Int("N"), 2200);
}

TEST(StoreWalCheckpoints, AHelperThatCannotOpenLeavesTheCheckpointsToTheCommits) {
  test::TempHome home;
  std::filesystem::create_directory(home.Dir() + "store");
  Database db(home.Dir() + "store/wal.db");
  db.Execute("CREATE TABLE T (B BLOB)");
  // The directory is renamed under the open connection: a second connection
  // to the path cannot be opened.
  std::filesystem::rename(home.Dir() + "store", home.Dir() + "moved");
  const std::string moved = home.Dir() + "moved/wal.db";
  const std::uintmax_t empty = FileSize(moved);
  BackgroundCheckpoints checkpoints(db);
  EXPECT_FALSE(checkpoints.Active());
  WritePages(db, 1100);
  EXPECT_GT(FileSize(moved), empty + 300u * 4096);
}

} // namespace
} // namespace smevo
