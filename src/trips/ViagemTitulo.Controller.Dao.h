#pragma once

#include "database/Value.h"
#include "trips/ViagemHeader.Controller.h"
#include "trips/ViagemTitulo.Controller.h"

#include <QDate>
#include <QHash>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class TdmViagem;

// The trip assembly: keeps the trips table VIAGENS, builds trip batches from the open orders and
// records what the trip service accepted. It works on the result sets of the trip data module
// dmViagem, which must exist. The batch members inherited from TViagemTitulo are not used: every
// batch built is a separate object in listapedidos.
//
// How the other windows use it:
// - search window: Setdata + pPesquisarViagens on each search; pGravarViagem before a send so
//   that grid edits are stored; pPesqPedido(ID of the selected row) for a trip's orders.
// - a send: Setdata, Setdata_saida, Setrota, Setplaca; pMontarLista; write
//   listapedidos.front(); pGravarPedido for each order the service processed;
//   pMarcarViagemEnviada.
//
// Database errors reach the caller as Platform::Failure with the database's text, except where
// an operation says otherwise.
class TViagemTituloDao : public TViagemTitulo {
public:
    TViagemTituloDao() = default;
    ~TViagemTituloDao() override;
    TViagemTituloDao(const TViagemTituloDao&) = delete;
    TViagemTituloDao& operator=(const TViagemTituloDao&) = delete;

    QDate data;        // issue date of the orders, and date of the trip
    QDate data_saida;  // arrival date, used only for TripExpectedEndDate
    int32_t rota = 0;  // CAD_ROTA.ID
    QString placa;     // vehicle plate
    QString codviagem; // COD_VIAGEM of the trip found by pBuscarViagem; empty when none
    QString id_viagem; // ID of that trip; empty when none
    // The batches built by this object, in the order built; owned by it.
    std::vector<std::unique_ptr<TViagemTitulo>> listapedidos;

    void Setdata(const QDate& value) { data = value; }
    void Setdata_saida(const QDate& value) { data_saida = value; }
    void Setrota(int32_t value) { rota = value; }
    void Setplaca(const QString& value) { placa = value; }
    void Setcodviagem(const QString& value) { codviagem = value; }
    void Setid_viagem(const QString& value) { id_viagem = value; }

    // Opens the trip list cdsPesqViagem with the trips of `data` (those whose route exists),
    // first creating the date's trips when it has none. Pending edits of the list are dropped.
    void pPesquisarViagens();
    // Appends one trip per route and vehicle plate of the date's orders to the open trip list
    // and applies it: consecutive IDs from the next free one, one common COD_VIAGEM, ENVIADO
    // "N", the plate of the route's vehicle or none. A failed apply leaves nothing pending.
    void pCadastrarRotasVeiculos();
    // Applies the pending edits of the trip list; if the apply fails they are discarded, so the
    // list shows the rows as read, and nothing is reported.
    void pGravarViagem();
    // Finds the trip of `data`, `rota` and `placa` (exact plate) and sets codviagem and
    // id_viagem from its first row, or empties both.
    void pBuscarViagem();
    // Opens cdsPedido with the orders of `data` whose customer is on route `rota` and which are
    // in no trip yet.
    void pAbrirPedidos();
    // The row of customer vCodCli by column name (empty when there is none), read through
    // qryCadastro, which is closed again before the call returns.
    QHash<QString, Database::Value> pAbrirCadastro(int32_t vCodCli);
    // 1 for a natural person ("F" exactly), 2 for anything else.
    static int32_t fConverteTipoCli(const QString& vTipo);
    // One stop per order row of the open cdsPedido, from its current row to its end, with the
    // customer's values and the trip's. The customer values come from the customer columns
    // that cdsPedido reads with each order (the row pAbrirCadastro would find), so the batch
    // costs no statement per order; the setting VIAGEM/APP is read once for the whole batch.
    std::vector<TViagemHeader> FRetornaObjHeader();
    // Looks up the trip, opens its orders and appends one batch built from them to
    // listapedidos (a batch with no stops when every order of the route and day is in a trip).
    void pMontarLista();
    // Attaches order vNrPedido to the trip id_viagem, at once. Fails when id_viagem is no number
    // (no trip was found): the order then stays in no trip.
    void pGravarPedido(const QString& vNrPedido);
    // Marks the current row of the trip list as sent and applies the list; a failed apply is
    // discarded silently. Fails when the trip list is closed or empty.
    void pMarcarViagemEnviada();
    // Opens cdsPesqPedido with the orders attached to the trip whose ID is vCodViagem, by
    // order number.
    void pPesqPedido(int32_t vCodViagem);

private:
    static TdmViagem& dm();
};
