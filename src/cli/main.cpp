#include "cli/Command.h"
#include "platform/Failure.h"

#include <QCoreApplication>

#include <cstdio>
#include <functional>
#include <map>

#if defined(__SANITIZE_ADDRESS__)
// Sanitizer builds only: the Firebird client and engine keep process-long allocations that
// LeakSanitizer would report at exit, turning a good run into a failed exit status.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfbclient\nleak:libEngine12\nleak:libfontconfig\nleak:libQt6Gui\n"
           "leak:libQt6Core\nleak:libQt6WebEngineCore\nleak:libdbus\nleak:libglib\n";
}
#endif


namespace {

void printUsage()
{
    std::fprintf(stderr,
                 "uso: integrador-cli <comando> ...\n"
                 "  check                           testa a conexão com o banco de dados\n"
                 "  config get SECAO CHAVE          mostra o valor de uma configuração\n"
                 "  config set SECAO CHAVE VALOR    grava uma configuração (segredos protegidos)\n"
                 "  send [--reenviar] DATA CHEGADA ROTA PLACA\n"
                 "                                  envia a viagem ao serviço de viagens\n"
                 "  document DATA CHEGADA ROTA PLACA  mostra o documento que o envio postaria\n"
                 "  journal [QUANTIDADE]            lista os últimos envios desta estação\n");
}

// Failures go to stderr on one line, whatever line breaks the text carries.
void printFailure(const QString& text)
{
    QString line = text;
    line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    std::fprintf(stderr, "integrador-cli: %s\n", line.toLocal8Bit().constData());
}

using Command = std::function<int(const QStringList&)>;

const std::map<QString, Command>& commands()
{
    static const std::map<QString, Command> table = {
        {QStringLiteral("config"), Cli::configCommand},
        {QStringLiteral("check"), Cli::checkCommand},
        {QStringLiteral("send"), Cli::sendCommand},
        {QStringLiteral("document"), Cli::documentCommand},
        {QStringLiteral("journal"), Cli::journalCommand},
    };
    return table;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    if (arguments.isEmpty()) {
        printUsage();
        return Cli::Usage;
    }
    const auto command = commands().find(arguments.takeFirst());
    if (command == commands().end()) {
        printUsage();
        return Cli::Usage;
    }
    try {
        return command->second(arguments);
    } catch (const std::exception& error) {
        printFailure(Platform::textOf(error));
        return Cli::Failed;
    }
}
