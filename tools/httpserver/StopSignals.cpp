/*
 * Waits for a blocked SIGINT or SIGTERM, so server.stop() runs in ordinary code, not in a handler.
 */
#include "httpserver/StopSignals.h"

#include <pthread.h>

#include <cstdio>

namespace LocalHttp {

StopSignals::StopSignals() {
    sigemptyset(&m_signals);
    sigaddset(&m_signals, SIGINT);
    sigaddset(&m_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &m_signals, nullptr);
}

void StopSignals::serve(Server& server) const {
    std::printf("%s\n", server.baseUrl().c_str());
    // Without the flush, a piped address could sit buffered during the wait.
    std::fflush(stdout);
    int signal = 0;
    sigwait(&m_signals, &signal);
    server.stop();
}

} // namespace LocalHttp
