// ctest's fixture for the Firebird server of the tests: "start STATE" makes and starts the
// server and writes where it is (folder, port, process, SYSDBA's password) to the file STATE;
// "stop STATE" stops it and removes its folder. A failure to start fails the fixture, and with
// it every test that needs the server.
#include "platform/Failure.h"
#include "support/FirebirdServer.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 3 ||
        (arguments[1] != QLatin1String("start") && arguments[1] != QLatin1String("stop"))) {
        std::fprintf(stderr, "usage: firebird_server_fixture start|stop STATE-FILE\n");
        return 2;
    }
    const QString state = arguments[2];
    try {
        if (arguments[1] == QLatin1String("start")) {
            if (QFile::exists(state)) // left by a run that was killed: its server goes first
                Testing::FirebirdServer::load(state).stop();
            Testing::FirebirdServer server = Testing::FirebirdServer::start();
            try {
                server.save(state);
            } catch (...) {
                server.stop();
                throw;
            }
            std::printf("Firebird on 127.0.0.1:%d\n", server.port());
        } else {
            Testing::FirebirdServer::load(state).stop();
            QFile::remove(state);
        }
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", Platform::textOf(error).toLocal8Bit().constData());
        return 1;
    }
}
