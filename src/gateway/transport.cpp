#include "gateway/transport.h"

#include <memory>
#include <mutex>
#include <stdexcept>

#include "app/globals.h"
#include "gateway/curl_library.h"

namespace smevo::gateway {
namespace {

struct EasyDeleter {
  void operator()(CURL* h) const { Curl().easyCleanup(h); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { Curl().slistFreeAll(l); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

size_t AppendBody(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// Keeps the status line of the last response (after any 100 Continue).
size_t KeepStatusLine(char* data, size_t size, size_t count, void* user) {
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
      line.remove_suffix(1);
    *static_cast<std::string*>(user) = std::string(line);
  }
  return size * count;
}

thread_local const std::atomic<bool>* tCancel = nullptr;

// The thread's easy handle: its connection cache (and TLS session cache)
// outlives each request.
CURL* ThreadHandle() {
  thread_local EasyHandle handle;
  if (!handle) {
    handle.reset(Curl().easyInit());
    if (!handle) throw std::runtime_error("libcurl could not create a handle");
  }
  return handle.get();
}

// Lends the thread's handle to one request and resets its options when the
// request is over, so that it keeps no pointer to the request's buffers
// (live connections and the session caches stay).
class BorrowedHandle {
public:
  BorrowedHandle() : h_(ThreadHandle()) {}
  ~BorrowedHandle() { Curl().easyReset(h_); }
  BorrowedHandle(const BorrowedHandle&) = delete;
  BorrowedHandle& operator=(const BorrowedHandle&) = delete;
  CURL* get() const { return h_; }

private:
  CURL* h_;
};

// Called by libcurl just before it sends the request on a connection (new
// or reused). Without redirects or authentication rounds a request is sent
// once; a second call means the connection died before any answer and
// libcurl is about to send the request again on a fresh one: refused.
struct Attempts {
  int sends = 0;
  bool refusedResend = false;
};

int OneSendOnly(void* data, char*, char*, int, int) {
  auto* attempts = static_cast<Attempts*>(data);
  if (++attempts->sends == 1) return CURL_PREREQFUNC_OK;
  attempts->refusedResend = true;
  return CURL_PREREQFUNC_ABORT;
}

int AbortWhenCancelled(void* flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0;
}

long SecondsOr(int value, int fallback) { return value > 0 ? value : fallback; }

void Append(HeaderList& list, const std::string& line) {
  curl_slist* grown = Curl().slistAppend(list.get(), line.c_str());
  if (!grown) throw std::bad_alloc();
  (void)list.release(); // now owned by `grown`
  list.reset(grown);
}

} // namespace

std::string HttpReply::FailureText() const {
  if (!transferred) return error;
  if (!statusLine.empty()) return statusLine;
  return "HTTP " + std::to_string(status);
}

CancelScope::CancelScope(const std::atomic<bool>& flag) : previous_(tCancel) { tCancel = &flag; }

CancelScope::~CancelScope() { tCancel = previous_; }

std::string MissingAddressText() {
  std::string file = "MESSENGER.INI";
  try {
    file = Ini().Path();
  } catch (const std::exception&) {
    // No settings file opened (a bare library user): name it only.
  }
  return "未设置网关地址：请在设置文件 " + file + " 的 [" + ini::kUrlSection + "] 节中设置 " + ini::kUrl;
}

HttpReply HttpPost(const std::string& url, const std::string& contentType,
                   const std::vector<std::string>& extraHeaders, const std::string& body) {
  HttpReply reply;
  if (url.empty()) {
    reply.error = MissingAddressText();
    return reply;
  }
  if (tCancel && tCancel->load()) {
    reply.error = kCancelledText;
    return reply;
  }
  const CurlLibrary& curl = Curl();
  BorrowedHandle handle;
  CURL* h = handle.get();

  HeaderList headers;
  Append(headers, "Content-Type: " + contentType);
  for (const auto& line : extraHeaders)
    Append(headers, line);
  Append(headers, "Expect:"); // no 100-continue round trip for larger bodies

  char errorBuffer[CURL_ERROR_SIZE] = {};
  curl.easySetopt(h, CURLOPT_URL, url.c_str());
  curl.easySetopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl.easySetopt(h, CURLOPT_NOSIGNAL, 1L);
  curl.easySetopt(h, CURLOPT_CONNECTTIMEOUT, SecondsOr(GatewayConnectTimeout, kDefaultConnectTimeout));
  curl.easySetopt(h, CURLOPT_TIMEOUT, SecondsOr(GatewayTimeout, kDefaultTimeout));
  curl.easySetopt(h, CURLOPT_POST, 1L);
  curl.easySetopt(h, CURLOPT_POSTFIELDS, body.data());
  curl.easySetopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl.easySetopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl.easySetopt(h, CURLOPT_WRITEFUNCTION, &AppendBody);
  curl.easySetopt(h, CURLOPT_WRITEDATA, &reply.body);
  curl.easySetopt(h, CURLOPT_HEADERFUNCTION, &KeepStatusLine);
  curl.easySetopt(h, CURLOPT_HEADERDATA, &reply.statusLine);
  curl.easySetopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
  curl.easySetopt(h, CURLOPT_MAXAGE_CONN, kMaxIdleSeconds);
  Attempts attempts;
  curl.easySetopt(h, CURLOPT_PREREQFUNCTION, &OneSendOnly);
  curl.easySetopt(h, CURLOPT_PREREQDATA, &attempts);
  if (tCancel) {
    curl.easySetopt(h, CURLOPT_NOPROGRESS, 0L);
    curl.easySetopt(h, CURLOPT_XFERINFOFUNCTION, &AbortWhenCancelled);
    curl.easySetopt(h, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(tCancel));
  }

  CURLcode rc = curl.easyPerform(h);
  curl.easyGetinfo(h, CURLINFO_NUM_CONNECTS, &reply.newConnections);
  if (rc != CURLE_OK) {
    if (attempts.refusedResend)
      reply.error = kConnectionDiedText;
    else if (rc == CURLE_ABORTED_BY_CALLBACK)
      reply.error = kCancelledText;
    else
      reply.error = errorBuffer[0] != '\0' ? std::string(errorBuffer) : std::string(curl.easyStrerror(rc));
    reply.body.clear();
    return reply;
  }
  reply.transferred = true;
  curl.easyGetinfo(h, CURLINFO_RESPONSE_CODE, &reply.status);
  return reply;
}

} // namespace smevo::gateway
