/*
 * ODBC helpers for the link file editor. Handle owns one ODBC handle and frees it with its type.
 * Environment is a Handle set to ODBC 3. Diagnostics joins a handle's diagnostic records for error
 * text. InstalledOdbcDrivers walks the driver manager's list, and TryOdbcConnection connects,
 * collects what the driver reports and disconnects. The file itself holds the string plus one
 * newline: ReadLinkFile strips trailing line ends, and WriteLinkFile refuses strings containing
 * them.
 */
#include "ui/settings/link_odbc.h"

#include <sql.h>
#include <sqlext.h>

#include <string>
#include <utility>

#include "app/error.h"
#include "app/file_replace.h"
#include "app/globals.h"

namespace smevo::ui {

namespace {

class OdbcError : public Error {
public:
  explicit OdbcError(const std::string& message) : Error("OdbcError", message) {}
};

// One ODBC handle, freed with its type.
class Handle {
public:
  Handle(SQLSMALLINT type, SQLHANDLE parent) : type_(type) {
    if (!SQL_SUCCEEDED(SQLAllocHandle(type, parent, &handle_))) {
      handle_ = SQL_NULL_HANDLE;
      throw OdbcError("不能分配ODBC句柄");
    }
  }
  ~Handle() {
    // Only a handle that was actually allocated is freed.
    if (handle_ != SQL_NULL_HANDLE) SQLFreeHandle(type_, handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  SQLHANDLE Get() const { return handle_; }
  SQLSMALLINT Type() const { return type_; }

private:
  SQLSMALLINT type_;
  SQLHANDLE handle_ = SQL_NULL_HANDLE;
};

// Every diagnostic record of the handle: "[SQLSTATE] message", one a line.
std::string Diagnostics(const Handle& handle) {
  std::string text;
  // Records are numbered from 1. The loop stops at the first index where SQLGetDiagRec fails,
  // which includes having no more records.
  for (SQLSMALLINT i = 1;; ++i) {
    // Five SQLSTATE characters plus the terminating NUL.
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLCHAR message[1024] = {};
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetDiagRec(handle.Type(), handle.Get(), i, state, &native, message,
                                     sizeof message, &length)))
      break;
    if (!text.empty()) text += '\n';
    text += '[';
    text += reinterpret_cast<const char*>(state);
    text += "] ";
    text += reinterpret_cast<const char*>(message);
  }
  return text;
}

// An ODBC 3 environment.
class Environment : public Handle {
public:
  Environment() : Handle(SQL_HANDLE_ENV, SQL_NULL_HANDLE) {
    // The ODBC version must be set on the environment before a connection handle is allocated from
    // it. TryOdbcConnection relies on this order.
    SQLSetEnvAttr(Get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  }
};

std::string InfoText(const Handle& dbc, SQLUSMALLINT what) {
  SQLCHAR buffer[256] = {};
  SQLSMALLINT length = 0;
  // A value the driver cannot report comes back as an empty string.
  if (!SQL_SUCCEEDED(SQLGetInfo(dbc.Get(), what, buffer, sizeof buffer, &length))) return {};
  return reinterpret_cast<const char*>(buffer);
}

} // namespace

std::string LinkFilePath() { return AppDir.Get() + "link.udl"; }

std::vector<std::string> InstalledOdbcDrivers() {
  Environment env;
  std::vector<std::string> names;
  // The first call must use SQL_FETCH_FIRST. Every later call continues with SQL_FETCH_NEXT.
  SQLUSMALLINT direction = SQL_FETCH_FIRST;
  for (;;) {
    SQLCHAR name[256] = {};
    SQLCHAR attributes[1024] = {};
    SQLSMALLINT nameLength = 0, attributesLength = 0;
    SQLRETURN rc = SQLDrivers(env.Get(), direction, name, sizeof name, &nameLength, attributes,
                              sizeof attributes, &attributesLength);
    // SQL_NO_DATA means the list is exhausted, so no drivers yields an empty vector rather than an
    // error.
    if (rc == SQL_NO_DATA) break;
    if (!SQL_SUCCEEDED(rc)) throw OdbcError(Diagnostics(env));
    names.emplace_back(reinterpret_cast<const char*>(name));
    direction = SQL_FETCH_NEXT;
  }
  return names;
}

std::string TryOdbcConnection(const std::string& connectionString) {
  Environment env;
  Handle dbc(SQL_HANDLE_DBC, env.Get());
  // The login timeout is 10 seconds.
  SQLSetConnectAttr(dbc.Get(), SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(10), 0);
  // Copied because SQLDriverConnect takes a non-const SQLCHAR buffer.
  std::string in = connectionString;
  SQLRETURN rc = SQLDriverConnect(dbc.Get(), nullptr, reinterpret_cast<SQLCHAR*>(in.data()),
                                  static_cast<SQLSMALLINT>(in.size()), nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
  if (!SQL_SUCCEEDED(rc)) {
    std::string why = Diagnostics(dbc);
    // A failure without diagnostics still carries the text "连接失败".
    throw OdbcError(why.empty() ? std::string("连接失败") : why);
  }
  // Read before the SQLGetInfo calls, whose own diagnostics would replace these.
  std::string said = Diagnostics(dbc); // warnings of a successful connect
  const std::string product = InfoText(dbc, SQL_DBMS_NAME);
  const std::string version = InfoText(dbc, SQL_DBMS_VER);
  SQLDisconnect(dbc.Get());
  // Example: product P, version V and one warning W give "P V\nW". Missing parts drop out along
  // with their separators.
  std::string text = product;
  if (!version.empty()) text += (text.empty() ? "" : " ") + version;
  if (!said.empty()) text += (text.empty() ? "" : "\n") + said;
  return text;
}

std::string ReadLinkFile() {
  std::string text;
  // A missing or unreadable file leaves the text empty.
  if (FILE* f = std::fopen(LinkFilePath().c_str(), "rb")) {
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
      text.append(buffer, n);
    std::fclose(f);
  }
  // Strips the newline that WriteLinkFile appends, plus any CRs, so a saved string reads back
  // unchanged.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
    text.pop_back();
  return text;
}

void WriteLinkFile(const std::string& connectionString) {
  // The file holds one line, so a string with a CR or LF is refused before anything is written.
  if (connectionString.find_first_of("\r\n") != std::string::npos)
    throw FormatError("连接字符串不能分行");
  // The file is created with mode 0600 and committed only after the string and its newline are
  // written.
  FileReplacement file(LinkFilePath(), 0600);
  file.Write(connectionString);
  file.Write("\n");
  file.Commit();
}

} // namespace smevo::ui
