// corvana-seed-demo PATH: creates the demo database for trying the program.
#include "DemoSeeder.h"

#include "platform/Failure.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "uso: corvana-seed-demo CAMINHO_DO_BANCO.FDB\n");
        return 2;
    }
    const QString path = QDir::current().absoluteFilePath(arguments.at(1));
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
