/*
 * Wraps the ODBC driver manager's wide-character API behind OdbcConnection and OdbcStatement,
 * converting between UTF-8 std::string and 16-bit SQLWCHAR text at every call. Each connection
 * owns its own environment and connection handles. Each statement allocates a handle from a
 * connection's handle and keeps the storage of bound parameters alive until Close or destruction.
 * A statement runs as Prepare, the Bind calls and Execute, or as ExecuteDirect alone, and its rows
 * are read with Fetch and GetText. Failures become OdbcError carrying the driver's diagnostics and
 * first SQLSTATE, which IsTransientOdbcError classifies.
 */
#include "odbc/odbc.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <optional>

namespace smevo {
namespace {

using WString = std::basic_string<SQLWCHAR>;

// UTF-8 to UTF-16 (SQLWCHAR is 16 bits with unixODBC). Invalid bytes
// become U+FFFD: the text only ever came from our own UTF-8 strings.
WString Widen(std::string_view s) {
  WString out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    char32_t cp = 0xFFFD;
    std::size_t len = 1;
    // Lead bytes pick the sequence length; continuation bytes are masked, not checked. Example: C3
    // A9 gives (0x03<<6)|0x29 = 0xE9. A sequence cut off by the end of the string falls through to
    // U+FFFD and consumes one byte.
    if (c < 0x80) {
      cp = c;
    } else if ((c >> 5) == 0x6 && i + 1 < s.size()) {
      cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
      len = 2;
    } else if ((c >> 4) == 0xE && i + 2 < s.size()) {
      cp = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 6) |
           (static_cast<unsigned char>(s[i + 2]) & 0x3Fu);
      len = 3;
    } else if ((c >> 3) == 0x1E && i + 3 < s.size()) {
      cp = ((c & 0x07u) << 18) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 12) |
           ((static_cast<unsigned char>(s[i + 2]) & 0x3Fu) << 6) |
           (static_cast<unsigned char>(s[i + 3]) & 0x3Fu);
      len = 4;
    }
    i += len;
    // Code points above the BMP become a surrogate pair. Example: U+1F600 minus 0x10000 is 0xF600,
    // which gives 0xD800+0x3D = D83D and 0xDC00+0x200 = DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<SQLWCHAR>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<SQLWCHAR>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<SQLWCHAR>(cp));
    }
  }
  return out;
}

// Picks 1 to 4 bytes by range; Narrow only passes values up to 0x10FFFF.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// n counts UTF-16 units, not bytes, and no terminator is needed.
std::string Narrow(const SQLWCHAR* s, std::size_t n) {
  std::string out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    char32_t cp = s[i];
    // A high surrogate joins a following low one: D83D DE00 gives 0x10000 + (0x3D<<10) + 0x200 =
    // 0x1F600. A lone surrogate of either kind becomes U+FFFD.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp < 0xE000) {
      cp = 0xFFFD;
    }
    AppendUtf8(out, cp);
  }
  return out;
}

std::string Narrow(const WString& s) { return Narrow(s.data(), s.size()); }

// SQL_SUCCESS_WITH_INFO counts as success; its info records are read only where a caller asks for
// Diagnostics.
bool Ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// The diagnostics of a handle, one record a line.
std::string Diagnostics(SQLSMALLINT type, SQLHANDLE handle, std::string* firstState) {
  std::string text;
  if (!handle) return text;
  // Reads at most 16 records and stops at the first call that does not succeed, which includes
  // SQL_NO_DATA after the last record.
  for (SQLSMALLINT record = 1; record <= 16; ++record) {
    SQLWCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLWCHAR message[1024];
    SQLSMALLINT length = 0;
    SQLRETURN rc = SQLGetDiagRecW(type, handle, record, state, &native, message,
                                  static_cast<SQLSMALLINT>(std::size(message)), &length);
    if (!Ok(rc)) break;
    // A SQLSTATE is always five characters; the sixth element of state holds the terminator.
    std::string s = Narrow(state, 5);
    if (record == 1 && firstState) *firstState = s;
    // length counts characters and reports the full message size even when the message was cut to
    // fit, so it is clamped to 0..1023.
    std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max<SQLSMALLINT>(length, 0)),
                                          std::size(message) - 1);
    if (!text.empty()) text += '\n';
    text += "[" + s + "] " + Narrow(message, n);
  }
  return text;
}

// The driver's diagnostics are preferred as the message; the action name is used only when there
// are none. The first SQLSTATE travels with the error for IsTransientOdbcError.
[[noreturn]] void Throw(SQLSMALLINT type, SQLHANDLE handle, const std::string& what) {
  std::string state;
  std::string diag = Diagnostics(type, handle, &state);
  throw OdbcError(diag.empty() ? what + "失败" : diag, state);
}

void Check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, const char* what) {
  if (!Ok(rc)) Throw(type, handle, what);
}

// An environment handle set to ODBC 3.
struct Env {
  SQLHENV env = SQL_NULL_HENV;
  Env() {
    if (!Ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
      throw OdbcError("无法初始化ODBC驱动管理器");
    // The ODBC version must be set on the environment before a connection handle can be allocated
    // from it.
    SQLRETURN rc = SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!Ok(rc)) {
      std::string state;
      std::string diag = Diagnostics(SQL_HANDLE_ENV, env, &state);
      // Freed here because the constructor is about to throw, so the destructor will not run.
      SQLFreeHandle(SQL_HANDLE_ENV, env);
      throw OdbcError(diag.empty() ? "无法设置ODBC版本" : diag, state);
    }
  }
  ~Env() {
    if (env) SQLFreeHandle(SQL_HANDLE_ENV, env);
  }
  Env(const Env&) = delete;
  Env& operator=(const Env&) = delete;
};

// SQLGetInfoW reports the length in bytes, hence the division by the unit size. An info type the
// driver does not answer gives "" rather than an exception.
std::string InfoText(SQLHDBC dbc, SQLUSMALLINT info) {
  SQLWCHAR buffer[256] = {};
  SQLSMALLINT length = 0;
  if (!Ok(SQLGetInfoW(dbc, info, buffer, sizeof buffer, &length))) return {};
  std::size_t n = std::min<std::size_t>(
      static_cast<std::size_t>(std::max<SQLSMALLINT>(length, 0)) / sizeof(SQLWCHAR), std::size(buffer) - 1);
  return Narrow(buffer, n);
}

// Folds ASCII letters only; any other byte must match exactly.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

} // namespace

// ---------------------------------------------------------------- drivers

std::vector<OdbcDriver> ListOdbcDrivers() {
  // Walks the driver list with SQL_FETCH_FIRST and then SQL_FETCH_NEXT until SQL_NO_DATA. Names
  // longer than 255 units are cut off.
  Env env;
  std::vector<OdbcDriver> drivers;
  SQLUSMALLINT direction = SQL_FETCH_FIRST;
  for (;;) {
    SQLWCHAR name[256];
    SQLWCHAR attributes[2048];
    SQLSMALLINT nameLength = 0, attributesLength = 0;
    SQLRETURN rc =
        SQLDriversW(env.env, direction, name, static_cast<SQLSMALLINT>(std::size(name)), &nameLength,
                    attributes, static_cast<SQLSMALLINT>(std::size(attributes)), &attributesLength);
    if (rc == SQL_NO_DATA) break;
    Check(rc, SQL_HANDLE_ENV, env.env, "列出ODBC驱动程序");
    direction = SQL_FETCH_NEXT;
    OdbcDriver driver;
    driver.name =
        Narrow(name, std::min<std::size_t>(static_cast<std::size_t>(std::max<SQLSMALLINT>(nameLength, 0)),
                                           std::size(name) - 1));
    // The attributes are "key=value\0key=value\0\0".
    std::size_t n = std::min<std::size_t>(
        static_cast<std::size_t>(std::max<SQLSMALLINT>(attributesLength, 0)), std::size(attributes) - 1);
    // Splits at each NUL and stops at an empty entry. Example: "A=1\0B=2\0\0" gives "A=1\nB=2".
    for (std::size_t i = 0; i < n;) {
      std::size_t end = i;
      while (end < n && attributes[end] != 0)
        ++end;
      if (end == i) break; // the closing double NUL
      if (!driver.attributes.empty()) driver.attributes += '\n';
      driver.attributes += Narrow(attributes + i, end - i);
      i = end + 1;
    }
    drivers.push_back(std::move(driver));
  }
  return drivers;
}

// Never throws: a failure's message goes to result.message with ok false. On success the message
// is the DBMS name and version joined by a space, and either part may be empty. The connection
// closes when the try block ends.
OdbcTestResult TestOdbcConnection(const std::string& connectionString) noexcept {
  OdbcTestResult result;
  try {
    OdbcConnection connection(connectionString);
    result.ok = true;
    result.message = connection.DbmsName();
    std::string version = connection.DbmsVersion();
    if (!version.empty()) result.message += (result.message.empty() ? "" : " ") + version;
  } catch (const std::exception& e) {
    result.ok = false;
    result.message = e.what();
  }
  return result;
}

// ---------------------------------------------------------------- connection

struct OdbcConnection::Handles {
  Env env;
  SQLHDBC dbc = SQL_NULL_HDBC;
  bool connected = false;
  // The body disconnects and frees dbc before the member env is destroyed, so the child handle
  // always goes before its environment.
  ~Handles() {
    if (connected) SQLDisconnect(dbc);
    if (dbc) SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  }
};

OdbcConnection::OdbcConnection(const std::string& connectionString) : h_(std::make_unique<Handles>()) {
  if (!Ok(SQLAllocHandle(SQL_HANDLE_DBC, h_->env.env, &h_->dbc))) Throw(SQL_HANDLE_ENV, h_->env.env, "连接");
  // 15-second login timeout; the result is not checked, so a driver that ignores the attribute
  // keeps its own timeout.
  SQLSetConnectAttrW(h_->dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(15), 0);
  WString in = Widen(connectionString);
  SQLWCHAR out[1024];
  SQLSMALLINT outLength = 0;
  // No window and SQL_DRIVER_NOPROMPT: an incomplete connection string fails instead of opening a
  // dialog. The completed string written to out is not kept.
  SQLRETURN rc = SQLDriverConnectW(h_->dbc, nullptr, in.data(), static_cast<SQLSMALLINT>(in.size()), out,
                                   static_cast<SQLSMALLINT>(std::size(out)), &outLength, SQL_DRIVER_NOPROMPT);
  if (!Ok(rc)) Throw(SQL_HANDLE_DBC, h_->dbc, "连接数据库");
  // Set only after success, so ~Handles disconnects only a live connection. If the constructor
  // throws, h_ is still destroyed and frees dbc.
  h_->connected = true;
}

OdbcConnection::~OdbcConnection() = default;

void* OdbcConnection::Handle() const { return h_->dbc; }
std::string OdbcConnection::DbmsName() const { return InfoText(h_->dbc, SQL_DBMS_NAME); }
std::string OdbcConnection::DbmsVersion() const { return InfoText(h_->dbc, SQL_DBMS_VER); }
std::string OdbcConnection::DriverName() const { return InfoText(h_->dbc, SQL_DRIVER_NAME); }
std::string OdbcConnection::IdentifierQuote() const {
  std::string quote = InfoText(h_->dbc, SQL_IDENTIFIER_QUOTE_CHAR);
  return quote == " " ? std::string() : quote;
}

// One-off statement freed on return; the count is -1 when the driver cannot tell.
std::int64_t OdbcConnection::Execute(const std::string& sql) {
  OdbcStatement statement(*this);
  statement.ExecuteDirect(sql);
  return statement.RowCount();
}

// ---------------------------------------------------------------- statement

struct OdbcStatement::Handles {
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  // Bound values must stay in place until the statement runs: a deque
  // never moves what it already holds.
  std::deque<WString> texts;
  std::deque<SQLBIGINT> ints;
  std::deque<SQLLEN> indicators;
  int columns = -1; // -1: not read yet
  // Declared after the handle: it goes first, so no cancel reaches a freed handle.
  std::optional<std::stop_callback<std::function<void()>>> cancel;
  ~Handles() {
    // std::stop_callback's destructor waits for a callback already running on another thread, so
    // no SQLCancel can start or still be running once the handle is freed.
    cancel.reset();
    if (stmt) SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  }
};

OdbcStatement::OdbcStatement(OdbcConnection& connection, OdbcCursor cursor)
    : h_(std::make_unique<Handles>()) {
  SQLHDBC dbc = connection.Handle();
  if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &h_->stmt))) Throw(SQL_HANDLE_DBC, dbc, "创建语句");
  // OdbcCursor values other than Deletable keep the driver's default cursor and concurrency.
  if (cursor == OdbcCursor::Deletable) {
    // A static cursor is a snapshot of the rows when it was opened; drivers
    // that offer no static cursor that can be changed get a keyset one.
    SQLRETURN rc =
        SQLSetStmtAttrW(h_->stmt, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_STATIC), 0);
    if (!Ok(rc))
      SQLSetStmtAttrW(h_->stmt, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_KEYSET_DRIVEN),
                      0);
    // Asks for locking concurrency. If reading it back still shows read-only, row versioning is
    // tried next, so that SQLSetPos deletes can work. The setters' results are not checked;
    // whatever the driver accepts stays.
    SQLSetStmtAttrW(h_->stmt, SQL_ATTR_CONCURRENCY, reinterpret_cast<SQLPOINTER>(SQL_CONCUR_LOCK), 0);
    SQLULEN concurrency = SQL_CONCUR_READ_ONLY;
    // Starts as read-only, so a failed read also leads to the row-versioning attempt.
    SQLGetStmtAttrW(h_->stmt, SQL_ATTR_CONCURRENCY, &concurrency, 0, nullptr);
    if (concurrency == SQL_CONCUR_READ_ONLY)
      SQLSetStmtAttrW(h_->stmt, SQL_ATTR_CONCURRENCY, reinterpret_cast<SQLPOINTER>(SQL_CONCUR_ROWVER), 0);
  }
}

OdbcStatement::~OdbcStatement() = default;

void* OdbcStatement::Handle() const { return h_->stmt; }

// Close drops earlier bindings and any open result, so the Bind calls must come after Prepare.
void OdbcStatement::Prepare(const std::string& sql) {
  Close();
  WString text = Widen(sql);
  Check(SQLPrepareW(h_->stmt, text.data(), static_cast<SQLINTEGER>(text.size())), SQL_HANDLE_STMT, h_->stmt,
        "准备语句");
}

OdbcStatement& OdbcStatement::BindText(int position, std::string_view value) {
  // Example "abc": 3 units plus a NUL, so the indicator is 6 bytes, the buffer length 8 and the
  // column size 3. An empty string is declared one character wide.
  WString& text = h_->texts.emplace_back(Widen(value));
  text.push_back(0);
  SQLLEN& indicator = h_->indicators.emplace_back(static_cast<SQLLEN>((text.size() - 1) * sizeof(SQLWCHAR)));
  SQLULEN columnSize = std::max<SQLULEN>(1, text.size() - 1);
  Check(SQLBindParameter(h_->stmt, static_cast<SQLUSMALLINT>(position), SQL_PARAM_INPUT, SQL_C_WCHAR,
                         SQL_WVARCHAR, columnSize, 0, text.data(),
                         static_cast<SQLLEN>(text.size() * sizeof(SQLWCHAR)), &indicator),
        SQL_HANDLE_STMT, h_->stmt, "绑定参数");
  return *this;
}

OdbcStatement& OdbcStatement::BindInt(int position, std::int64_t value) {
  // Each bind appends new storage, so rebinding a position keeps the old value alive until Close.
  SQLBIGINT& v = h_->ints.emplace_back(value);
  SQLLEN& indicator = h_->indicators.emplace_back(0);
  Check(SQLBindParameter(h_->stmt, static_cast<SQLUSMALLINT>(position), SQL_PARAM_INPUT, SQL_C_SBIGINT,
                         SQL_BIGINT, 0, 0, &v, 0, &indicator),
        SQL_HANDLE_STMT, h_->stmt, "绑定参数");
  return *this;
}

OdbcStatement& OdbcStatement::BindNull(int position) {
  // No buffer: SQL_NULL_DATA in the indicator sends NULL, typed as a one-character wide string.
  SQLLEN& indicator = h_->indicators.emplace_back(SQL_NULL_DATA);
  Check(SQLBindParameter(h_->stmt, static_cast<SQLUSMALLINT>(position), SQL_PARAM_INPUT, SQL_C_WCHAR,
                         SQL_WVARCHAR, 1, 0, nullptr, 0, &indicator),
        SQL_HANDLE_STMT, h_->stmt, "绑定参数");
  return *this;
}

void OdbcStatement::Execute() {
  // The new result may have different columns, so the cached count is dropped.
  h_->columns = -1;
  SQLRETURN rc = SQLExecute(h_->stmt);
  if (rc == SQL_NO_DATA) return; // a searched UPDATE/DELETE that matched nothing
  Check(rc, SQL_HANDLE_STMT, h_->stmt, "执行语句");
}

void OdbcStatement::ExecuteDirect(const std::string& sql) {
  // Close also unbinds parameters, so ExecuteDirect is only for SQL without placeholders.
  Close();
  WString text = Widen(sql);
  SQLRETURN rc = SQLExecDirectW(h_->stmt, text.data(), static_cast<SQLINTEGER>(text.size()));
  // SQL_NO_DATA is not an error here either: an UPDATE or DELETE that matched no rows.
  if (rc == SQL_NO_DATA) return;
  Check(rc, SQL_HANDLE_STMT, h_->stmt, "执行语句");
}

std::int64_t OdbcStatement::RowCount() const {
  SQLLEN count = -1;
  // -1 when the call fails; a driver may also report -1 itself.
  if (!Ok(SQLRowCount(h_->stmt, &count))) return -1;
  return count;
}

int OdbcStatement::ColumnCount() const {
  // Cached until Execute or Close resets it to -1; ExecuteDirect resets it through Close.
  if (h_->columns < 0) {
    SQLSMALLINT n = 0;
    Check(SQLNumResultCols(h_->stmt, &n), SQL_HANDLE_STMT, h_->stmt, "读取结果列");
    h_->columns = n;
  }
  return h_->columns;
}

std::string OdbcStatement::ColumnName(int column) const {
  SQLWCHAR name[256] = {};
  SQLSMALLINT length = 0;
  // SQL_DESC_LABEL gives the column's alias when the query set one. The length is in bytes, and
  // names over 255 units are cut off.
  Check(SQLColAttributeW(h_->stmt, static_cast<SQLUSMALLINT>(column), SQL_DESC_LABEL, name, sizeof name,
                         &length, nullptr),
        SQL_HANDLE_STMT, h_->stmt, "读取列名");
  std::size_t n = std::min<std::size_t>(
      static_cast<std::size_t>(std::max<SQLSMALLINT>(length, 0)) / sizeof(SQLWCHAR), std::size(name) - 1);
  return Narrow(name, n);
}

// Columns are 1-based, and the first case-insensitive match wins. Each search asks the driver for
// every column name again.
std::optional<int> OdbcStatement::FindColumn(std::string_view name) const {
  int n = ColumnCount();
  for (int i = 1; i <= n; ++i)
    if (EqualsIgnoringCase(ColumnName(i), name)) return i;
  return std::nullopt;
}

bool OdbcStatement::Fetch() {
  // SQL_FETCH_NEXT works with both the default forward-only cursor and the scrollable ones set up
  // for Deletable.
  SQLRETURN rc = SQLFetchScroll(h_->stmt, SQL_FETCH_NEXT, 0);
  if (rc == SQL_NO_DATA) return false;
  Check(rc, SQL_HANDLE_STMT, h_->stmt, "读取数据");
  return true;
}

// Long values come in pieces: SQL_SUCCESS_WITH_INFO means the value was cut and more follows.
// Example: a 1200-unit value arrives as 511, 511 and 178 units, and the last call returns
// SQL_SUCCESS. An empty value gives "", and NULL gives nullopt.
std::optional<std::string> OdbcStatement::GetText(int column) {
  WString value;
  SQLWCHAR buffer[512];
  for (;;) {
    SQLLEN indicator = 0;
    SQLRETURN rc = SQLGetData(h_->stmt, static_cast<SQLUSMALLINT>(column), SQL_C_WCHAR, buffer, sizeof buffer,
                              &indicator);
    if (rc == SQL_NO_DATA) break; // every piece has been read
    Check(rc, SQL_HANDLE_STMT, h_->stmt, "读取数据");
    if (indicator == SQL_NULL_DATA) return std::nullopt;
    const std::size_t capacity = std::size(buffer) - 1; // the rest of a buffer is its terminator
    // The indicator is the number of bytes still left. SQL_NO_TOTAL, or more than fits, means the
    // buffer was filled to capacity.
    std::size_t n = (indicator == SQL_NO_TOTAL ||
                     indicator / static_cast<SQLLEN>(sizeof(SQLWCHAR)) > static_cast<SQLLEN>(capacity))
                        ? capacity
                        : static_cast<std::size_t>(indicator) / sizeof(SQLWCHAR);
    value.append(buffer, n);
    if (rc == SQL_SUCCESS) break; // no truncation: that was the last piece
  }
  return Narrow(value);
}

bool OdbcStatement::DeleteCurrentRow() {
  // How each driver tells that nothing was deleted (measured): psqlODBC
  // answers SQL_SUCCESS_WITH_INFO with SQLSTATE 01001 ("the content was
  // changed before deletes": the row was deleted or updated since the
  // cursor read it); the SQLite driver answers SQL_SUCCESS and leaves the
  // row status alone, which it sets to SQL_ROW_DELETED when it did delete.
  constexpr SQLUSMALLINT kUntouched = 0xFFFF;
  SQLUSMALLINT status = kUntouched;
  // status is a local, so the pointer is cleared again before returning; otherwise a later call
  // could write to a dead stack slot.
  SQLSetStmtAttrW(h_->stmt, SQL_ATTR_ROW_STATUS_PTR, &status, 0);
  // Row 1 of the rowset is the row the last Fetch read.
  SQLRETURN rc = SQLSetPos(h_->stmt, 1, SQL_DELETE, SQL_LOCK_NO_CHANGE);
  std::string state;
  std::string diag;
  // Read right away: the next call on the handle clears the diagnostics.
  if (rc != SQL_SUCCESS) diag = Diagnostics(SQL_HANDLE_STMT, h_->stmt, &state);
  SQLSetStmtAttrW(h_->stmt, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
  // Checked before the error branch: a row that has already vanished gives false, not an
  // exception.
  if (state == "01001") return false;
  if (!Ok(rc)) throw OdbcError(diag.empty() ? "删除当前记录失败" : diag, state);
  if (status == SQL_ROW_DELETED || status == SQL_ROW_SUCCESS) return true;
  if (status != kUntouched) return false; // SQL_ROW_ERROR, SQL_ROW_NOROW
  // The driver left the status alone, so the row count decides. A count the driver cannot give,
  // including -1, counts as deleted.
  SQLLEN count = -1;
  if (!Ok(SQLRowCount(h_->stmt, &count))) return true;
  return count != 0;
}

void OdbcStatement::Guard(std::stop_token stop, int timeoutSeconds) {
  h_->cancel.reset();
  // Negative timeouts become 0, which ODBC takes as no timeout.
  SQLSetStmtAttrW(h_->stmt, SQL_ATTR_QUERY_TIMEOUT,
                  reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(std::max(0, timeoutSeconds))), 0);
  SQLHSTMT stmt = h_->stmt;
  // Replaces any earlier guard. If stop is already requested, std::stop_callback runs SQLCancel at
  // once in its constructor; otherwise it runs on the thread that requests the stop. The lambda
  // copies the raw handle, which stays valid because ~Handles drops the guard first.
  h_->cancel.emplace(std::move(stop), std::function<void()>([stmt] { SQLCancel(stmt); }));
}

void OdbcStatement::Close() {
  // The cursor is closed and parameters unbound before their storage is dropped, so no binding
  // points at freed memory. The cancel guard is kept.
  SQLFreeStmt(h_->stmt, SQL_CLOSE);
  SQLFreeStmt(h_->stmt, SQL_RESET_PARAMS);
  h_->texts.clear();
  h_->ints.clear();
  h_->indicators.clear();
  h_->columns = -1;
}

// ---------------------------------------------------------------- failures

bool IsTransientOdbcError(const OdbcError& error) {
  const std::string& state = error.SqlState();
  // Classes 08 (connection), 40 (transaction rollback) and 57, the HYT timeouts, HY008 (cancelled)
  // and the ODBC 2 states S1T00 and S1008. Otherwise the message text is searched,
  // case-sensitively.
  if (state.rfind("08", 0) == 0 || state.rfind("57", 0) == 0 || state.rfind("40", 0) == 0 ||
      state.rfind("HYT", 0) == 0 || state == "HY008" || state == "S1T00" || state == "S1008")
    return true;
  const std::string text = error.what();
  for (const char* word :
       {"database is locked", "database is busy", "could not connect", "Connection refused",
        "server closed the connection", "no connection to the server", "terminating connection",
        "the database system is", "could not send data"})
    if (text.find(word) != std::string::npos) return true;
  return false;
}

// ---------------------------------------------------------------- identifiers

std::string QuoteOdbcIdentifier(std::string_view name, std::string_view quote) {
  // Only the ends of the whole name are trimmed, not the text around dots. Each dot-separated part
  // is quoted on its own, and an empty part, such as one from "a..b" or a trailing dot, throws.
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!name.empty() && blank(name.front()))
    name.remove_prefix(1);
  while (!name.empty() && blank(name.back()))
    name.remove_suffix(1);
  if (name.empty()) throw OdbcError("接收短信的数据表名为空");
  std::string out;
  std::size_t start = 0;
  for (;;) {
    std::size_t dot = name.find('.', start);
    std::string_view part =
        name.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (part.empty()) throw OdbcError("接收短信的数据表名不正确：" + std::string(name));
    for (char c : part) {
      unsigned char u = static_cast<unsigned char>(c);
      // Control characters are refused even when the name will be quoted.
      if (u < 0x20 || u == 0x7F) throw OdbcError("接收短信的数据表名含有控制字符");
      bool word =
          (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || u >= 0x80;
      // Without a quote character only ASCII letters, digits, underscore and bytes from 0x80 up
      // are allowed.
      if (quote.empty() && !word) throw OdbcError("接收短信的数据表名不正确：" + std::string(name));
    }
    if (!quote.empty()) {
      out += quote;
      std::size_t from = 0;
      for (;;) {
        // Each quote inside a part is doubled. Example with the quote `"`: the part `"in"` becomes
        // `"""in"""`, so `sms."in"` gives `"sms"."""in"""`.
        std::size_t q = part.find(quote, from);
        out += part.substr(from, q == std::string_view::npos ? std::string_view::npos : q - from);
        if (q == std::string_view::npos) break;
        out += quote;
        out += quote;
        from = q + quote.size();
      }
      out += quote;
    } else {
      out += part;
    }
    if (dot == std::string_view::npos) break;
    out += '.';
    start = dot + 1;
  }
  return out;
}

} // namespace smevo
