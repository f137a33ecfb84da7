#include "cli/Command.h"
#include "cli/TripCommand.h"
#include "trips/http.controller.Motorista.h"

#include <cstdio>

namespace Cli {

// document DATE ARRIVAL ROUTE PLATE: the exact bytes that a send of that trip would post, for
// support to look at; nothing is sent and nobody logs in. The times of day in the document are
// those of the moment it is built.
int documentCommand(const QStringList& arguments) {
    const std::optional<TripArguments> trip = TripArguments::parse(arguments);
    if (!trip) {
        std::fprintf(stderr, "uso: integrador-cli document AAAA-MM-DD AAAA-MM-DD ROTA PLACA\n");
        return Usage;
    }
    TripSession session(*trip);

    THttpMotorista client;
    session.prepare(client);
    // A send that would stop at the plate or route check posts no document either.
    client.FValidarDados();
    const QByteArray document = client.fDocumentoViagem();
    std::fwrite(document.constData(), 1, size_t(document.size()), stdout);
    std::fflush(stdout);
    return Ok;
}

} // namespace Cli
