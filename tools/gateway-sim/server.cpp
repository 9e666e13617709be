/*
 * Routes every request outside /_admin/ through Traffic. Traffic logs the request and takes any
 * injected fault from the shared GatewayState. It then delays, drops the connection, sends the
 * fault's canned answer, or hands the request to the form or SOAP handlers. Dropping one
 * connection and closing all of them at shutdown both scan the process's open descriptors for
 * sockets with matching ports. CancelDelays sets a process-wide flag that every running and later
 * Delay polls.
 */
#include "server.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>

#include "admin.h"
#include "app/gbk.h"
#include "forms.h"
#include "soap.h"

namespace sim {

namespace {

// Set by CancelDelays and never cleared here; atomic because handler threads poll it while another
// thread may set it.
std::atomic<bool> gDelaysCancelled{false};

void Delay(int milliseconds) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  // Polling in 5 ms slices lets a cancellation end the wait within about 5 ms; zero or negative
  // delays return at once.
  while (!gDelaysCancelled && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

int PortOf(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
  if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
  // Other families, such as Unix-domain sockets, give -1, which never equals a request's port.
  return -1;
}

// Calls visit(fd, local port, peer port) for every connected socket of the
// process until it returns true. The HTTP library does not hand its sockets
// to a handler, so they are found among the process's descriptors.
template <class Visit> bool ForEachConnection(Visit visit) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    int fd = -1;
    try {
      fd = std::stoi(entry.path().filename().string());
    } catch (const std::exception&) {
      continue;
    }
    sockaddr_storage local{}, peer{};
    socklen_t localLength = sizeof local, peerLength = sizeof peer;
    // getsockname fails for descriptors that are not sockets, and getpeername fails for listening
    // ones, so only connected sockets reach visit. If /proc/self/fd cannot be opened, ec is set,
    // the loop does not run, and the result is false.
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0) continue;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0) continue;
    if (visit(fd, PortOf(local), PortOf(peer))) return true;
  }
  return false;
}

// Ends the request's connection without a byte of answer: its socket, found
// by the two ports of the connection, is shut down; the library's own
// attempt to answer then fails and it closes the socket as usual. The client
// sees the connection end with an empty reply.
bool DropConnection(const httplib::Request& req) {
  return ForEachConnection([&req](int fd, int localPort, int peerPort) {
    // Both ports must match; the peer port alone could be shared by clients on different hosts.
    if (localPort != req.local_port || peerPort != req.remote_port) return false;
    ::shutdown(fd, SHUT_RDWR);
    return true;
  });
}

constexpr const char* kHtmlPage =
    "<!DOCTYPE html><html><head><meta charset=\"gbk\"><title>服务暂时不可用</title></head>"
    "<body><h1>500 - 服务器内部错误</h1><p>网关正在维护，请稍后再试。<br>Service Unavailable&nbsp;"
    "</p></body></html>";

Reply FaultReply(const Fault& fault) {
  Reply reply;
  if (fault.kind == "html")
    reply = {200, kGbkHtml, smevo::Utf8ToGbk(kHtmlPage)};
  else if (fault.kind == "no_response")
    reply = {200, kGbkXml, GbkEmptyEnvelope()};
  else if (fault.kind == "soap_fault")
    reply = {500, kGbkXml, GbkFaultEnvelope("soap:Server", "服务器内部错误")};
  else if (fault.kind == "fault_200")
    reply = {200, kGbkXml, GbkFaultEnvelope("soap:Server", "服务器内部错误")};
  else if (fault.kind == "form_body")
    reply = {200, kGbkText, fault.body};
  else
    reply = {200, kGbkXml, fault.body}; // raw
  // A nonzero httpStatus overrides the per-kind status, so an HTML page can go out as 503.
  if (fault.httpStatus != 0) reply.status = fault.httpStatus;
  return reply;
}

Reply NormalReply(GatewayState& state, const ServerOptions& options, const httplib::Request& req,
                  const std::string& body) {
  if (req.method != "POST") return {405, kGbkText, smevo::Utf8ToGbk("只接受POST请求")};
  // The two form paths are checked before the /vlimserver/ prefix, which answers 404 to any other
  // page under it; all remaining paths go to the SOAP handler.
  if (req.path == kSubmitPath || req.path == kCancelPath) return HandleForm(state, req.path, body);
  if (req.path.rfind("/vlimserver/", 0) == 0) return {404, kGbkText, smevo::Utf8ToGbk("页面不存在")};
  return HandleSoap(state, options.serviceNamespace, req.get_header_value("SOAPAction"), body);
}

void Send(httplib::Response& res, const Reply& reply) {
  res.status = reply.status;
  res.set_content(reply.body, reply.contentType.c_str());
}

void Traffic(GatewayState& state, const ServerOptions& options, const httplib::Request& req,
             httplib::Response& res, const std::string& body) {
  state.LogRequest({req.method, req.path, req.get_header_value("SOAPAction"),
                    req.get_header_value("Content-Type"), body, req.remote_port});
  try {
    std::optional<Fault> fault = state.TakeFault();
    // The delay comes first for every kind, drop included; a fault of kind "delay" then falls
    // through to the normal answer.
    if (fault && fault->delayMs > 0) Delay(fault->delayMs);
    if (fault && fault->kind == "drop") {
      if (!DropConnection(req)) {
        std::fprintf(stderr, "gateway-sim: could not find the connection to drop\n");
        Send(res, {500, kGbkText, "drop failed"});
      }
      return;
    }
    if (fault && fault->kind != "delay") return Send(res, FaultReply(*fault));
    Send(res, NormalReply(state, options, req, body));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "gateway-sim: %s %s failed: %s\n", req.method.c_str(), req.path.c_str(), e.what());
    // Any exception raised while choosing or building the answer becomes a generic 500 SOAP fault.
    Send(res, {500, kGbkXml, GbkFaultEnvelope("soap:Server", "服务器内部错误")});
  }
}

} // namespace

void CancelDelays() { gDelaysCancelled = true; }

void CloseClientConnections(int port) {
  ForEachConnection([port](int fd, int localPort, int) {
    if (localPort == port) ::shutdown(fd, SHUT_RDWR);
    // Returning false keeps the scan going, so every connection on the port is shut down, not just
    // the first.
    return false;
  });
}

void RegisterRoutes(httplib::Server& server, GatewayState& state, const ServerOptions& options) {
  RegisterAdmin(server, state);
  // Everything outside /_admin/. POST bodies are read whole through a content
  // reader, so the library leaves form bodies alone (no parsing or size cap).
  const std::string outsideAdmin = R"((?!/_admin(?:/|$)).*)";
  server.Post(outsideAdmin, [&state, &options](const httplib::Request& req, httplib::Response& res,
                                               const httplib::ContentReader& reader) {
    std::string body;
    // Returning true asks the reader for the next chunk until the body is complete.
    reader([&body](const char* data, std::size_t length) {
      body.append(data, length);
      return true;
    });
    Traffic(state, options, req, res, body);
  });
  auto other = [&state, &options](const httplib::Request& req, httplib::Response& res) {
    // Non-POST methods use the body the library has already read into req.body.
    Traffic(state, options, req, res, req.body);
  };
  server.Get(outsideAdmin, other);
  server.Put(outsideAdmin, other);
  server.Delete(outsideAdmin, other);
  if (options.verbose) {
    server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
      std::fprintf(stderr, "gateway-sim: %s %s -> %d\n", req.method.c_str(), req.path.c_str(), res.status);
    });
  }
}

} // namespace sim
