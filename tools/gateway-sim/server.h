// Wires the gateway's endpoints and the administration interface onto one
// HTTP server: every request outside /_admin/ is logged, may meet an
// injected fault, and is otherwise answered by the SOAP or form handlers.
#pragma once

#include <httplib.h>
#include <string>

#include "state.h"

namespace sim {

struct ServerOptions {
  std::string serviceNamespace;
  bool verbose = false;
};

void RegisterRoutes(httplib::Server& server, GatewayState& state, const ServerOptions& options);

// Cuts short every injected delay now running or yet to come, so that the
// server can stop without waiting for them.
void CancelDelays();
// Shuts down every connection accepted on the port, so that a stopping
// server's threads do not wait out the keep-alive time of idle clients.
void CloseClientConnections(int port);

} // namespace sim
