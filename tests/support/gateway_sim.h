// Starts the gateway stand-in (smevo-gateway-sim) on an ephemeral loopback
// port for one test and drives its administration interface. The process
// is stopped and reaped when the object goes away.
//
//   smevo::test::GatewaySim sim;
//   sim.CreateAccount();            // demo / secret, balance 1000
//   sim.PointSettingsAt();          // GatewayUrl and GatewayFormUrl
//   ... run the client ...
//   EXPECT_EQ(sim.Sent()["messages"].size(), 1u);
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <sys/types.h>
#include <vector>

namespace smevo::test {

// An account as the stand-in keeps it; the defaults make a usable demo.
struct SimAccount {
  std::string user = "demo";
  std::string password = "secret";
  std::int64_t balance = 1000;
  std::int64_t mms = 10;
  int maxSmsLength = 500;
  int unitSmsLength = 70;
  int maxUserCount = 100;
  std::string separator = ";";
};

class GatewaySim {
public:
  // Runs the binary named by the SMEVO_GATEWAY_SIM compile definition (or,
  // failing that, the environment variable of the same name).
  GatewaySim();
  // Runs the given binary with --port 0 and any extra arguments.
  explicit GatewaySim(std::string binary, std::vector<std::string> extraArgs = {});
  ~GatewaySim();
  GatewaySim(const GatewaySim&) = delete;
  GatewaySim& operator=(const GatewaySim&) = delete;

  int Port() const { return port_; }
  // http://127.0.0.1:PORT
  std::string BaseUrl() const;
  // The SOAP endpoint: BaseUrl() + "/service".
  std::string Url() const;
  // Points the process-wide GatewayUrl at Url() and GatewayFormUrl at BaseUrl().
  void PointSettingsAt() const;

  // ---- administration (each throws std::runtime_error when refused) ----
  void CreateAccount(const SimAccount& account = {});
  // Queues a fault for the next `count` requests outside /_admin/.
  void Inject(const std::string& kind, int count = 1, int delayMs = 0, const std::string& body = {});
  // Queues a received message for the account; an empty time means now.
  void Inbound(const std::string& user, const std::string& number, const std::string& content,
               const std::string& time = {}, const std::string& code = {});
  // {"messages":[...]} of the account, in arrival order.
  nlohmann::json Sent(const std::string& user = "demo") const;
  // {"timed":[...]}: the account's pending timed messages.
  nlohmann::json Timed(const std::string& user = "demo") const;
  // {"requests":[...]}: every request outside /_admin/, in order.
  nlohmann::json Requests() const;
  // The account's values, or a null json when the stand-in does not know it.
  nlohmann::json Account(const std::string& user = "demo") const;
  // Forgets accounts, queues, sent messages, requests and faults.
  void Reset();
  // Minutes a TimeStamp may lie from the stand-in's clock (-1: any). Useful
  // when a test moves the client's clock.
  void SetTimestampTolerance(int minutes);

  struct HttpResult {
    long status = 0;
    std::string body;
  };
  // Raw admin calls; `path` starts with "/_admin/".
  HttpResult AdminGet(const std::string& path) const;
  HttpResult AdminPost(const std::string& path, const std::string& jsonBody) const;

  // Sends SIGTERM and waits for the process; returns its exit status, or
  // -1 when it had to be killed. Called by the destructor if not before.
  int Stop();

private:
  void Start(const std::string& binary, const std::vector<std::string>& extraArgs);
  nlohmann::json AdminJson(const HttpResult& result, const std::string& what) const;

  pid_t pid_ = -1;
  int port_ = 0;
};

} // namespace smevo::test
