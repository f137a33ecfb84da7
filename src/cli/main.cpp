#include "cli/Command.h"
#include "database/EngineConfiguration.h"
#include "platform/CoreDumps.h"
#include "platform/Failure.h"
#include "platform/TerminationSignals.h"

#include <QCoreApplication>

#include <cstdio>
#include <functional>
#include <vector>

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

using Run = std::function<int(const QStringList&)>;

// One row per command: its name, what runs it, its usage lines and what it does. The general
// help, `help COMMAND`, the man page and the bash completion list these commands.
struct Command {
    const char* name;
    Run run;
    const char* usage; // one line per form, without the program name
    const char* help;  // what `help COMMAND` explains below the usage
};

int help(const QStringList& arguments);

const std::vector<Command>& commands()
{
    static const std::vector<Command> table = {
        {"check", Cli::checkCommand, "check",
         "Testa a conexão com o banco de dados do config.ini, como a verificação da partida do\n"
         "programa, sem janela. Mostra uma linha: \"Conectado: ...\" (status 0) ou\n"
         "\"Não conectado: ...\" com o motivo (status 1).\n"},
        {"config", Cli::configCommand,
         "config get SECAO CHAVE\nconfig set SECAO CHAVE VALOR\nconfig set SECAO CHAVE -\nconfig path",
         "get mostra o valor de uma configuração (linha vazia quando não existe); set grava o\n"
         "valor (as senhas e chaves são gravadas protegidas); com \"-\" no lugar do valor, ele\n"
         "vem da entrada padrão, sem eco num terminal, e não fica na linha de comando; path\n"
         "mostra qual config.ini está em uso: o que está ao lado do executável, quando existe ou\n"
         "a pasta aceita gravação, ou $XDG_CONFIG_HOME/IntegradorCorvana/config.ini.\n"},
        {"send", Cli::sendCommand, "send [--reenviar] DATA CHEGADA ROTA PLACA",
         "Envia ao serviço de viagens a viagem da data de emissão, rota e placa, como o botão\n"
         "\"Enviar Viagem\" da tela de viagens, e mostra uma linha por pedido. Datas no formato\n"
         "aaaa-mm-dd. Um envio anterior desta estação que ficou sem resposta (o serviço pode\n"
         "ter recebido a viagem) faz o comando recusar; --reenviar envia de novo mesmo assim.\n"
         "Também recusa, salvo com --reenviar, a viagem que outra estação marcou como enviada\n"
         "depois que a lista foi lida; e nunca envia a que outra estação está enviando.\n"
         "Uma resposta já recebida e não gravada é gravada sem novo envio.\n"},
        {"document", Cli::documentCommand, "document DATA CHEGADA ROTA PLACA",
         "Mostra o documento JSON exato que o envio dessa viagem postaria, sem entrar no serviço.\n"
         "Datas no formato aaaa-mm-dd.\n"},
        {"geocode", Cli::geocodeCommand, "geocode",
         "Preenche a latitude e a longitude dos clientes que não as têm, pelo serviço de\n"
         "geolocalização configurado (GEOLOCALIZACAO), como a tela \"Localização Cadastro\".\n"
         "Mostra uma linha por cliente e um resumo; status 1 quando a execução parou ou falhou.\n"},
        {"journal", Cli::journalCommand, "journal [QUANTIDADE]",
         "Lista os últimos envios de viagens desta estação (20 quando a quantidade não é dada)\n"
         "e o estado de cada um: enviando, respondida ou gravada.\n"},
        {"help", help, "help [COMANDO]", "Mostra o uso de todos os comandos ou de um só.\n"},
    };
    return table;
}

const Command* find(const QString& name)
{
    for (const Command& command : commands())
        if (name == QLatin1String(command.name))
            return &command;
    return nullptr;
}

void printUsageLines(std::FILE* stream, const Command& command)
{
    for (const QString& line : QString::fromUtf8(command.usage).split(QLatin1Char('\n')))
        std::fprintf(stream, "  integrador-cli %s\n", line.toUtf8().constData());
}

void printUsage(std::FILE* stream)
{
    std::fprintf(stream, "uso: integrador-cli COMANDO [ARGUMENTOS]\n\ncomandos:\n");
    for (const Command& command : commands())
        printUsageLines(stream, command);
    std::fprintf(stream,
                 "  integrador-cli --help | --version\n\n"
                 "status de saída: 0 sucesso, 1 falha (uma linha no erro padrão), 2 uso incorreto.\n");
}

int help(const QStringList& arguments)
{
    if (arguments.isEmpty()) {
        printUsage(stdout);
        return Cli::Ok;
    }
    const Command* command = arguments.size() == 1 ? find(arguments[0]) : nullptr;
    if (command == nullptr) {
        std::fprintf(stderr, "integrador-cli: comando desconhecido: %s\n",
                     arguments.join(QLatin1Char(' ')).toUtf8().constData());
        return Cli::Usage;
    }
    std::printf("uso:\n");
    printUsageLines(stdout, *command);
    std::printf("\n%s", command->help);
    return Cli::Ok;
}

// Failures go to stderr on one line, whatever line breaks the text carries.
void printFailure(const QString& text)
{
    QString line = text;
    line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    std::fprintf(stderr, "integrador-cli: %s\n", line.toLocal8Bit().constData());
}

} // namespace

int main(int argc, char** argv)
{
    // A crash must not write the settings' secrets into a core file.
    Platform::disableCoreDumps();
    // The program may have the same embedded file open: both run the engine in SuperClassic.
    Database::EngineConfiguration::apply();
    // Ctrl+C or a kill end the tool at once, also while it waits for a database server.
    Platform::endAtTerminationSignals();
    QCoreApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    if (arguments.isEmpty()) {
        printUsage(stderr);
        return Cli::Usage;
    }
    const QString name = arguments.takeFirst();
    if (name == QLatin1String("--help") || name == QLatin1String("-h") || name == QLatin1String("help"))
        return help(arguments);
    if (name == QLatin1String("--version") || name == QLatin1String("-V")) {
        std::printf("integrador-cli %s\n", CORVANA_VERSION);
        return Cli::Ok;
    }
    const Command* command = find(name);
    if (command == nullptr) {
        std::fprintf(stderr, "integrador-cli: comando desconhecido: %s\n"
                             "Use \"integrador-cli --help\" para ver os comandos.\n",
                     name.toUtf8().constData());
        return Cli::Usage;
    }
    try {
        return command->run(arguments);
    } catch (const std::exception& error) {
        printFailure(Platform::textOf(error));
        return Cli::Failed;
    }
}
