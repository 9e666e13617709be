/*
 * Wraps one SQLite connection and its prepared statements, turning every failing call into a
 * DatabaseError that carries SQLite's message and the opening words of the SQL. Database opens and
 * configures the connection (owner-only new file, WAL, busy time-out, the Now() function) and
 * hands out Statement objects through Prepare. Each Statement owns its sqlite3_stmt and finalizes
 * it, binds ":name" parameters, steps rows and reads columns by a case-insensitive name map built
 * on first use. Transaction brackets writes with BEGIN IMMEDIATE and rolls back unless committed,
 * and BackupTo copies the whole store through the backup API into a temporary file that is renamed
 * over the target.
 */
#include "store/database.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "app/error.h"

namespace smevo {

namespace {

// Byte-wise lowercasing so column lookups ignore case; the cast to unsigned char keeps bytes above
// 127 from reaching tolower as negative values, which is undefined.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The first words of a statement, to tell which one failed.
std::string SqlHead(const char* sql) {
  // A null SQL pointer, as from a statement that was never prepared, gives an empty head.
  if (!sql) return {};
  std::string text(sql);
  // Line breaks and tabs become spaces so a multi-line statement still fits on one message line.
  std::replace_if(
      text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n' || c == '\t'; }, ' ');
  constexpr std::size_t kMax = 80;
  if (text.size() > kMax) {
    std::size_t cut = kMax;
    // Example: a 100-byte statement whose byte 80 is a UTF-8 continuation byte (10xxxxxx) steps
    // back to that character's lead byte, so the character is dropped whole rather than split.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
      --cut; // keep UTF-8 whole
    text = text.substr(0, cut) + "...";
  }
  return text;
}

// Prefers the connection's own message, which is more specific; without a connection, or with an
// empty message, it falls back to the generic text for the code. It always throws.
[[noreturn]] void Fail(sqlite3* db, int rc, const std::string& context) {
  std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  if (message.empty()) message = sqlite3_errstr(rc);
  if (!context.empty()) message += " [" + context + "]";
  throw DatabaseError(message);
}

// Creates a missing database file as owner-only before SQLite opens it. SQLite
// gives its -wal and -shm files the same mode as the database file, so they
// stay private too. (No umask juggling: umask is process-wide.)
void CreatePrivateFile(const std::string& path) {
  // Empty names, ":memory:" and "file:" URIs are not plain paths, so they are left to SQLite.
  if (path.empty() || path == ":memory:" || path.rfind("file:", 0) == 0) return;
  // O_EXCL makes this create only a missing file; an existing store keeps whatever mode it has.
  // The fchmod that follows sets exactly 0600, which the umask could otherwise have narrowed.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return; // exists already, or the directory is missing: SQLite reports the latter
  ::fchmod(fd, 0600);
  ::close(fd);
}

// Compares device and inode, so "./x.db" and "x.db", or a hard link, count as the same file; a
// path that does not exist yet, such as a new backup target, gives false.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// SQL function Now(): the current local time as stored, from the program's
// clock. Lets statements written as "VALUES(..., Now())" run unchanged. It is
// registered per connection and never used in a schema default, so other
// tools can still open the file.
void SqlNow(sqlite3_context* ctx, int, sqlite3_value**) {
  std::string now = StoreNow();
  // SQLITE_TRANSIENT makes SQLite copy the text, since `now` is destroyed on return.
  sqlite3_result_text(ctx, now.c_str(), static_cast<int>(now.size()), SQLITE_TRANSIENT);
}

} // namespace

// ------------------------------------------------------------------ Statement

Statement::Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}

Statement::~Statement() {
  if (stmt_) sqlite3_finalize(stmt_);
}

// The source is left with null handles, so its destructor finalizes nothing and the statement is
// finalized exactly once.
Statement::Statement(Statement&& other) noexcept
    : db_(other.db_), stmt_(other.stmt_), columns_(std::move(other.columns_)) {
  other.db_ = nullptr;
  other.stmt_ = nullptr;
}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    // The statement held before the assignment is finalized first, or it would leak.
    if (stmt_) sqlite3_finalize(stmt_);
    db_ = other.db_;
    stmt_ = other.stmt_;
    columns_ = std::move(other.columns_);
    other.db_ = nullptr;
    other.stmt_ = nullptr;
  }
  return *this;
}

void Statement::Check(int rc, const char* what) const {
  // ROW and DONE are results of stepping, not errors, so they pass along with OK.
  if (rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE) return;
  Fail(db_, rc, std::string(what) + ": " + SqlHead(stmt_ ? sqlite3_sql(stmt_) : nullptr));
}

int Statement::ParamIndex(std::string_view name) const {
  if (!stmt_) throw DatabaseError("statement is not prepared");
  // "SJHM" looks up ":SJHM"; parameters written with '?', '@' or '$' are never found this way.
  // SQLite answers 0 for an unknown name.
  std::string key = ":" + std::string(name);
  int index = sqlite3_bind_parameter_index(stmt_, key.c_str());
  if (index == 0) throw DatabaseError("unknown parameter " + key + " [" + SqlHead(sqlite3_sql(stmt_)) + "]");
  return index;
}

Statement& Statement::Bind(std::string_view name, std::string_view text) {
  return BindAt(ParamIndex(name), text);
}

Statement& Statement::Bind(std::string_view name, std::int64_t value) {
  return BindAt(ParamIndex(name), value);
}

Statement& Statement::BindAt(int index, std::string_view text) {
  if (!stmt_) throw DatabaseError("statement is not prepared");
  // SQLITE_TRANSIENT copies the bytes, so the caller's view may die right after the bind.
  Check(sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8), "bind");
  return *this;
}

Statement& Statement::BindAt(int index, std::int64_t value) {
  if (!stmt_) throw DatabaseError("statement is not prepared");
  Check(sqlite3_bind_int64(stmt_, index, value), "bind");
  return *this;
}

Statement& Statement::BindDateTime(std::string_view name, TimePoint value) {
  // The FormatDateTime temporary lives only until the end of this full expression, which is safe
  // because BindAt copies the text.
  return Bind(name, std::string_view(FormatDateTime(value)));
}

Statement& Statement::BindNull(std::string_view name) {
  int index = ParamIndex(name);
  Check(sqlite3_bind_null(stmt_, index), "bind");
  return *this;
}

bool Statement::Step() {
  if (!stmt_) throw DatabaseError("statement is not prepared");
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  // Resetting here also makes a later Step rerun the statement with its bindings intact.
  if (rc == SQLITE_DONE) {
    // Release the read snapshot at once: a finished SELECT must not hold
    // back checkpoints or other connections.
    sqlite3_reset(stmt_);
    return false;
  }
  // The message and SQL head are read before the reset, and the reset leaves the statement ready
  // to run again after the caught error.
  std::string message = sqlite3_errmsg(db_);
  std::string head = SqlHead(sqlite3_sql(stmt_));
  sqlite3_reset(stmt_);
  throw DatabaseError(message + " [" + head + "]");
}

int Statement::Execute() {
  while (Step()) {
  }
  // For a write, sqlite3_changes counts the rows changed by the connection's latest INSERT, UPDATE
  // or DELETE: an UPDATE touching 3 rows returns 3. It still holds after the reset done by Step.
  return sqlite3_stmt_readonly(stmt_) ? 0 : sqlite3_changes(db_);
}

void Statement::Reset() {
  if (stmt_) sqlite3_reset(stmt_);
}

int Statement::ColumnCount() const { return stmt_ ? sqlite3_column_count(stmt_) : 0; }

std::string Statement::ColumnName(int index) const {
  const char* name = stmt_ ? sqlite3_column_name(stmt_, index) : nullptr;
  return name ? name : "";
}

int Statement::ColumnIndex(std::string_view column) const {
  if (!stmt_) throw DatabaseError("statement is not prepared");
  if (columns_.empty()) {
    int count = sqlite3_column_count(stmt_);
    for (int i = 0; i < count; ++i) {
      const char* name = sqlite3_column_name(stmt_, i);
      // Keys are lowercased, so "zdmc" finds "ZDMC"; with two columns named "ID" from a join,
      // emplace keeps the first index. The map is mutable so this const method can fill it once
      // and reuse it.
      if (name) columns_.emplace(Lower(name), i); // the first of equal names wins
    }
  }
  auto it = columns_.find(Lower(column));
  if (it == columns_.end())
    throw DatabaseError("no such column: " + std::string(column) + " [" + SqlHead(sqlite3_sql(stmt_)) + "]");
  return it->second;
}

bool Statement::IsNull(int index) const { return sqlite3_column_type(stmt_, index) == SQLITE_NULL; }

std::string Statement::Text(int index) const {
  // sqlite3_column_text is called before sqlite3_column_bytes so the byte count is that of the
  // text form; using the count keeps embedded NUL bytes. A NULL column gives a null pointer and so
  // "".
  const unsigned char* text = sqlite3_column_text(stmt_, index);
  if (!text) return {};
  return std::string(reinterpret_cast<const char*>(text),
                     static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index)));
}

std::int64_t Statement::Int(int index) const { return sqlite3_column_int64(stmt_, index); }

bool Statement::IsNull(std::string_view column) const { return IsNull(ColumnIndex(column)); }
std::string Statement::Text(std::string_view column) const { return Text(ColumnIndex(column)); }
std::int64_t Statement::Int(std::string_view column) const { return Int(ColumnIndex(column)); }

std::optional<TimePoint> Statement::DateTime(std::string_view column) const {
  int index = ColumnIndex(column);
  // A NULL column gives nullopt without parsing; anything else is handed to ParseDateTime as text.
  if (IsNull(index)) return std::nullopt;
  return ParseDateTime(Text(index));
}

// ------------------------------------------------------------------- Database

Database::Database(const std::string& path) : path_(path) {
  // The file must exist with mode 0600 before SQLite opens it, so that SQLite does not create it
  // with default permissions.
  CreatePrivateFile(path);
  // FULLMUTEX serializes use of the connection across threads; OPEN_URI is what lets "file:" names
  // through.
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_URI;
  int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
  // sqlite3_open_v2 can hand back a handle even on failure; it is closed here because the
  // destructor does not run when a constructor throws.
  if (rc != SQLITE_OK) {
    std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    sqlite3_close_v2(db_);
    db_ = nullptr;
    throw DatabaseError(message + " [" + path + "]");
  }
  try {
    sqlite3_extended_result_codes(db_, 1);
    // Waits up to 10 000 ms for a lock held by another connection before a statement fails with
    // SQLITE_BUSY.
    sqlite3_busy_timeout(db_, 10000);
    // journal_mode answers with a row; read it so that a refusal shows.
    Statement mode = Prepare("PRAGMA journal_mode=WAL");
    mode.Step();
    mode.Reset();
    Execute("PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=OFF;");
    rc = sqlite3_create_function_v2(db_, "Now", 0, SQLITE_UTF8, nullptr, SqlNow, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) Fail(db_, rc, "Now()");
  } catch (...) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
    throw;
  }
}

Database::~Database() {
  if (db_) sqlite3_close_v2(db_);
}

Statement Database::Prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  // The explicit length lets the string_view be unterminated.
  int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, &tail);
  if (rc != SQLITE_OK) {
    std::string head = SqlHead(std::string(sql).c_str());
    Fail(db_, rc, head);
  }
  // The statement is wrapped before the checks below, so a throw from them still finalizes it.
  Statement statement(db_, stmt);
  // SQL holding only blanks or comments prepares to a null statement.
  if (!stmt) throw DatabaseError("empty statement");
  // A second statement after the first would be silently dropped: refuse it.
  std::string_view rest = tail ? sql.substr(static_cast<std::size_t>(tail - sql.data())) : std::string_view{};
  if (rest.find_first_not_of(" \t\r\n;") != std::string_view::npos)
    throw DatabaseError("more than one statement [" + SqlHead(std::string(sql).c_str()) + "]");
  return statement;
}

void Database::Execute(std::string_view sql) {
  // sqlite3_exec needs NUL-terminated text and runs every statement in it; its error string must
  // be released with sqlite3_free.
  std::string text(sql);
  char* error = nullptr;
  int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &error);
  if (rc != SQLITE_OK) {
    std::string message = error ? error : sqlite3_errstr(rc);
    sqlite3_free(error);
    throw DatabaseError(message + " [" + SqlHead(text.c_str()) + "]");
  }
}

std::int64_t Database::LastInsertRowId() const { return sqlite3_last_insert_rowid(db_); }

// Autocommit is off only while an explicit transaction is open.
bool Database::InTransaction() const { return sqlite3_get_autocommit(db_) == 0; }

int Database::Changes() const { return sqlite3_changes(db_); }

void Database::CheckWritable() {
  Transaction tx(*this); // rolled back when it goes
  Statement read = Prepare("PRAGMA user_version");
  const std::int64_t version = read.Step() ? read.Int(0) : 0;
  read.Reset();
  // Writing the value it holds needs the write a read-only file refuses.
  Execute("PRAGMA user_version = " + std::to_string(version));
}

void Database::BackupTo(const std::string& destPath) {
  if (destPath.empty()) throw DatabaseError("no backup file given");
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    // Checked both by text and by inode, so another spelling of the store's path is also caught.
    if (destPath == path_ + suffix || SameFile(destPath, path_ + suffix))
      throw DatabaseError("a backup cannot replace the store itself [" + destPath + "]");
  }

  // Copy into a private temporary file beside the target and rename it into
  // place: an existing backup survives a failed copy, and nobody sees half a file.
  std::string temp = destPath + ".XXXXXX";
  // mkstemp replaces the X's to make a unique name and creates that file with mode 0600; it is
  // closed at once because SQLite reopens it by name.
  int fd = ::mkstemp(temp.data());
  if (fd < 0) throw DatabaseError("cannot create the backup file [" + destPath + "]");
  ::close(fd);
  // Removes the temporary file and any side files SQLite made beside it.
  auto removeTemp = [&temp] {
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
      ::unlink((temp + suffix).c_str());
  };

  sqlite3* dest = nullptr;
  try {
    // No CREATE flag is needed, since mkstemp already made the file.
    int rc = sqlite3_open_v2(temp.c_str(), &dest, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) Fail(dest, rc, "backup " + destPath);
    sqlite3_backup* backup = sqlite3_backup_init(dest, "main", db_, "main");
    if (!backup) Fail(dest, sqlite3_errcode(dest), "backup " + destPath);
    // Copies all pages in one step; BUSY or LOCKED is retried 200 times at 50 ms, about 10
    // seconds, and any other code ends the loop.
    for (int attempts = 0;; ++attempts) {
      rc = sqlite3_backup_step(backup, -1);
      if (rc == SQLITE_DONE) break;
      if ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && attempts < 200) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        continue;
      }
      break;
    }
    // Finish always runs so the backup object is freed; the step's failure is reported before the
    // finish code.
    int finish = sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) Fail(nullptr, rc, "backup " + destPath);
    if (finish != SQLITE_OK) Fail(dest, finish, "backup " + destPath);
    // The copy carries the store's WAL flag; make it one self-contained file.
    char* error = nullptr;
    rc = sqlite3_exec(dest, "PRAGMA journal_mode=DELETE", nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
      std::string message = error ? error : sqlite3_errstr(rc);
      sqlite3_free(error);
      throw DatabaseError(message + " [backup " + destPath + "]");
    }
    // dest is cleared before checking rc so the catch block does not close it a second time.
    rc = sqlite3_close(dest);
    dest = nullptr;
    if (rc != SQLITE_OK) Fail(nullptr, rc, "backup " + destPath);
    // The temporary file sits beside the target, so the rename replaces it in one step on the same
    // file system.
    if (::rename(temp.c_str(), destPath.c_str()) != 0)
      throw DatabaseError("cannot replace the backup file [" + destPath + "]");
  } catch (...) {
    if (dest) sqlite3_close_v2(dest);
    removeTemp();
    throw;
  }
}

// ---------------------------------------------------------------- Transaction

Database::Transaction::Transaction(Database& db) : db_(db) {
  // IMMEDIATE takes the write lock at the start (waiting up to the busy
  // time-out), so the transaction never fails half-way on a lock upgrade.
  db_.Execute("BEGIN IMMEDIATE");
}

Database::Transaction::~Transaction() {
  // A destructor must not throw, so the rollback's result is ignored; if SQLite has already ended
  // the transaction, the ROLLBACK simply fails.
  if (!done_) sqlite3_exec(db_.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Database::Transaction::Commit() {
  // If COMMIT throws, done_ stays false and the destructor rolls back.
  db_.Execute("COMMIT");
  done_ = true;
}

// -------------------------------------------------------------------- helpers

namespace {
// Example: "50%_a" becomes "50\%\_a"; the two extra reserved bytes are for the '%' signs the
// callers add.
std::string EscapeLike(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  for (char c : text) {
    if (c == '%' || c == '_' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}
} // namespace

// Example: "a_b" gives "%a\_b%", which matches an underscore only where one really appears.
std::string LikeContains(std::string_view text) { return "%" + EscapeLike(text) + "%"; }
std::string LikePrefix(std::string_view text) { return EscapeLike(text) + "%"; }

std::string StoreNow() { return FormatDateTime(Now()); }

} // namespace smevo
