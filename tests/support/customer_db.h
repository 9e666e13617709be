// The customer's own database for the bridge and receiver tests, reached
// through ODBC like the program reaches it: an SQLite file (the SQLite ODBC
// driver) or a private PostgreSQL cluster started for the test process.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "odbc/odbc.h"

namespace smevo::test {

// A PostgreSQL cluster of the test's own: initdb into a temporary directory,
// pg_ctl on a free loopback port (as the unprivileged user "nobody" when the
// tests run as root), stopped and removed at the end. No system service, no
// fixed port.
class PgCluster {
public:
  // Null, with the reason in *why, when the PostgreSQL programs or the
  // psqlODBC driver are not installed. Throws when they are but the cluster
  // does not start.
  static std::unique_ptr<PgCluster> Start(std::string* why);
  ~PgCluster();
  PgCluster(const PgCluster&) = delete;
  PgCluster& operator=(const PgCluster&) = delete;

  int Port() const { return port_; }
  // Stops the server (fast shutdown: sessions are ended) and starts it again
  // on the same port, for tests of a database that goes away. Throw when
  // pg_ctl fails.
  void StopServer();
  void StartServer();
  // "Driver=PostgreSQL Unicode;Server=127.0.0.1;Port=...;Database=postgres;Uid=sms"
  std::string ConnectionString() const;

private:
  PgCluster() = default;
  bool RunPgCtlStart();
  std::string bin_, dir_, runAs_;
  int port_ = 0;
  bool started_ = false;
};

// One cluster for the whole test process, started at its first use; null
// (with the reason in *why) when PostgreSQL is not installed.
PgCluster* SharedPgCluster(std::string* why);

enum class CustomerBackend { Sqlite, Postgres };

// The customer's tables: an outgoing table `outq` (id, mobile, msgcontent)
// and an incoming table `inq` (SPCode, mobile, msgcontent).
class CustomerDb {
public:
  // A fresh database of the kind; for PostgreSQL the cluster must be given.
  CustomerDb(CustomerBackend backend, const std::string& dir, const PgCluster* cluster = nullptr);
  const std::string& ConnectionString() const { return connectionString_; }
  OdbcConnection& Connection() { return *connection_; }

  // Statement text for the outgoing table that the bridge can delete through.
  static std::string OutgoingSql() { return "select id, mobile, msgcontent from outq order by id"; }
  void AddOutgoing(const std::string& mobile, const std::string& content);
  std::int64_t CountRows(const std::string& table);
  // Every row of the table, columns joined by '|', in the order of the first column.
  std::vector<std::string> Rows(const std::string& sql);
  void Execute(const std::string& sql) { connection_->Execute(sql); }
  // A new connection (after the server was restarted); the tables stay.
  void Reconnect() { connection_ = std::make_unique<OdbcConnection>(connectionString_); }

private:
  std::string connectionString_;
  std::unique_ptr<OdbcConnection> connection_;
};

} // namespace smevo::test
