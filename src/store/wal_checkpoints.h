// Checkpoints of a connection's write-ahead log run on a helper thread.
//
// SQLite copies the log back into the main file (a checkpoint, with a sync of
// the log and of the file) inside the commit that takes the log past 1 000
// pages. A loop of short transactions (a send writes one per batch) would
// wait for that copying and those syncs every few hundred commits; with
// BackgroundCheckpoints alive the commit only wakes a helper thread, which
// checkpoints through a connection of its own while the loop goes on.
// Checkpoints start at the same threshold as before, so committed writes
// reach the main file as often as they did; a commit is as durable as
// before (it is in the log when Commit returns).
#pragma once

#include <memory>

namespace smevo {

class Database;

class BackgroundCheckpoints {
public:
  // Takes over `db`'s checkpoints until destroyed. When the helper cannot
  // open its connection, `db` keeps checkpointing in its commits.
  explicit BackgroundCheckpoints(Database& db);
  // Waits for a checkpoint under way and gives the checkpoints back to `db`'s
  // commits.
  ~BackgroundCheckpoints();
  BackgroundCheckpoints(const BackgroundCheckpoints&) = delete;
  BackgroundCheckpoints& operator=(const BackgroundCheckpoints&) = delete;

  // The helper thread is running (its connection opened).
  bool Active() const;

private:
  struct Helper;
  std::unique_ptr<Helper> helper_;
};

} // namespace smevo
