#include "gateway_sim.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <curl/curl.h>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "app/globals.h"

// Passed to posix_spawn so the child inherits the test process's environment.
extern char** environ;

namespace smevo::test {

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// How long the stand-in may take to announce its port (sanitizer builds
// start slowly on a busy machine).
constexpr auto kStartTimeout = std::chrono::seconds(30);
// How long Stop waits after SIGTERM before it sends SIGKILL.
constexpr auto kStopTimeout = std::chrono::seconds(10);

// The compile definition wins. The environment variable is consulted only in builds without it.
std::string DefaultBinary() {
#ifdef SMEVO_GATEWAY_SIM
  return SMEVO_GATEWAY_SIM;
#else
  if (const char* path = std::getenv("SMEVO_GATEWAY_SIM")) return path;
  throw std::runtime_error("GatewaySim: the stand-in's path is unknown (SMEVO_GATEWAY_SIM)");
#endif
}

// Owns one descriptor. Close is idempotent, which lets Start drop the write end early and have the
// destructor do nothing more.
class Fd {
public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { Close(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int Get() const { return fd_; }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

private:
  int fd_;
};

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// libcurl write callback. Returning every byte keeps the transfer going, while any other count
// would abort it.
std::size_t Collect(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// Reads the child's stdout until a line "PORT <n>" or the time-out.
int ReadPort(int fd, pid_t pid) {
  // Incoming bytes accumulate in seen and are rescanned from the start for complete lines. For
  // example, chunks "listen\nPO" and "RT 41234\n" return 41234 only once the newline arrives.
  std::string seen;
  auto deadline = Clock::now() + kStartTimeout;
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) throw std::runtime_error("GatewaySim: no PORT line within the time-out; got: " + seen);
    pollfd p{fd, POLLIN, 0};
    // Waits only for the time left until the deadline, so retries after EINTR do not extend it.
    int ready = ::poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) throw std::runtime_error(std::string("GatewaySim: poll failed: ") + std::strerror(errno));
    if (ready == 0) continue;
    char buffer[256];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // End of file means every write end is closed, so the child has exited. It is reaped without
    // blocking if it has already ended.
    if (n <= 0) {
      int status = 0;
      ::waitpid(pid, &status, WNOHANG);
      throw std::runtime_error("GatewaySim: the stand-in ended before it listened; output: " + seen);
    }
    seen.append(buffer, static_cast<std::size_t>(n));
    std::size_t line = 0;
    while (true) {
      std::size_t end = seen.find('\n', line);
      if (end == std::string::npos) break;
      std::string text = seen.substr(line, end - line);
      if (text.rfind("PORT ", 0) == 0) return std::stoi(text.substr(5));
      line = end + 1;
    }
  }
}

} // namespace

GatewaySim::GatewaySim() { Start(DefaultBinary(), {}); }

GatewaySim::GatewaySim(std::string binary, std::vector<std::string> extraArgs) { Start(binary, extraArgs); }

GatewaySim::~GatewaySim() { Stop(); }

void GatewaySim::Start(const std::string& binary, const std::vector<std::string>& extraArgs) {
  int fds[2];
  // O_CLOEXEC keeps the parent's pipe ends out of the child. dup2 gives the child's stdout a copy
  // without that flag, so the child can still write to it.
  if (::pipe2(fds, O_CLOEXEC) != 0)
    throw std::runtime_error(std::string("GatewaySim: pipe failed: ") + std::strerror(errno));
  Fd readEnd(fds[0]), writeEnd(fds[1]);

  std::vector<std::string> args{binary, "--port", "0"};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  std::vector<char*> argv;
  for (auto& arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, writeEnd.Get(), STDOUT_FILENO);
  // The child starts with default signal handling and an empty mask, whatever
  // the test process changed.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  // The path is used as given, without a PATH search.
  int rc = ::posix_spawn(&pid_, binary.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number instead of setting errno.
  if (rc != 0) {
    pid_ = -1;
    throw std::runtime_error("GatewaySim: cannot start " + binary + ": " + std::strerror(rc));
  }
  // Closing the parent's write end lets read see end of file when the child dies. Without it,
  // ReadPort would wait out the whole time-out.
  writeEnd.Close();
  try {
    port_ = ReadPort(readEnd.Get(), pid_);
  } catch (...) {
    // A throwing constructor never runs the destructor, so the child is stopped and reaped here.
    Stop();
    throw;
  }
}

int GatewaySim::Stop() {
  if (pid_ <= 0) return -1;
  pid_t pid = pid_;
  // Cleared first, so a second call or the destructor returns -1 at once.
  pid_ = -1;
  ::kill(pid, SIGTERM);
  int status = 0;
  auto deadline = Clock::now() + kStopTimeout;
  while (true) {
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // An error other than EINTR, such as the child already being reaped, gives up with -1.
    if (done < 0 && errno != EINTR) return -1;
    if (Clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  // A blocking wait after SIGKILL reaps the child so that it does not linger.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return -1;
}

std::string GatewaySim::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::string GatewaySim::Url() const { return BaseUrl() + "/service"; }

// Writes the process-wide settings, which affects every client code path that reads them
// afterwards.
void GatewaySim::PointSettingsAt() const {
  GatewayUrl = Url();
  GatewayFormUrl = BaseUrl();
}

namespace {

// Sends a GET when postBody is null. The JSON header is attached only to POSTs. Transport failures
// throw, but HTTP error statuses are returned in status.
GatewaySim::HttpResult Exchange(const std::string& url, const std::string* postBody) {
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) throw std::runtime_error("GatewaySim: curl_easy_init failed");
  GatewaySim::HttpResult result;
  std::unique_ptr<curl_slist, SlistDeleter> headers(
      curl_slist_append(nullptr, "Content-Type: application/json; charset=utf-8"));
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  // NOSIGNAL keeps libcurl from using signals for its time-outs.
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 60L);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &result.body);
  if (postBody) {
    curl_easy_setopt(curl.get(), CURLOPT_POST, 1L);
    // POSTFIELDS does not copy the data, and postBody stays alive through curl_easy_perform.
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, postBody->data());
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(postBody->size()));
    curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
  }
  CURLcode code = curl_easy_perform(curl.get());
  if (code != CURLE_OK) throw std::runtime_error("GatewaySim: " + url + ": " + curl_easy_strerror(code));
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &result.status);
  return result;
}

std::string Escape(const std::string& text) {
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  // Percent-encodes the user for use in a path or query. A null result becomes an empty string.
  char* escaped = curl_easy_escape(curl.get(), text.c_str(), static_cast<int>(text.size()));
  std::string out = escaped ? escaped : "";
  curl_free(escaped);
  return out;
}

} // namespace

GatewaySim::HttpResult GatewaySim::AdminGet(const std::string& path) const {
  return Exchange(BaseUrl() + path, nullptr);
}

GatewaySim::HttpResult GatewaySim::AdminPost(const std::string& path, const std::string& jsonBody) const {
  return Exchange(BaseUrl() + path, &jsonBody);
}

json GatewaySim::AdminJson(const HttpResult& result, const std::string& what) const {
  if (result.status != 200)
    throw std::runtime_error("GatewaySim: " + what + " answered " + std::to_string(result.status) + ": " +
                             result.body);
  // The parse does not throw on bad input and returns a discarded value instead.
  json value = json::parse(result.body, nullptr, false);
  if (value.is_discarded())
    throw std::runtime_error("GatewaySim: " + what + " answered no JSON: " + result.body);
  return value;
}

void GatewaySim::CreateAccount(const SimAccount& a) {
  json body{{"user", a.user},
            {"password", a.password},
            {"balance", a.balance},
            {"mms", a.mms},
            {"max_sms_length", a.maxSmsLength},
            {"unit_sms_length", a.unitSmsLength},
            {"max_user_count", a.maxUserCount},
            {"separator", a.separator}};
  AdminJson(AdminPost("/_admin/accounts", body.dump()), "creating account " + a.user);
}

void GatewaySim::Inject(const std::string& kind, int count, int delayMs, const std::string& body) {
  json fault{{"kind", kind}, {"count", count}, {"delay_ms", delayMs}, {"body", body}};
  AdminJson(AdminPost("/_admin/faults", fault.dump()), "injecting " + kind);
}

void GatewaySim::Inbound(const std::string& user, const std::string& number, const std::string& content,
                         const std::string& time, const std::string& code) {
  json message{{"user", user}, {"number", number}, {"content", content}, {"code", code}};
  if (!time.empty()) message["time"] = time;
  AdminJson(AdminPost("/_admin/inbound", message.dump()), "queueing an inbound message");
}

json GatewaySim::Sent(const std::string& user) const {
  return AdminJson(AdminGet("/_admin/sent?user=" + Escape(user)), "listing sent messages");
}

json GatewaySim::Timed(const std::string& user) const {
  return AdminJson(AdminGet("/_admin/timed?user=" + Escape(user)), "listing timed messages");
}

json GatewaySim::Requests() const { return AdminJson(AdminGet("/_admin/requests"), "listing requests"); }

json GatewaySim::Account(const std::string& user) const {
  HttpResult result = AdminGet("/_admin/accounts/" + Escape(user));
  // A 404 is checked before AdminJson, which would otherwise throw on it.
  if (result.status == 404) return nullptr;
  return AdminJson(result, "reading account " + user);
}

void GatewaySim::Reset() { AdminJson(AdminPost("/_admin/reset", "{}"), "reset"); }

void GatewaySim::SetTimestampTolerance(int minutes) {
  AdminJson(AdminPost("/_admin/config", json{{"timestamp_tolerance_minutes", minutes}}.dump()), "config");
}

} // namespace smevo::test
