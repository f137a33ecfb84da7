/*
 * Prints recent entries of the send journal as a fixed-width table on stdout, reading them through
 * SendJournal and changing nothing itself.
 */
#include "cli/Command.h"
#include "trips/SendJournal.h"

#include <cstdio>

namespace Cli {

// journal [N]: the last N sends of this workstation (20 by default), newest first, with their
// state: "enviando" (posted, no answer), "respondida" (answered, not recorded), "gravada".
int journalCommand(const QStringList& arguments) {
    int count = 20;
    // With one argument toInt overwrites this flag, so "abc" is rejected there, while "0" and "-3"
    // fall to the count test. Two or more arguments leave it false.
    bool isNumber = arguments.size() <= 1;
    if (arguments.size() == 1)
        count = arguments[0].toInt(&isNumber);
    if (!isNumber || count <= 0) {
        std::fprintf(stderr, "uso: integrador-cli journal [QUANTIDADE]\n");
        return Usage;
    }
    SendJournal journal;
    const QList<SendJournal::Send> sends = journal.recent(count);
    // An empty journal counts as success; the path shows which file was consulted.
    if (sends.isEmpty()) {
        std::printf("Nenhum envio no diário (%s).\n", journal.path().toLocal8Bit().constData());
        return Ok;
    }
    std::printf("%-16s  %-10s  %7s  %-10s  %5s  %-10s  %7s  %s\n", "Envio", "Estado", "Viagem",
                "Data", "Rota", "Placa", "Pedidos", "Documento (SHA-256)");
    for (const SendJournal::Send& send : sends) {
        // The widths repeat those of the header and must change with them. A longer value pushes
        // its row to the right instead of being cut; only the hash is shortened, to 16 characters.
        std::printf(
            "%-16s  %-10s  %7lld  %-10s  %5d  %-10s  %7lld  %s\n",
            send.quando.toString(QStringLiteral("dd/MM/yyyy HH:mm")).toLocal8Bit().constData(),
            send.estado.toLocal8Bit().constData(), static_cast<long long>(send.viagem),
            send.data.toString(QStringLiteral("dd/MM/yyyy")).toLocal8Bit().constData(),
            int(send.rota), send.placa.toLocal8Bit().constData(),
            static_cast<long long>(send.pedidos.size()),
            send.hash.left(16).toLocal8Bit().constData());
    }
    return Ok;
}

} // namespace Cli
