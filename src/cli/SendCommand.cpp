#include "cli/Command.h"
#include "cli/TripCommand.h"
#include "platform/Failure.h"
#include "trips/SendFault.h"
#include "trips/http.controller.Motorista.h"

#include <csignal>
#include <cstdio>

namespace Cli {

namespace {

// For the tests that kill a send at one of its named points (see DEVELOPERS.md): with
// INTEGRADOR_CLI_PARAR_EM naming a point, the tool stops itself there (SIGSTOP) and waits for
// whatever the test does to it, as a process frozen at that moment.
void installStopPoint() {
    const QString name = qEnvironmentVariable("INTEGRADOR_CLI_PARAR_EM");
    if (name.isEmpty())
        return;
    const std::optional<SendFault::Point> stopAt = SendFault::fromName(name);
    if (!stopAt)
        throw Platform::Failure(
            QStringLiteral("INTEGRADOR_CLI_PARAR_EM: ponto desconhecido \"%1\".").arg(name));
    SendFault::install([point = *stopAt](SendFault::Point reached) {
        if (reached != point)
            return;
        std::fflush(stdout);
        std::raise(SIGSTOP);
    });
}

} // namespace

// send [--reenviar] DATE ARRIVAL ROUTE PLATE: the search window's "Enviar Viagem" for the trip
// of that date, route and plate. The result lines go to stdout; a failed send ends with its
// reason on stderr and status 1. When the last send of the trip had no answer the tool asks no
// question: it refuses, unless --reenviar says to post again.
int sendCommand(const QStringList& arguments) {
    QStringList rest = arguments;
    const bool reenviar = rest.removeAll(QStringLiteral("--reenviar")) > 0;
    const std::optional<TripArguments> trip = TripArguments::parse(rest);
    if (!trip) {
        std::fprintf(stderr,
                     "uso: integrador-cli send [--reenviar] AAAA-MM-DD AAAA-MM-DD ROTA PLACA\n");
        return Usage;
    }
    installStopPoint();
    TripSession session(*trip);
    session.storeEdits();

    THttpMotorista client;
    session.prepare(client);
    client.SetReenvio(reenviar ? THttpMotorista::Reenvio::Permitir
                               : THttpMotorista::Reenvio::Recusar);
    const bool sent = client.FEnviarDadosObj();

    QStringList lines = client.retornomensagem();
    if (!sent)
        lines.removeLast(); // the failure's own line, which goes to stderr below
    for (const QString& line : lines)
        std::printf("%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
    if (!sent) {
        if (client.reenvioPendente())
            throw Platform::Failure(client.falha() +
                                    QStringLiteral(" Para enviar novamente, use integrador-cli "
                                                   "send --reenviar."));
        throw Platform::Failure(client.falha());
    }
    return Ok;
}

} // namespace Cli
