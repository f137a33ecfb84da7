#pragma once

#include "database/ClientDataSet.h"
#include "database/Connection.h"
#include "database/DataSetModel.h"

#include <QObject>

class TViagemGridModel;

// The trip data module: the result sets of trip dispatch, all on the program's one connection.
// It lives for the whole run (global dmViagem); the trip assembly (TViagemTituloDao) fills and
// reads them, the search window shows cdsPesqViagem and the orders window cdsPesqPedido, each
// through its own model.
//
// The trip list cdsPesqViagem holds ID (required, key), COD_ROTA, PLACA, DATA, DESCRICAO (the
// route's description), ENVIADO and COD_VIAGEM of one date. Its pending changes are written to
// VIAGENS in one transaction by applyUpdates; a changed or deleted row is found by the six stored
// columns as read, so a row changed elsewhere in the meantime makes the apply fail. DESCRICAO is
// display-only and never written.
class TdmViagem : public QObject {
    Q_OBJECT

public:
    // On DmConexao->FBConnection, which must exist already (it is created first at start-up).
    explicit TdmViagem(QObject* parent = nullptr);
    explicit TdmViagem(Database::Connection& connection, QObject* parent = nullptr);
    ~TdmViagem() override;

    // Children of this module, so that fDesativaCDS finds them. Parameters in brackets.
    Database::ClientDataSet* cdsPesqViagem;   // the trip list of one date [DATA]
    Database::ClientDataSet* cdsBuscarViagem; // the trip of a send [DATA, COD_ROTA, PLACA]
    Database::ClientDataSet*
        cdsPedido; // the orders of a batch and their customers [DATA_EMI, ROTA]
    Database::ClientDataSet* cdsPesqPedido; // the orders of one trip [COD_VIAGEM]
    Database::ClientDataSet* cdsAux;        // route and plate candidates of a date [DATA_EMI]

    // The customer row of one order [CODCAD]; while open it holds a transaction, so the caller
    // closes it once read.
    Database::Query qryCadastro;
    // Attaches an order of a date to a trip, when it is in no trip or already in that one
    // [COD_VIAGEM, NR_PEDIDO, DATA_EMI, COD_VIAGEM].
    Database::Statement qryGravaPedido;
    // Marks a trip as sent [ENVIADO, ID].
    Database::Statement qryMarcaViagem;

    // The connection that every result set and statement of this module runs on.
    Database::Connection& conexao;

    // The grids are the windows' own: the search window's over cdsPesqViagem, the orders
    // window's over cdsPesqPedido, one model per dataset.
};

// The instance that the program uses; the application object creates and owns it (tests make
// their own and point this at it).
extern TdmViagem* dmViagem;
