#pragma once

#include "database/uDmConexao.h"
#include "trips/Viagem.Model.Principal.h"
#include "trips/ViagemTitulo.Controller.Dao.h"
#include "web/uDmHttp.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

class THttpMotorista;

namespace Cli {

// DATE ARRIVAL ROUTE PLATE of the trip commands.
struct TripArguments {
    QDate data;
    QDate dataChegada;
    int32_t rota = 0;
    QString placa;

    // Dates as yyyy-mm-dd, the route as an integer, the plate as typed (it may be empty, as a
    // route without a vehicle gives). Nothing when the arguments are not that.
    static std::optional<TripArguments> parse(const QStringList& arguments);
};

// What the search window has in front of it when the user presses "Enviar Viagem": the
// program's modules on the database of config.ini, the trip list of the date open (its trips
// registered first when it had none) and the row of the route and plate current.
class TripSession {
public:
    // Throws Platform::Failure when the database cannot be reached or the list has no such row.
    explicit TripSession(const TripArguments& arguments);
    ~TripSession();
    TripSession(const TripSession&) = delete;
    TripSession& operator=(const TripSession&) = delete;

    // Stores pending edits of the trip list, as the window does before a send.
    void storeEdits() { m_pesquisa.pGravarViagem(); }
    // Gives the client's trip assembly the date, arrival date, route and plate of the send.
    void prepare(THttpMotorista& client) const;

private:
    void open();
    void release();

    TripArguments m_arguments;
    TDmConexao m_conexao;
    std::unique_ptr<TdmViagem> m_viagem;
    std::unique_ptr<TdmHTTP> m_http;
    TViagemTituloDao m_pesquisa;
    QString m_enviado; // ENVIADO of the trip's row as the list read it
};

} // namespace Cli
