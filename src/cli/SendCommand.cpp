#include "cli/Command.h"
#include "cli/TripCommand.h"
#include "platform/Failure.h"
#include "trips/http.controller.Motorista.h"

#include <cstdio>

namespace Cli {

// send DATE ARRIVAL ROUTE PLATE: the search window's "Enviar Viagem" for the trip of that date,
// route and plate. The result lines go to stdout; a failed send ends with its reason on
// stderr and status 1.
int sendCommand(const QStringList& arguments) {
    const std::optional<TripArguments> trip = TripArguments::parse(arguments);
    if (!trip) {
        std::fprintf(stderr, "uso: integrador-cli send AAAA-MM-DD AAAA-MM-DD ROTA PLACA\n");
        return Usage;
    }
    TripSession session(*trip);
    session.storeEdits();

    THttpMotorista client;
    session.prepare(client);
    const bool sent = client.FEnviarDadosObj();

    QStringList lines = client.retornomensagem();
    if (!sent)
        lines.removeLast(); // the failure's own line, which goes to stderr below
    for (const QString& line : lines)
        std::printf("%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
    if (!sent)
        throw Platform::Failure(client.falha());
    return Ok;
}

} // namespace Cli
