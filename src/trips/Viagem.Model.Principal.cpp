#include "trips/Viagem.Model.Principal.h"

#include "database/uDmConexao.h"
#include "platform/Failure.h"
#include "trips/Viagem.Model.Grade.h"

#include <QStringList>

TdmViagem* dmViagem = nullptr;

namespace {

// Every statement below runs unchanged on Firebird 3 and SQL Server: plain joins, "?"
// parameters, no row limiting and no server-specific functions.

const QString sqlPesqViagem = QStringLiteral(
    "SELECT VIAGENS.ID, VIAGENS.COD_ROTA, VIAGENS.PLACA, VIAGENS.DATA, CAD_ROTA.DESCRICAO, "
    "VIAGENS.ENVIADO, VIAGENS.COD_VIAGEM "
    "FROM VIAGENS INNER JOIN CAD_ROTA ON VIAGENS.COD_ROTA = CAD_ROTA.ID "
    "WHERE VIAGENS.DATA = ?");

const QString sqlBuscarViagem =
    QStringLiteral("SELECT ID, COD_ROTA, PLACA, DATA, COD_VIAGEM, ENVIADO FROM VIAGENS "
                   "WHERE DATA = ? AND COD_ROTA = ? AND PLACA = ?");

// The orders of a batch with their customers' columns: the customer row is the one joined here,
// so a batch costs one statement however many orders it has.
const QString sqlPedido = QStringLiteral(
    "SELECT PEDIDO.NR_PEDIDO, PEDIDO.DATA_EMI, PEDIDO.DOC, PEDIDO.NR_INTEG, PEDIDO.COD_CLI, "
    "PEDIDO.VLR_TOT_NF, CADASTRO.ROTA, CAD_ROTA.DESCRICAO, CADASTRO.SEQU_ROTA, "
    "CADASTRO.LATITUDE, CADASTRO.LONGITUDE, CADASTRO.CODCAD, CADASTRO.NOME, CADASTRO.IE, "
    "CADASTRO.TP_JUR, CADASTRO.CNPJ, CADASTRO.ENDERECO, CADASTRO.UF, CADASTRO.CIDADE, "
    "CADASTRO.BAIRRO, CADASTRO.ENDCOMPL, CADASTRO.NUMERO, CADASTRO.CEP "
    "FROM PEDIDO INNER JOIN CADASTRO ON PEDIDO.COD_CLI = CADASTRO.CODCAD "
    "INNER JOIN CAD_ROTA ON CAD_ROTA.ID = CADASTRO.ROTA "
    "WHERE PEDIDO.DATA_EMI = ? AND CADASTRO.ROTA = ? AND PEDIDO.COD_VIAGEM IS NULL");

const QString colunasCadastro =
    QStringLiteral("SELECT CODCAD, NOME, IE, FANTASIA, TP_JUR, CNPJ, SEQU_ROTA, ENDERECO, UF, "
                   "CIDADE, BAIRRO, ENDCOMPL, NUMERO, CEP, LATITUDE, LONGITUDE FROM CADASTRO ");

// Only an order of the trip's day that is still free (or already in this very trip, when an
// answer is recorded again) is attached: an order recorded in another trip stays there.
const QString sqlGravaPedido =
    QStringLiteral("UPDATE PEDIDO SET COD_VIAGEM = ? WHERE NR_PEDIDO = ? AND DATA_EMI = ? "
                   "AND (COD_VIAGEM IS NULL OR COD_VIAGEM = ?)");

const QString sqlMarcaViagem = QStringLiteral("UPDATE VIAGENS SET ENVIADO = ? WHERE ID = ?");

const QString sqlPesqPedido = QStringLiteral(
    "SELECT NR_PEDIDO, COD_CLI, NOM_CLI FROM PEDIDO WHERE COD_VIAGEM = ? ORDER BY NR_PEDIDO");

// Orders already in a trip count too: the candidates are the day's routes, not its open orders.
const QString sqlAux = QStringLiteral("SELECT CAD_ROTA.ID, CAD_ROTA.DESCRICAO, VEICULOS.PLACA "
                                      "FROM PEDIDO INNER JOIN CADASTRO ON PEDIDO.COD_CLI = "
                                      "CADASTRO.CODCAD "
                                      "INNER JOIN CAD_ROTA ON CADASTRO.ROTA = CAD_ROTA.ID "
                                      "LEFT JOIN VEICULOS ON CAD_ROTA.ID_VEICULO = VEICULOS.ID "
                                      "WHERE PEDIDO.DATA_EMI = ? "
                                      "GROUP BY CAD_ROTA.ID, CAD_ROTA.DESCRICAO, VEICULOS.PLACA");

Database::Connection& moduleConnection() {
    if (DmConexao == nullptr)
        throw Platform::Failure(
            QStringLiteral("O módulo de conexão deve ser criado antes do módulo de viagens."));
    return DmConexao->FBConnection;
}

Database::ClientDataSet* makeDataSet(Database::Connection& connection, QObject* owner,
                                     const char* name, const QString& sql) {
    auto* dataSet = new Database::ClientDataSet(&connection, owner);
    dataSet->setObjectName(QLatin1String(name));
    dataSet->setCommandText(sql);
    return dataSet;
}

} // namespace

TdmViagem::TdmViagem(QObject* parent) : TdmViagem(moduleConnection(), parent) {}

TdmViagem::TdmViagem(Database::Connection& connection, QObject* parent)
    : QObject(parent), cdsPesqViagem(makeDataSet(connection, this, "cdsPesqViagem", sqlPesqViagem)),
      cdsBuscarViagem(makeDataSet(connection, this, "cdsBuscarViagem", sqlBuscarViagem)),
      cdsPedido(makeDataSet(connection, this, "cdsPedido", sqlPedido)),
      cdsPesqPedido(makeDataSet(connection, this, "cdsPesqPedido", sqlPesqPedido)),
      cdsAux(makeDataSet(connection, this, "cdsAux", sqlAux)),
      qryCadastro(connection, colunasCadastro % QStringLiteral("WHERE CODCAD = ?")),
      qryGravaPedido(connection, sqlGravaPedido), qryMarcaViagem(connection, sqlMarcaViagem),
      conexao(connection) {
    setObjectName(QStringLiteral("dmViagem"));

    cdsPesqViagem->setUpdateTable(QStringLiteral("VIAGENS"));
    cdsPesqViagem->setDisplayOnly({QStringLiteral("DESCRICAO")});
    cdsPesqViagem->setRequired({QStringLiteral("ID")});
}

TdmViagem::~TdmViagem() {
    if (dmViagem == this)
        dmViagem = nullptr;
}
