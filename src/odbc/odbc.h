// The customer's own database, reached through unixODBC: RAII owners of the
// environment, connection and statement handles, the installed drivers, and
// every failure turned into an OdbcError that carries the driver's message.
//
// Text crosses the interface as UTF-8; on the ODBC side it travels as wide
// characters (SQL_C_WCHAR), so Chinese texts survive both ANSI and Unicode
// drivers. Every handle is used by one thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "app/error.h"

namespace smevo {

// A failed ODBC call. The message is the driver's diagnostics, one record a
// line as "[SQLSTATE] text"; SqlState() is the first record's state ("" when
// the driver gave none).
class OdbcError : public Error {
public:
  explicit OdbcError(const std::string& message, std::string sqlState = {})
      : Error("OdbcError", message), sqlState_(std::move(sqlState)) {}
  const std::string& SqlState() const noexcept { return sqlState_; }

private:
  std::string sqlState_;
};

// A driver registered with unixODBC (odbcinst.ini).
struct OdbcDriver {
  std::string name;       // what "Driver=" names, e.g. "SQLite3", "PostgreSQL Unicode"
  std::string attributes; // its attributes as "key=value" lines ("Description=...", "Driver=...")
  bool operator==(const OdbcDriver&) const = default;
};

// Every installed driver, in the order the driver manager lists them. An
// empty list when none is registered; throws OdbcError when the driver
// manager itself cannot be reached.
std::vector<OdbcDriver> ListOdbcDrivers();

// The result of a trial connection (the settings page's "测试连接").
struct OdbcTestResult {
  bool ok = false;
  // On success the database product and version, e.g. "SQLite 3.40.1";
  // otherwise the driver's diagnostics.
  std::string message;
};
// Connects with the connection string, asks who answered and disconnects.
// Never throws.
OdbcTestResult TestOdbcConnection(const std::string& connectionString) noexcept;

class OdbcStatement;

// One connection (with its own environment). Autocommit stays on: every
// statement is in force once it has run, as the bridge expects.
class OdbcConnection {
public:
  // Connects without prompting (SQLDriverConnect). Throws OdbcError.
  explicit OdbcConnection(const std::string& connectionString);
  ~OdbcConnection();
  OdbcConnection(const OdbcConnection&) = delete;
  OdbcConnection& operator=(const OdbcConnection&) = delete;

  // "SQLite 3.40.1", "PostgreSQL 15.5" ...
  std::string DbmsName() const;
  std::string DbmsVersion() const;
  // The driver's file name (SQL_DRIVER_NAME), e.g. "sqlite3odbc.so", "psqlodbcw.so".
  std::string DriverName() const;
  // The character that quotes identifiers in this database (usually '"';
  // "" when the driver says identifiers cannot be quoted).
  std::string IdentifierQuote() const;

  // Runs a statement that yields no rows; returns the rows it changed (-1
  // when the driver cannot tell).
  std::int64_t Execute(const std::string& sql);

  void* Handle() const; // SQLHDBC

private:
  struct Handles;
  std::unique_ptr<Handles> h_;
};

// How a statement's result is read.
enum class OdbcCursor {
  ForwardOnly, // read once, row by row (the default of every driver)
  // A cursor on a snapshot of the rows the statement held when it was
  // opened, able to delete its current row (DeleteCurrentRow): static
  // where the driver offers it, keyset otherwise, with locking concurrency.
  Deletable,
};

// One statement on a connection. Parameters are '?' markers bound by
// position (1-based) as text or integers; the bound values are kept by the
// statement until the next Prepare or Close.
class OdbcStatement {
public:
  explicit OdbcStatement(OdbcConnection& connection, OdbcCursor cursor = OdbcCursor::ForwardOnly);
  ~OdbcStatement();
  OdbcStatement(const OdbcStatement&) = delete;
  OdbcStatement& operator=(const OdbcStatement&) = delete;

  void Prepare(const std::string& sql);
  OdbcStatement& BindText(int position, std::string_view value);
  OdbcStatement& BindInt(int position, std::int64_t value);
  OdbcStatement& BindNull(int position);
  // Runs the prepared statement with its bound values.
  void Execute();
  // Prepares and runs a statement without parameters.
  void ExecuteDirect(const std::string& sql);

  // Rows changed by the last statement, or the rows of a result where the
  // driver tells them (-1 when it cannot).
  std::int64_t RowCount() const;

  // ---- the result
  int ColumnCount() const;
  // The column's name as the driver reports it.
  std::string ColumnName(int column) const; // 1-based
  // The 1-based position of the column, the name compared without regard
  // to case; nullopt when the result has no such column.
  std::optional<int> FindColumn(std::string_view name) const;
  // Moves to the next row; false after the last one.
  bool Fetch();
  // The current row's value as text (nullopt for NULL). Each column may be
  // read once per row, in any order the driver allows (ascending is safe).
  std::optional<std::string> GetText(int column);
  // Deletes the current row from the database through the cursor (a
  // positioned delete). Needs an OdbcCursor::Deletable statement whose
  // result the driver can update. False when the driver deleted nothing:
  // the row had already gone (another reader took it, or the owner of the
  // table deleted it after the cursor was opened). Throws OdbcError.
  bool DeleteCurrentRow();

  // Guards what the statement runs from here on: each call on the database
  // gives up after `timeoutSeconds` (0: no limit, the driver's default), and
  // a stop request cancels a call under way (SQLCancel from the requesting
  // thread), which then fails with an OdbcError.
  void Guard(std::stop_token stop, int timeoutSeconds);

  // Closes the cursor and forgets bound values; the statement can be
  // prepared again.
  void Close();

  void* Handle() const; // SQLHSTMT

private:
  struct Handles;
  std::unique_ptr<Handles> h_;
};

// True for a failure that waiting can mend: the database is unreachable or
// went away (SQLSTATE class 08, 57), a time-out (HYT00, HYT01, HYT..), a
// cancelled call (HY008), a conflict (40...) or a busy or locked database.
// False for everything the operator has to change (a wrong statement, a
// missing table or driver).
bool IsTransientOdbcError(const OdbcError& error);

// An identifier typed by the operator (a table name), quoted so that it can
// only ever name a table: each part of a dotted name ("schema.table") in
// `quote` (the connection's IdentifierQuote()), an inner quote character
// doubled. Surrounding blanks are dropped. Throws OdbcError when the name is
// empty, has an empty part or holds a control character, or when `quote` is
// empty and the name is not a plain word of letters, digits and '_'.
std::string QuoteOdbcIdentifier(std::string_view name, std::string_view quote = "\"");

} // namespace smevo
