// corvana-lookup-sandbox: the connection-lookup server stand-in as a program of its own, for the
// demo and for trying the setup dialog's "Busca Conexao do Servidor" by hand. It listens on
// 127.0.0.1 only and prints its base address (the value for EMPRESA/URL_CONEXAO) on the first
// line of standard output; it stops on SIGINT or SIGTERM.
#include "LookupSandbox.h"

#include "httpserver/StopSignals.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace {

void usage() {
    std::fprintf(stderr, "uso: corvana-lookup-sandbox --mapa ARQUIVO "
                         "(--senha SENHA | --senha-env VARIAVEL)\n"
                         "  ARQUIVO: uma linha CNPJ=caminho por empresa\n");
}

} // namespace

int main(int argc, char** argv) {
    const LocalHttp::StopSignals stopSignals;

    QCoreApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();

    QString mapFile;
    LookupSandbox::Options options;
    bool hasPassword = false;
    while (arguments.size() >= 2) {
        const QString option = arguments.takeFirst();
        const QString value = arguments.takeFirst();
        if (option == QLatin1String("--mapa")) {
            mapFile = value;
        } else if (option == QLatin1String("--senha")) {
            options.password = value;
            hasPassword = true;
        } else if (option == QLatin1String("--senha-env")) {
            // Keeps the password off the process list.
            options.password = qEnvironmentVariable(value.toLocal8Bit().constData());
            hasPassword = true;
        } else {
            usage();
            return 2;
        }
    }
    if (!arguments.isEmpty() || mapFile.isEmpty() || !hasPassword) {
        usage();
        return 2;
    }

    try {
        options.paths = LookupSandbox::readMap(mapFile);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "corvana-lookup-sandbox: %s\n", error.what());
        return 1;
    }

    const LookupSandbox sandbox(options);
    LocalHttp::Server server;
    sandbox.serve(server);
    stopSignals.serve(server);
    return 0;
}
