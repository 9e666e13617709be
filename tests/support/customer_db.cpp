/*
 * Gives tests a customer database reached through ODBC, either an SQLite file or a throwaway
 * PostgreSQL cluster. PgCluster::Start checks for the server programs and the psqlODBC driver,
 * runs initdb in a temporary directory and starts the server on a free loopback port, retrying on
 * new ports. SharedPgCluster keeps one such cluster per process. CustomerDb drops and recreates
 * outq and inq on the chosen backend, and its helpers insert and read rows through short-lived
 * OdbcStatement objects on the single connection.
 */
#include "customer_db.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace smevo::test {
namespace {

// Takes the last matching version directory in path order, which is lexical, so "9" sorts after
// "16". A missing /usr/lib/postgresql sets ec and yields an empty string instead of throwing.
std::string FindPostgresBin() {
  std::vector<std::filesystem::path> found;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", ec))
    if (std::filesystem::exists(entry.path() / "bin" / "initdb") &&
        std::filesystem::exists(entry.path() / "bin" / "pg_ctl"))
      found.push_back(entry.path() / "bin");
  if (found.empty()) return {};
  std::sort(found.begin(), found.end());
  return found.back().string();
}

// Binding to port 0 makes the kernel choose a free port, which getsockname reads back. The port is
// free only until the socket closes, so another process may take it first. This is why Start
// retries.
int FreeLoopbackPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(fd);
    throw std::runtime_error("no free port");
  }
  ::close(fd);
  return ntohs(addr.sin_port);
}

int Run(const std::string& command) { return std::system(command.c_str()); }

} // namespace

// why must not be null. It is only written on the two early returns, which happen before any
// directory is created.
std::unique_ptr<PgCluster> PgCluster::Start(std::string* why) {
  std::string bin = FindPostgresBin();
  if (bin.empty()) {
    *why = "PostgreSQL is not installed (no initdb/pg_ctl under /usr/lib/postgresql)";
    return nullptr;
  }
  bool driver = false;
  for (const OdbcDriver& d : ListOdbcDrivers())
    driver = driver || d.name == "PostgreSQL Unicode";
  if (!driver) {
    *why = "the psqlODBC driver \"PostgreSQL Unicode\" is not registered with unixODBC";
    return nullptr;
  }
  std::unique_ptr<PgCluster> cluster(new PgCluster);
  cluster->bin_ = bin;
  char tmpl[] = "/tmp/smevo-pg-XXXXXX";
  if (!::mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
  cluster->dir_ = tmpl;
  // The temporary directory is handed to nobody, and every later initdb and pg_ctl command is
  // prefixed with runuser.
  if (::geteuid() == 0) {
    // initdb and the server refuse to run as root.
    passwd* nobody = ::getpwnam("nobody");
    if (!nobody) throw std::runtime_error("no user 'nobody' to run PostgreSQL as");
    if (::chown(tmpl, nobody->pw_uid, nobody->pw_gid) != 0) throw std::runtime_error("chown failed");
    cluster->runAs_ = "runuser -u nobody -- ";
  }
  const std::string& d = cluster->dir_;
  // Trust authentication with superuser sms is what lets ConnectionString log in with Uid=sms and
  // no password.
  if (Run(cluster->runAs_ + bin + "/initdb -D " + d + "/data -A trust -U sms -E UTF8 --no-locale > " + d +
          "/initdb.log 2>&1") != 0)
    throw std::runtime_error("initdb failed, see " + d + "/initdb.log");
  // Up to five tries, each on a newly chosen port, in case the port was taken between the probe
  // and the server's bind.
  for (int attempt = 0; attempt < 5 && !cluster->started_; ++attempt) {
    cluster->port_ = FreeLoopbackPort();
    cluster->started_ = cluster->RunPgCtlStart();
  }
  if (!cluster->started_) throw std::runtime_error("pg_ctl start failed, see " + d + "/server.log");
  return cluster;
}

bool PgCluster::RunPgCtlStart() {
  const std::string& d = dir_;
  // The -k option puts the Unix socket in the temporary directory. The fsync and commit settings
  // are off because the data is deleted at the end.
  std::string options = "-c listen_addresses=127.0.0.1 -p " + std::to_string(port_) + " -k " + d +
                        " -c fsync=off -c synchronous_commit=off -c full_page_writes=off";
  // The -w and -t 60 options make pg_ctl wait up to 60 seconds for the server to accept
  // connections. A zero exit status therefore means it is ready.
  return Run(runAs_ + bin_ + "/pg_ctl -D " + d + "/data -w -t 60 -l " + d + "/server.log -o \"" + options +
             "\" start > /dev/null 2>&1") == 0;
}

void PgCluster::StopServer() {
  if (Run(runAs_ + bin_ + "/pg_ctl -D " + dir_ + "/data -m fast -w stop > /dev/null 2>&1") != 0)
    throw std::runtime_error("pg_ctl stop failed");
  started_ = false;
}

void PgCluster::StartServer() {
  // Restarts on the port_ chosen at Start, so existing connection strings stay valid.
  started_ = RunPgCtlStart();
  if (!started_) throw std::runtime_error("pg_ctl start failed, see " + dir_ + "/server.log");
}

PgCluster::~PgCluster() {
  // Immediate shutdown skips the checkpoint. Its failure is ignored so that the directory is still
  // removed.
  if (started_) Run(runAs_ + bin_ + "/pg_ctl -D " + dir_ + "/data -m immediate -w stop > /dev/null 2>&1");
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

PgCluster* SharedPgCluster(std::string* why) {
  static std::string reason;
  // The static is initialised once, at the first call. If Start throws, the exception propagates
  // and the next call tries again. The cluster is destroyed at process exit.
  static std::unique_ptr<PgCluster> cluster = PgCluster::Start(&reason);
  *why = reason;
  return cluster.get();
}

std::string PgCluster::ConnectionString() const {
  return "Driver=PostgreSQL Unicode;Server=127.0.0.1;Port=" + std::to_string(port_) +
         ";Database=postgres;Uid=sms";
}

CustomerDb::CustomerDb(CustomerBackend backend, const std::string& dir, const PgCluster* cluster) {
  std::string key;
  if (backend == CustomerBackend::Sqlite) {
    // dir is concatenated directly, so it must end with a path separator.
    connectionString_ = "Driver=SQLite3;Database=" + dir + "customer.db";
    // An SQLite integer primary key takes the rowid, and serial does the same job in PostgreSQL.
    // AddOutgoing relies on this by leaving id out.
    key = "id integer primary key";
  } else {
    if (!cluster) throw std::invalid_argument("no cluster");
    connectionString_ = cluster->ConnectionString();
    key = "id serial primary key";
  }
  connection_ = std::make_unique<OdbcConnection>(connectionString_);
  for (const char* table : {"outq", "inq"}) {
    try {
      // Dropping fails when the table does not exist yet, so the error is swallowed to give a
      // fresh schema on every run.
      connection_->Execute(std::string("drop table ") + table);
    } catch (const OdbcError&) {
    }
  }
  connection_->Execute("create table outq (" + key + ", mobile varchar(4000), msgcontent varchar(1000))");
  connection_->Execute("create table inq (SPCode varchar(30), mobile varchar(30), msgcontent varchar(1000))");
}

void CustomerDb::AddOutgoing(const std::string& mobile, const std::string& content) {
  OdbcStatement st(*connection_);
  st.Prepare("insert into outq (mobile, msgcontent) values (?, ?)");
  st.BindText(1, mobile).BindText(2, content);
  st.Execute();
}

std::int64_t CustomerDb::CountRows(const std::string& table) {
  OdbcStatement st(*connection_);
  st.ExecuteDirect("select count(*) from " + table);
  // Returns -1 when there is no row or the count is NULL.
  if (!st.Fetch()) return -1;
  return std::stoll(st.GetText(1).value_or("-1"));
}

std::vector<std::string> CustomerDb::Rows(const std::string& sql) {
  OdbcStatement st(*connection_);
  st.ExecuteDirect(sql);
  std::vector<std::string> rows;
  // Columns are numbered from 1, as in ODBC. A NULL value is shown as the text NULL, so a row of
  // 5, NULL and "hi" becomes "5|NULL|hi". Row order is whatever the sql requests.
  const int n = st.ColumnCount();
  while (st.Fetch()) {
    std::string row;
    for (int i = 1; i <= n; ++i) {
      if (i > 1) row += '|';
      row += st.GetText(i).value_or("NULL");
    }
    rows.push_back(row);
  }
  return rows;
}

} // namespace smevo::test
