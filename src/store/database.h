// A small RAII wrapper over SQLite: one Database per thread, statements with
// named ":PARAM" parameters, columns read by name. Every failure raises
// DatabaseError with SQLite's message.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "app/datetime.h"

struct sqlite3;
struct sqlite3_stmt;

namespace smevo {

class Statement {
public:
  Statement(sqlite3* db, sqlite3_stmt* stmt);
  ~Statement();
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // name is given without the colon ("SJHM" binds ":SJHM"). An unknown name
  // throws DatabaseError.
  Statement& Bind(std::string_view name, std::string_view text);
  Statement& Bind(std::string_view name, const char* text) { return Bind(name, std::string_view(text)); }
  Statement& Bind(std::string_view name, std::int64_t value);
  Statement& Bind(std::string_view name, int value) { return Bind(name, static_cast<std::int64_t>(value)); }
  // Date-times are stored as "yyyy-mm-dd hh:mm:ss" text (local time).
  Statement& BindDateTime(std::string_view name, TimePoint value);
  Statement& BindNull(std::string_view name);
  // For a statement run in a loop: look a parameter's index up once
  // (unknown name: DatabaseError), then bind by index, without a name
  // lookup per row. Texts are copied.
  int ParameterIndex(std::string_view name) const { return ParamIndex(name); }
  Statement& BindAt(int index, std::string_view text);
  Statement& BindAt(int index, std::int64_t value);

  // Advances to the next row; false when there are no more. At the end the
  // statement is reset at once (a finished read holds no snapshot); stepping
  // again runs it anew with the same bindings.
  bool Step();
  // Runs to completion; returns the number of rows changed (0 for a read).
  // Bindings stay, so a loop may rebind some parameters and execute again.
  int Execute();
  // Stops a read early (releasing its snapshot); bindings stay.
  void Reset();

  int ColumnCount() const;
  std::string ColumnName(int index) const;
  bool IsNull(std::string_view column) const;
  std::string Text(std::string_view column) const;                  // NULL reads as ""
  std::int64_t Int(std::string_view column) const;                  // NULL reads as 0
  std::optional<TimePoint> DateTime(std::string_view column) const; // NULL or malformed: nullopt
  std::string Text(int index) const;
  std::int64_t Int(int index) const;
  bool IsNull(int index) const;

private:
  int ColumnIndex(std::string_view column) const;
  int ParamIndex(std::string_view name) const;
  void Check(int rc, const char* what) const;

  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
  mutable std::unordered_map<std::string, int> columns_;
};

class Database {
public:
  // Opens (creating when missing) with WAL, synchronous=NORMAL and a busy
  // time-out; a new file is made owner-only (0600).
  explicit Database(const std::string& path);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  const std::string& Path() const { return path_; }
  // One statement; text after it (other than ';' and blanks) is refused.
  // Each connection also knows the SQL function Now(): the current local time
  // from the program's clock as stored ("VALUES(..., Now())" runs unchanged).
  Statement Prepare(std::string_view sql);
  // Runs one or more statements without parameters.
  void Execute(std::string_view sql);
  std::int64_t LastInsertRowId() const;
  int Changes() const;
  // A transaction is open (SQLite may end one by itself after an I/O error,
  // a full disk or lack of memory).
  bool InTransaction() const;
  // Throws DatabaseError unless this connection can write the store now: a
  // write transaction is begun, the file's header written and the whole
  // rolled back, so nothing changes. Catches a read-only file or connection
  // and another writer holding the lock beyond the busy time-out; a full
  // disk shows only when a write is committed.
  void CheckWritable();
  // Online backup of the whole store (SQLite backup API, never a file copy),
  // committed and WAL-held writes included. The copy is one self-contained
  // file (rollback journal mode, 0600), written beside the target and
  // renamed over it, so an existing file is replaced only by a whole copy.
  // Refuses the store's own file (and its -wal/-shm/-journal).
  void BackupTo(const std::string& destPath);
  sqlite3* Handle() const { return db_; }

  // Short write transaction (BEGIN IMMEDIATE: the write lock is taken at the
  // start, waiting up to the busy time-out); rolls back unless Commit() was called.
  class Transaction {
  public:
    explicit Transaction(Database& db);
    ~Transaction();
    void Commit();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

  private:
    Database& db_;
    bool done_ = false;
  };

private:
  std::string path_;
  sqlite3* db_ = nullptr;
};

// A LIKE pattern that matches the operator's text literally: '%', '_' and '\'
// are escaped with '\' (use "LIKE :P ESCAPE '\'").
std::string LikeContains(std::string_view text); // %text%
std::string LikePrefix(std::string_view text);   // text%

// Current local time as stored in the store: "yyyy-mm-dd hh:mm:ss".
std::string StoreNow();

} // namespace smevo
