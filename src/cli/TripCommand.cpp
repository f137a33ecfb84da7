/*
 * Checks the arguments of the trip commands and rebuilds, without windows, the state from which a
 * trip is sent. The TripSession constructor connects, creates the data modules, points the
 * program's globals at them and searches the trip list for the row asked for. prepare() then
 * copies the arguments and that row's ENVIADO into the client. The globals refer to members of the
 * session, so the session must outlive the send.
 */
#include "cli/TripCommand.h"

#include "cli/Command.h"
#include "cli/CollectedMessages.h"
#include "platform/Failure.h"
#include "platform/MessageService.h"
#include "trips/http.controller.Motorista.h"

namespace Cli {

std::optional<TripArguments> TripArguments::parse(const QStringList& arguments) {
    if (arguments.size() != 4)
        return std::nullopt;
    const QString format = QStringLiteral("yyyy-MM-dd");
    TripArguments result;
    result.data = QDate::fromString(arguments[0], format);
    result.dataChegada = QDate::fromString(arguments[1], format);
    bool routeIsNumber = false;
    result.rota = arguments[2].toInt(&routeIsNumber);
    result.placa = arguments[3];
    // The flag is needed because toInt() gives 0 for text such as abc, which would otherwise pass
    // as route 0. A malformed or impossible date, such as 2024-02-30, comes back invalid.
    if (!result.data.isValid() || !result.dataChegada.isValid() || !routeIsNumber)
        return std::nullopt;
    return result;
}

TripSession::TripSession(const TripArguments& arguments) : m_arguments(arguments) {
    try {
        open();
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the globals are
        // cleared here; otherwise they would point at destroyed modules.
        release();
        throw;
    }
}

TripSession::~TripSession() {
    release();
}

void TripSession::open() {
    // The program's start-up order: connection (the start-up check, with no setup dialog to
    // fall back on), trip data module, HTTP module.
    DmConexao = &m_conexao;
    {
        CollectedMessages messages;
        if (!fConectaBD())
            throw Platform::Failure(connectionFailure(
                messages.text().isEmpty() ? QStringLiteral("Sem conexão com o banco de dados.")
                                          : messages.text(),
                m_conexao.FBConnection));
    }
    m_viagem = std::make_unique<TdmViagem>();
    dmViagem = m_viagem.get();
    m_http = std::make_unique<TdmHTTP>();
    dmHTTP = m_http.get();

    m_pesquisa.Setdata(m_arguments.data);
    m_pesquisa.pPesquisarViagens();

    Database::ClientDataSet& lista = *dmViagem->cdsPesqViagem;
    for (int row = 0; row < lista.recordCount(); ++row) {
        // The first matching row stays current after the return.
        lista.setRecNo(row);
        if (lista.fieldByName(QStringLiteral("COD_ROTA")).asInt() == m_arguments.rota &&
            lista.fieldByName(QStringLiteral("PLACA")).asString() == m_arguments.placa) {
            m_enviado = lista.fieldByName(QStringLiteral("ENVIADO")).asString();
            return;
        }
    }
    throw Platform::Failure(
        QStringLiteral("Nenhuma viagem da rota %1 com a placa \"%2\" em %3.")
            .arg(m_arguments.rota)
            .arg(m_arguments.placa, m_arguments.data.toString(QStringLiteral("dd/MM/yyyy"))));
}

void TripSession::release() {
    // Each global is cleared before its module is destroyed, and the modules go in the reverse
    // order of their creation.
    dmHTTP = nullptr;
    dmViagem = nullptr;
    m_http.reset();
    m_viagem.reset();
    DmConexao = nullptr;
}

void TripSession::prepare(THttpMotorista& client) const {
    client.FViagens->Setdata(m_arguments.data);
    client.FViagens->Setdata_saida(m_arguments.dataChegada);
    client.FViagens->Setrota(m_arguments.rota);
    client.FViagens->Setplaca(m_arguments.placa);
    // The trip list's row, as the window's would show it: a trip that another station sends
    // after it was read is refused unless --reenviar.
    client.FViagens->Setenviado_na_lista(m_enviado);
}

} // namespace Cli
