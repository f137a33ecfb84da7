// corvana-seed-demo [--] PATH: creates the demo database for trying the program.
#include "DemoSeeder.h"

#include "database/EngineConfiguration.h"
#include "platform/Failure.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char** argv) {
    // The same engine mode as the program and integrador-cli, which may open the file meanwhile.
    Database::EngineConfiguration::apply();
    QCoreApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    const char* usage = "uso: corvana-seed-demo [--] CAMINHO_DO_BANCO.FDB\n"
                        "  cria o banco de demonstração (Firebird) nesse caminho\n";
    if (arguments.size() == 1 &&
        (arguments[0] == QLatin1String("--help") || arguments[0] == QLatin1String("-h"))) {
        std::fputs(usage, stdout);
        return 0;
    }
    // An option is never taken for a file name: "--" ends the options.
    const bool endOfOptions = !arguments.isEmpty() && arguments[0] == QLatin1String("--");
    if (endOfOptions)
        arguments.removeFirst();
    if (!endOfOptions && !arguments.isEmpty() && arguments[0].startsWith(u'-')) {
        std::fprintf(stderr, "corvana-seed-demo: opção desconhecida: %s\n%s",
                     arguments[0].toLocal8Bit().constData(), usage);
        return 2;
    }
    if (arguments.size() != 1) {
        std::fputs(usage, stderr);
        return 2;
    }
    const QString path = QDir::current().absoluteFilePath(arguments.at(0));
    try {
        Fixtures::seedDemoDatabase(path, QDate::currentDate());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "corvana-seed-demo: %s\n",
                     Platform::textOf(error).toLocal8Bit().constData());
        return 1;
    }
    std::printf("Banco de demonstração criado em %s\n", path.toLocal8Bit().constData());
    return 0;
}
