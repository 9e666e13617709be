// smevo-gateway-sim: a local stand-in for the SMS gateway. It speaks the
// gateway's SOAP and form protocol on one loopback port and offers an
// administration interface (JSON under /_admin/) for tests and demos.
//
//   smevo-gateway-sim [--host 127.0.0.1] [--port 0] [--namespace URI]
//                     [--accounts FILE.json] [--timestamp-tolerance MINUTES]
//                     [--sent-log-limit NUMBERS] [--request-log-limit REQUESTS]
//                     [--keep-alive-timeout SECONDS] [--allow-remote] [--verbose]
//
// Prints "PORT <n>" on stdout once it listens; logs go to stderr. Ends on
// SIGTERM or SIGINT.

#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <malloc.h>
#include <nlohmann/json.hpp>
#include <pthread.h>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "admin.h"
#include "app/globals.h"
#include "server.h"
#include "state.h"

namespace {

struct Options {
  std::string host = "127.0.0.1";
  int port = 0;
  std::string serviceNamespace = smevo::kDefaultNamespace;
  std::string accountsFile;
  int toleranceMinutes = 10;
  sim::LogLimits logLimits;
  int keepAliveSeconds = 5; // idle seconds before a kept connection is closed
  bool allowRemote = false;
  bool verbose = false;
};

constexpr const char* kUsage =
    "usage: smevo-gateway-sim [--host 127.0.0.1] [--port 0] [--namespace URI]\n"
    "                         [--accounts FILE.json] [--timestamp-tolerance MINUTES]\n"
    "                         [--sent-log-limit NUMBERS] [--request-log-limit REQUESTS]\n"
    "                         [--keep-alive-timeout SECONDS] [--allow-remote] [--verbose]\n";

bool ParseInt(const std::string& text, int low, int high, int* out) {
  try {
    std::size_t used = 0;
    long value = std::stol(text, &used);
    if (used != text.size() || value < low || value > high) return false;
    *out = static_cast<int>(value);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Returns false (after printing why) when the command line is not usable.
bool ParseArgs(int argc, char** argv, Options& options, bool& help) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "gateway-sim: %s needs a value\n", arg.c_str());
        return false;
      }
      out = argv[++i];
      return true;
    };
    std::string text;
    if (arg == "--help" || arg == "-h") {
      help = true;
    } else if (arg == "--host") {
      if (!value(options.host)) return false;
    } else if (arg == "--port") {
      if (!value(text)) return false;
      if (!ParseInt(text, 0, 65535, &options.port)) {
        std::fprintf(stderr, "gateway-sim: --port wants 0-65535, not '%s'\n", text.c_str());
        return false;
      }
    } else if (arg == "--namespace") {
      if (!value(options.serviceNamespace)) return false;
    } else if (arg == "--accounts") {
      if (!value(options.accountsFile)) return false;
    } else if (arg == "--timestamp-tolerance") {
      if (!value(text)) return false;
      if (!ParseInt(text, -1, 52560000, &options.toleranceMinutes)) {
        std::fprintf(stderr, "gateway-sim: --timestamp-tolerance wants minutes (-1 = any), not '%s'\n",
                     text.c_str());
        return false;
      }
    } else if (arg == "--sent-log-limit" || arg == "--request-log-limit") {
      int limit = 0;
      if (!value(text)) return false;
      if (!ParseInt(text, 0, 100000000, &limit)) {
        std::fprintf(stderr, "gateway-sim: %s wants a count from 0 to 100000000, not '%s'\n", arg.c_str(),
                     text.c_str());
        return false;
      }
      (arg == "--sent-log-limit" ? options.logLimits.sentNumbers : options.logLimits.requests) =
          static_cast<std::size_t>(limit);
    } else if (arg == "--keep-alive-timeout") {
      if (!value(text)) return false;
      if (!ParseInt(text, 1, 3600, &options.keepAliveSeconds)) {
        std::fprintf(stderr, "gateway-sim: --keep-alive-timeout wants 1-3600 seconds, not '%s'\n",
                     text.c_str());
        return false;
      }
    } else if (arg == "--allow-remote") {
      options.allowRemote = true;
    } else if (arg == "--verbose") {
      options.verbose = true;
    } else {
      std::fprintf(stderr, "gateway-sim: unknown argument '%s'\n%s", arg.c_str(), kUsage);
      return false;
    }
  }
  return true;
}

bool IsLoopback(const std::string& host) {
  if (host == "localhost") return true;
  in_addr v4{};
  if (::inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (::inet_pton(AF_INET6, host.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}

// Accounts file: a JSON array of account objects, or {"accounts": [...]},
// each as POST /_admin/accounts takes it.
bool LoadAccounts(const std::string& path, sim::GatewayState& state) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "gateway-sim: cannot read %s\n", path.c_str());
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  nlohmann::json doc = nlohmann::json::parse(text.str(), nullptr, false);
  if (doc.is_object() && doc.contains("accounts")) doc = doc["accounts"];
  if (!doc.is_array()) {
    std::fprintf(stderr, "gateway-sim: %s must hold a JSON array of accounts\n", path.c_str());
    return false;
  }
  for (const auto& entry : doc) {
    try {
      state.PutAccount(sim::AccountFromJson(entry.dump(), sim::Account{}));
    } catch (const std::exception& e) {
      std::fprintf(stderr, "gateway-sim: %s: bad account: %s\n", path.c_str(), e.what());
      return false;
    }
  }
  return true;
}

} // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]) == "--version" || std::string(argv[i]) == "-V") {
      std::printf("smevo-gateway-sim %s\n", SMEVO_VERSION);
      return 0;
    }
  Options options;
  bool help = false;
  if (!ParseArgs(argc, argv, options, help)) return 2;
  if (help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (!options.allowRemote && !IsLoopback(options.host)) {
    std::fprintf(stderr, "gateway-sim: refusing to listen on %s: not a loopback address (--allow-remote)\n",
                 options.host.c_str());
    return 2;
  }

  // The logs are filled on one server thread and trimmed on another; with
  // glibc's arena per thread every thread's arena would keep a log's worth of
  // freed memory. One arena keeps the bounded logs bounded in memory too.
  mallopt(M_ARENA_MAX, 1);

  sim::GatewayState state(options.logLimits);
  state.SetTimestampTolerance(options.toleranceMinutes);
  if (!options.accountsFile.empty() && !LoadAccounts(options.accountsFile, state)) return 2;

  // The termination signals are taken by one thread with sigwait; every other
  // thread (the server's pool included) inherits the blocked mask. A peer
  // that goes away must not kill the process through SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  httplib::Server server;
  sim::ServerOptions serverOptions{options.serviceNamespace, options.verbose};
  sim::RegisterRoutes(server, state, serverOptions);
  server.set_payload_max_length(64u << 20);
  // A client that keeps its connection open gets every answer at once
  // (without TCP_NODELAY, Nagle's algorithm and delayed acknowledgements
  // stall each reused request ~40 ms) and may send many requests on it.
  server.set_tcp_nodelay(true);
  server.set_keep_alive_max_count(1000000);
  server.set_keep_alive_timeout(options.keepAliveSeconds);
  // Each kept connection holds one of the pool's threads while it waits for
  // its next request: room for many clients that each keep one open.
  server.new_task_queue = [] { return new httplib::ThreadPool(32); };
  // SO_REUSEADDR only: a port another process listens on is refused
  // (cpp-httplib's default SO_REUSEPORT would let two stand-ins share it and
  // answer in turn).
  server.set_socket_options([](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });

  int port = options.port;
  if (port == 0)
    port = server.bind_to_any_port(options.host);
  else if (!server.bind_to_port(options.host, port))
    port = -1;
  if (port <= 0) {
    std::fprintf(stderr, "gateway-sim: cannot listen on %s:%d: %s\n", options.host.c_str(), options.port,
                 std::strerror(errno));
    return 1;
  }

  std::atomic<bool> finished{false};
  std::thread stopper([&] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    sim::CancelDelays();
    // stop() only works once the accept loop runs; wait for it if the signal
    // came very early.
    while (!finished) {
      if (server.is_running()) {
        server.stop();
        sim::CloseClientConnections(port);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });

  std::printf("PORT %d\n", port);
  std::fflush(stdout);
  std::fprintf(stderr, "gateway-sim: listening on http://%s:%d (namespace %s)\n", options.host.c_str(), port,
               options.serviceNamespace.c_str());

  bool ok = server.listen_after_bind();
  finished = true;
  ::kill(::getpid(), SIGTERM); // wakes the stopper when listening ended on its own
  stopper.join();
  std::fprintf(stderr, "gateway-sim: stopped\n");
  return ok ? 0 : 1;
}
