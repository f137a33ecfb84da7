#pragma once

#include "httpserver/LocalServer.h"

#include <csignal>

namespace LocalHttp {

// What the sandbox programs share around their server: SIGINT and SIGTERM are blocked from
// construction on (make it before the server, so its threads inherit the mask and only the
// waiting thread sees them); serve() prints the server's address on stdout, waits for one of
// them and stops the server.
class StopSignals {
public:
    StopSignals();
    void serve(Server& server) const;

private:
    sigset_t m_signals;
};

} // namespace LocalHttp
