// A temporary program home and the gateway stand-in started as a child
// process on it, shared by the benchmarks that talk to the stand-in.
#pragma once

#include <curl/curl.h>
#include <stdlib.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "app/globals.h"

extern char** environ;

namespace bench {

// A temporary program home (SMEVO_HOME points at it); removed at the end.
class BenchHome {
public:
  BenchHome() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "smevo-bench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl + "/";
    ::setenv("SMEVO_HOME", tmpl.c_str(), 1);
    smevo::InitializeProcess(dir_ + "smevo");
  }
  ~BenchHome() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  const std::string& Dir() const { return dir_; }

private:
  std::string dir_;
};

// The gateway stand-in as a child process on an ephemeral loopback port.
class SimProcess {
public:
  explicit SimProcess(const std::string& accountsFile) {
#ifndef SMEVO_GATEWAY_SIM
    (void)accountsFile;
    throw std::runtime_error("built without the gateway stand-in");
#else
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args{SMEVO_GATEWAY_SIM, "--port", "0", "--accounts", accountsFile};
    std::vector<char*> argv;
    for (auto& a : args)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) {
      ::close(out[0]);
      throw std::runtime_error("cannot start the gateway stand-in");
    }
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n')
      line += c;
    ::close(out[0]);
    if (line.rfind("PORT ", 0) != 0) {
      Stop();
      throw std::runtime_error("the gateway stand-in did not report its port");
    }
    port_ = std::stoi(line.substr(5));
#endif
  }
  ~SimProcess() { Stop(); }
  int Port() const { return port_; }

  // Queues `count` received messages for the account (admin interface).
  void QueueInbound(int count) const {
    CURL* curl = curl_easy_init();
    const std::string url = "http://127.0.0.1:" + std::to_string(port_) + "/_admin/inbound";
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(
        curl, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t n, void*) { return size * n; });
    for (int i = 0; i < count; ++i) {
      std::string body = R"({"user":"bench","number":")" + std::to_string(13800000000LL + i) +
                         R"(","content":"收到，谢谢。明天上午十点到门店领取。","code":"1065712345"})";
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
      if (curl_easy_perform(curl) != CURLE_OK) throw std::runtime_error("queueing an inbound message failed");
    }
    curl_easy_cleanup(curl);
  }

private:
  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  pid_t pid_ = -1;
  int port_ = 0;
};

// The stand-in's account file in the home: one account "bench" / "secret"
// with a large balance and 100 numbers a request.
inline void WriteAccounts(const BenchHome& home) {
  std::ofstream accounts(home.Dir() + "accounts.json");
  accounts << R"([{"user":"bench","password":"secret","balance":1000000000000,"mms":0,)"
           << R"("max_sms_length":500,"unit_sms_length":70,"max_user_count":100,"separator":";"}])";
}

} // namespace bench
