// corvana-trip-sandbox: the trip-planning service stand-in as a program of its own, for the demo
// and for trying the client by hand. It listens on 127.0.0.1 only and prints its base address
// on the first line of standard output; it stops on SIGINT or SIGTERM.
#include "TripSandbox.h"

#include "httpserver/StopSignals.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace {

void usage() {
    std::fprintf(stderr, "uso: corvana-trip-sandbox --folder PASTA --user USUARIO "
                         "(--password SENHA | --password-env VARIAVEL) [--token TOKEN] "
                         "[--reject PEDIDO=MOTIVO]...\n");
}

} // namespace

int main(int argc, char** argv) {
    const LocalHttp::StopSignals stopSignals;

    QCoreApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();

    TripSandbox::Options options;
    bool hasPassword = false;
    while (!arguments.isEmpty()) {
        const QString option = arguments.takeFirst();
        if (arguments.isEmpty()) {
            usage();
            return 2;
        }
        const QString value = arguments.takeFirst();
        if (option == QLatin1String("--folder")) {
            options.folder = value;
        } else if (option == QLatin1String("--user")) {
            options.user = value;
        } else if (option == QLatin1String("--password")) {
            options.password = value;
            hasPassword = true;
        } else if (option == QLatin1String("--password-env")) {
            // Keeps the password off the process list.
            options.password = qEnvironmentVariable(value.toLocal8Bit().constData());
            hasPassword = true;
        } else if (option == QLatin1String("--token")) {
            options.token = value;
        } else if (option == QLatin1String("--reject") && value.contains(QLatin1Char('='))) {
            const qsizetype equals = value.indexOf(QLatin1Char('='));
            options.rejections.insert(value.left(equals), value.mid(equals + 1));
        } else {
            usage();
            return 2;
        }
    }
    if (options.folder.isEmpty() || options.user.isEmpty() || !hasPassword) {
        usage();
        return 2;
    }

    TripSandbox sandbox(options);
    LocalHttp::Server server;
    sandbox.serve(server);
    stopSignals.serve(server);
    return 0;
}
