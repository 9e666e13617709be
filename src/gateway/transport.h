// One HTTP POST through libcurl, with the connect and total time-outs of the
// gateway settings. Each thread keeps one easy handle and so reuses its
// connection to the gateway from request to request; calls may run on
// several threads at once.
//
// Every request goes on the wire at most once: when a reused connection
// dies before any byte of the answer, libcurl would quietly send the request
// again on a new connection. The transport refuses that second attempt and
// reports the failure, so that the caller decides whether to try again (a
// submission the gateway may already have taken is never sent twice behind
// the caller's back).
#pragma once

#include <atomic>
#include <string>
#include <vector>

namespace smevo::gateway {

struct HttpReply {
  bool transferred = false; // a complete HTTP reply arrived
  long status = 0;          // HTTP status code of the reply
  std::string statusLine;   // e.g. "HTTP/1.1 500 Internal Server Error"
  std::string body;         // the reply body, bytes as received
  std::string error;        // why nothing (complete) arrived
  long newConnections = 0;  // connections opened for this request (0: a reused one)

  // No reply, or a reply with an HTTP error status (400 and above).
  bool Failed() const { return !transferred || status >= 400; }
  // Readable reason of a failure: the transfer error or the status line.
  std::string FailureText() const;
};

// While a CancelScope lives, requests made on its thread end as soon as the
// flag is set (checked about once a second while waiting): the transfer is
// aborted and the reply fails with the text kCancelledText. Scopes nest.
inline constexpr const char* kCancelledText = "已取消";
class CancelScope {
public:
  explicit CancelScope(const std::atomic<bool>& flag);
  ~CancelScope();
  CancelScope(const CancelScope&) = delete;
  CancelScope& operator=(const CancelScope&) = delete;

private:
  const std::atomic<bool>* previous_;
};

// Why a request without a gateway address failed: the settings file and the
// key to set.
std::string MissingAddressText();

// The failure text of a request whose reused connection ended before any
// answer (the request may have reached the gateway).
inline constexpr const char* kConnectionDiedText =
    "Empty reply from server (the connection closed without an answer)";

// A kept connection that has been idle this long is not reused but closed
// and a new one opened: shorter than the idle time-outs servers commonly
// use, so that a request seldom meets a connection the server is closing.
inline constexpr long kMaxIdleSeconds = 4;

// POSTs body to url with the given Content-Type and extra header lines
// ("Name: value"). Never throws for a network failure; an empty url is one.
HttpReply HttpPost(const std::string& url, const std::string& contentType,
                   const std::vector<std::string>& extraHeaders, const std::string& body);

} // namespace smevo::gateway
