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
//   listapedidos.front(); fGravarEnvio with the orders the service processed.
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
    // Attaches order vNrPedido of `data` to the trip id_viagem: inside the caller's transaction
    // when there is one, else at once. An order already in another trip stays there; true when
    // the order is now in this trip. Fails when id_viagem is no number (no trip was found).
    bool fGravarPedido(const QString& vNrPedido);
    void pGravarPedido(const QString& vNrPedido) { fGravarPedido(vNrPedido); }
    // Marks the trip id_viagem as sent (ENVIADO "S"), inside the caller's transaction when there
    // is one. Fails when id_viagem is no number, when the trip is no longer stored, and when the
    // database refuses the change.
    void pMarcarViagemEnviada();
    // Records what the service accepted, whole or not at all: every order of vPedidos attached
    // to the trip id_viagem and the trip marked as sent, in one transaction, committed once.
    // Any failure rolls all of it back and is thrown. Returns the orders that were not attached
    // because they are no longer free (in another trip, or gone). Afterwards the trip list, when
    // open without pending edits, is read again so it shows what is stored, on the same row.
    QStringList fGravarEnvio(const QStringList& vPedidos);
    // A name for the database the trip list is on: the same trip ID means the same trip only in
    // the same database.
    QString fBanco() const;
    // Opens cdsPesqPedido with the orders attached to the trip whose ID is vCodViagem, by
    // order number.
    void pPesqPedido(int32_t vCodViagem);

private:
    static TdmViagem& dm();
    qint64 fIdViagem() const;
    void pReabrirLista();
};
