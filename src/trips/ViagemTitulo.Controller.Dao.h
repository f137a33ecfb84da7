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
    QString enviado;   // its ENVIADO as pBuscarViagem read it; empty when none
    // ENVIADO of the trip as the station's trip list showed it when the user sent it; empty
    // when the caller has no list (then what pBuscarViagem read stands for it).
    QString enviado_na_lista;
    // The batches built by this object, in the order built; owned by it.
    std::vector<std::unique_ptr<TViagemTitulo>> listapedidos;

    void Setdata(const QDate& value) { data = value; }
    void Setdata_saida(const QDate& value) { data_saida = value; }
    void Setrota(int32_t value) { rota = value; }
    void Setplaca(const QString& value) { placa = value; }
    void Setcodviagem(const QString& value) { codviagem = value; }
    void Setid_viagem(const QString& value) { id_viagem = value; }
    void Setenviado_na_lista(const QString& value) { enviado_na_lista = value; }

    // Shown when another station holds the trip that this one is about to send.
    static inline const QString ViagemEmEnvio =
        QStringLiteral("Esta viagem está sendo enviada por outra estação.");
    // Shown when other stations hold the trips table for too long (creating a day's trips, or,
    // on Firebird, sending trips while this one would create some).
    static inline const QString CriacaoOcupada =
        QStringLiteral("A tabela de viagens está ocupada por outra estação (viagens de %1) há "
                       "mais de %2 s. Tente novamente em instantes.");
    static inline const QString CriacaoFalhou =
        QStringLiteral("As viagens de %1 não foram criadas: %2");
    // Seconds a station waits for another one creating trips.
    static constexpr int esperaCriacao = 30;

    // Opens the trip list cdsPesqViagem with the trips of `data` (those whose route exists),
    // first creating the date's trips when it has none. Pending edits of the list are dropped.
    // When the creation fails the list shows what is stored, and the failure is thrown unless
    // the date has trips after all (another station made them).
    void pPesquisarViagens();
    // Creates the trips of `data` unless VIAGENS has some for that date: one per route and
    // vehicle plate of the date's orders, consecutive IDs from the next free one, one common
    // COD_VIAGEM, ENVIADO "N", the plate of the route's vehicle or none. The check and the
    // inserts run in one transaction that keeps every other creator out (VIAGENS reserved for
    // writing; see Database::TransactionOptions), so stations that search a new date at once
    // make its trips once: the one that waited finds them and creates none. Whole or nothing;
    // true when trips were created. Throws CriacaoOcupada after waiting esperaCriacao seconds,
    // and CriacaoFalhou with the database's reason.
    bool pCadastrarRotasVeiculos();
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
    // Claims the trip id_viagem for a send: starts the send's one transaction on the module's
    // connection and locks the trip's row in it, without waiting, until fGravarEnvio commits
    // or pLiberarViagem rolls it back. Throws ViagemEmEnvio when another station holds the
    // row, and a failure when the trip is no longer stored. Returns ENVIADO as stored now.
    QString fReservarViagem();
    // Ends a claim that fGravarEnvio did not: rolls its transaction back. Never throws.
    void pLiberarViagem();
    bool reservada() const { return m_reservada; }
    // Records what the service accepted, whole or not at all: every order of vPedidos attached
    // to the trip id_viagem and the trip marked as sent, in one transaction, committed once
    // (the claim's, when this object holds one, which then ends).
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
    bool m_reservada = false;
};
