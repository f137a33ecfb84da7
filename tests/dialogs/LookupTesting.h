#pragma once

#include "httpserver/LocalServer.h"

#include <QString>

namespace Testing {

inline QString baseUrlOf(const LocalHttp::Server& server) {
    return QString::fromStdString(server.baseUrl());
}

// An address on 127.0.0.1 where nothing listens any more.
inline QString closedAddress() {
    LocalHttp::Server server;
    const QString url = baseUrlOf(server);
    server.stop();
    return url;
}

inline LocalHttp::Answer jsonAnswer(int status, const char* body) {
    return LocalHttp::Answer::text(status, body, "application/json; charset=utf-8");
}

} // namespace Testing
