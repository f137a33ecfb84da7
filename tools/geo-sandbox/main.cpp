// corvana-geo-sandbox: the geocoding service stand-in as a program of its own, for the demo and
// for trying the client by hand. It listens on 127.0.0.1 only and prints its base address on
// the first line of standard output (GEOLOCALIZACAO/URL takes it as it is); it stops on SIGINT
// or SIGTERM.
#include "GeoSandbox.h"

#include "httpserver/StopSignals.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace {

void usage() {
    std::fprintf(stderr,
                 "uso: corvana-geo-sandbox (--key CHAVE | --key-env VARIAVEL) [--miss TEXTO]... "
                 "[--limit-rps N] [--log ARQUIVO]\n");
}

} // namespace

int main(int argc, char** argv) {
    const LocalHttp::StopSignals stopSignals;

    QCoreApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();

    GeoSandbox::Options options;
    bool hasKey = false;
    while (!arguments.isEmpty()) {
        const QString option = arguments.takeFirst();
        if (arguments.isEmpty()) {
            usage();
            return 2;
        }
        const QString value = arguments.takeFirst();
        if (option == QLatin1String("--key")) {
            options.key = value;
            hasKey = true;
        } else if (option == QLatin1String("--key-env")) {
            // Keeps the key off the process list.
            options.key = qEnvironmentVariable(value.toLocal8Bit().constData());
            hasKey = true;
        } else if (option == QLatin1String("--miss")) {
            options.misses.append(value);
        } else if (option == QLatin1String("--limit-rps")) {
            bool ok = false;
            options.limitPerSecond = value.toInt(&ok);
            if (!ok || options.limitPerSecond < 0) {
                usage();
                return 2;
            }
        } else if (option == QLatin1String("--log")) {
            options.logFile = value;
        } else {
            usage();
            return 2;
        }
    }
    if (!hasKey || options.key.isEmpty()) {
        usage();
        return 2;
    }

    GeoSandbox sandbox(options);
    LocalHttp::Server server;
    sandbox.serve(server);
    stopSignals.serve(server);
    return 0;
}
