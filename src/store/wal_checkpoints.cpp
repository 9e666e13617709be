#include "store/wal_checkpoints.h"

#include <sqlite3.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "store/database.h"

namespace smevo {
namespace {

// SQLite's own threshold for a checkpoint (SQLITE_DEFAULT_WAL_AUTOCHECKPOINT).
constexpr int kCheckpointPages = 1000;

} // namespace

struct BackgroundCheckpoints::Helper {
  Database& db;
  std::mutex mutex;
  std::condition_variable wake;
  bool due = false;
  bool stop = false;
  std::thread thread;

  explicit Helper(Database& owner) : db(owner) {}

  // Called by SQLite in the committing thread after each commit.
  static int OnCommit(void* self, sqlite3*, const char*, int pages) {
    if (pages >= kCheckpointPages) {
      auto* helper = static_cast<Helper*>(self);
      {
        std::lock_guard lock(helper->mutex);
        helper->due = true;
      }
      helper->wake.notify_one();
    }
    return SQLITE_OK;
  }

  void Run(const std::string& path, std::promise<bool> opened) {
    std::unique_ptr<Database> own;
    try {
      own = std::make_unique<Database>(path);
    } catch (const std::exception&) {
      opened.set_value(false);
      return;
    }
    opened.set_value(true);
    std::unique_lock lock(mutex);
    for (;;) {
      wake.wait(lock, [this] { return due || stop; });
      if (stop) return; // what is left is checkpointed by the owner's commits
      due = false;
      lock.unlock();
      // PASSIVE: copies what no reader still needs, never waits for a lock;
      // a failure leaves the pages in the log for the next checkpoint, as
      // the commits' own checkpoints do.
      sqlite3_wal_checkpoint_v2(own->Handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
      lock.lock();
    }
  }
};

BackgroundCheckpoints::BackgroundCheckpoints(Database& db) : helper_(std::make_unique<Helper>(db)) {
  std::promise<bool> opened;
  std::future<bool> ready = opened.get_future();
  Helper* helper = helper_.get();
  helper->thread = std::thread([helper, path = db.Path(), opened = std::move(opened)]() mutable {
    helper->Run(path, std::move(opened));
  });
  if (!ready.get()) {
    helper->thread.join();
    helper_.reset();
    return;
  }
  // Replaces SQLite's own hook, which checkpoints in the commit.
  sqlite3_wal_hook(db.Handle(), &Helper::OnCommit, helper);
}

BackgroundCheckpoints::~BackgroundCheckpoints() {
  if (!helper_) return;
  // Puts SQLite's own hook back (no more calls into the helper), then stops it.
  sqlite3_wal_autocheckpoint(helper_->db.Handle(), kCheckpointPages);
  {
    std::lock_guard lock(helper_->mutex);
    helper_->stop = true;
  }
  helper_->wake.notify_one();
  helper_->thread.join();
}

bool BackgroundCheckpoints::Active() const { return helper_ != nullptr; }

} // namespace smevo
