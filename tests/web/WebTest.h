#pragma once

#include "httpserver/LocalServer.h"
#include "support/TestFolder.h"
#include "web/uClasse.HTTP.h"
#include "web/uDmHttp.h"

#include <QString>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace Testing {

inline std::string str(const QString& text) {
    return text.toStdString();
}
inline QString qstr(const std::string& text) {
    return QString::fromStdString(text);
}

// A config.ini folder, a local server and the program's HTTP module made for the test, with
// dmHTTP pointing at it. The module goes before the server, so the server never waits for the
// client's kept-alive connection when it stops.
class WebTest : public ::testing::Test {
protected:
    explicit WebTest(const char* config = "[API]\nTEMPO_CONEXAO=2\nTEMPO_LIMITE=5\n") {
        restartModule(config);
    }
    ~WebTest() override {
        module.reset();
        server.stop();
    }

    // A new module (and with it a new client) made after writing config.ini.
    void restartModule(const char* config) {
        module.reset();
        folder.writeConfig(config);
        module = std::make_unique<TdmHTTP>();
        dmHTTP = module.get();
    }

    // A transport object aimed at base (the server when empty).
    std::unique_ptr<Thttp> transport(const std::string& base = std::string(),
                                     const QString& enpoint = QString()) const {
        auto http = std::make_unique<Thttp>();
        http->fUrl = qstr(base.empty() ? server.baseUrl() : base);
        http->fEnpoint = enpoint;
        return http;
    }

    Testing::TestFolder folder;
    LocalHttp::Server server;
    std::unique_ptr<TdmHTTP> module;
};

} // namespace Testing
