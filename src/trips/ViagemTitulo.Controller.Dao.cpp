#include "trips/ViagemTitulo.Controller.Dao.h"

#include "config/uConfigIni.h"
#include "database/ClientDataSet.h"
#include "platform/Failure.h"
#include "trips/SendFault.h"
#include "trips/Viagem.Model.Principal.h"
#include "trips/uBiblioteca.h"

#include <QDeadlineTimer>
#include <QThread>

#include <optional>

using Database::ClientDataSet;
using Database::Value;

namespace {

// A pending change of the trip list that the database refused is dropped, so the list shows
// the rows as read again; the caller goes on without a message.
// (applyUpdates posts a pending edit first.)
void applyOrDiscard(ClientDataSet& list) {
    // The key of the row the user is on, to go back to it when the apply is discarded.
    const int key = list.fieldIndex(QStringLiteral("ID"));
    const int row = list.recNo();
    const Value id =
        key >= 0 && row >= 0 && row < list.recordCount() ? list.value(row, key) : Value();
    if (list.applyUpdates(0) == 0)
        return;
    list.cancelUpdates();
    if (list.isEmpty() || row < 0)
        return;
    for (int r = 0; r < list.recordCount(); ++r) {
        if (!id.isNull() && list.value(r, key) == id) {
            list.setRecNo(r);
            return;
        }
    }
    list.setRecNo(qMin(row, list.recordCount() - 1)); // a row added since is gone again
}

int columnOf(const ClientDataSet& dataSet, const char* name) {
    const int column = dataSet.fieldIndex(QLatin1String(name));
    if (column < 0)
        throw Platform::Failure(QStringLiteral("Campo %1 não encontrado em %2.")
                                    .arg(QLatin1String(name), dataSet.objectName()));
    return column;
}

// The double nearest to a stored number. A decimal whose digits fit a double's 53 bits, divided
// by an exact power of ten, gives that double in one correctly rounded division; this spares the
// trip of three values per stop through their text. Larger ones take the general path.
double numberOf(const Value& value) {
    static constexpr double powersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                             1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                             1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (value.type() == Database::ValueType::Decimal) {
        const Database::Decimal d = value.asDecimal();
        constexpr qint64 exactLimit = qint64(1) << 53;
        if (d.units >= -exactLimit && d.units <= exactLimit && d.scale >= 0 && d.scale <= 22)
            return double(d.units) / powersOfTen[d.scale];
    }
    return value.asDouble();
}

// Where FRetornaObjHeader finds each value in a row of cdsPedido.
struct OrderColumns {
    explicit OrderColumns(const ClientDataSet& orders)
        : NR_PEDIDO(columnOf(orders, "NR_PEDIDO")), VLR_TOT_NF(columnOf(orders, "VLR_TOT_NF")),
          DESCRICAO(columnOf(orders, "DESCRICAO")), CODCAD(columnOf(orders, "CODCAD")),
          NOME(columnOf(orders, "NOME")), IE(columnOf(orders, "IE")),
          TP_JUR(columnOf(orders, "TP_JUR")), CNPJ(columnOf(orders, "CNPJ")),
          SEQU_ROTA(columnOf(orders, "SEQU_ROTA")), ENDERECO(columnOf(orders, "ENDERECO")),
          UF(columnOf(orders, "UF")), CIDADE(columnOf(orders, "CIDADE")),
          BAIRRO(columnOf(orders, "BAIRRO")), ENDCOMPL(columnOf(orders, "ENDCOMPL")),
          NUMERO(columnOf(orders, "NUMERO")), CEP(columnOf(orders, "CEP")),
          LATITUDE(columnOf(orders, "LATITUDE")), LONGITUDE(columnOf(orders, "LONGITUDE")) {}
    const int NR_PEDIDO, VLR_TOT_NF, DESCRICAO, CODCAD, NOME, IE, TP_JUR, CNPJ, SEQU_ROTA, ENDERECO,
        UF, CIDADE, BAIRRO, ENDCOMPL, NUMERO, CEP, LATITUDE, LONGITUDE;
};

} // namespace

TViagemTituloDao::~TViagemTituloDao() = default;

TdmViagem& TViagemTituloDao::dm() {
    if (dmViagem == nullptr)
        throw Platform::Failure(QStringLiteral("O módulo de viagens não foi criado."));
    return *dmViagem;
}

void TViagemTituloDao::pPesquisarViagens() {
    ClientDataSet& list = *dm().cdsPesqViagem;
    list.close();
    list.setParams({Value(data)});
    list.open();
    if (!list.isEmpty())
        return;
    try {
        pCadastrarRotasVeiculos();
    } catch (...) {
        // What is stored, whatever happened: trips another station made in the meantime are
        // the date's trips, and then nothing is missing.
        list.close();
        list.open();
        if (!list.isEmpty())
            return;
        throw;
    }
    list.close();
    list.open();
}

namespace {

// The trips the list would show: a trip of the date whose route is gone does not count.
const QString sqlViagensDoDia = QStringLiteral(
    "SELECT COUNT(*) FROM VIAGENS INNER JOIN CAD_ROTA ON VIAGENS.COD_ROTA = CAD_ROTA.ID "
    "WHERE VIAGENS.DATA = ?");
const QString sqlNovaViagem =
    QStringLiteral("INSERT INTO VIAGENS (ID, COD_ROTA, DATA, PLACA, ENVIADO, COD_VIAGEM) "
                   "VALUES (?, ?, ?, ?, ?, ?)");

} // namespace

bool TViagemTituloDao::pCadastrarRotasVeiculos() {
    Database::Connection& conexao = dm().conexao;
    const QString dia = data.toString(QStringLiteral("dd/MM/yyyy"));
    Database::TransactionOptions reserva;
    reserva.reservedTables = {QStringLiteral("VIAGENS")};
    reserva.lockTimeoutSeconds = esperaCriacao;
    std::optional<Database::TransactionScope> transacao;
    try {
        transacao.emplace(conexao, reserva);
    } catch (const Database::LockConflict&) {
        throw Platform::Failure(CriacaoOcupada.arg(dia).arg(esperaCriacao));
    }
    ClientDataSet& candidates = *dm().cdsAux;
    try {
        // Read inside the reservation: a station that waited for another one sees its trips.
        {
            Database::Query existentes(conexao, sqlViagensDoDia);
            existentes.open({Value(data)});
            if (existentes.field(0).asInt() > 0)
                return false;
        }
        candidates.close();
        candidates.setParams({Value(data)});
        candidates.open();
        const int count = candidates.recordCount();
        if (count == 0) {
            candidates.close();
            return false;
        }
        const int routeColumn = columnOf(candidates, "ID");
        const int plateColumn = columnOf(candidates, "PLACA");

        // Nothing is stored before the inserts, so every row would draw the same two maxima:
        // read them once. A failure there was shown by fGeraCodigo, which then gives 0: no trip
        // is made with a code that was not drawn.
        const qint64 firstId = fGeraCodigo(QStringLiteral("VIAGENS"), QStringLiteral("ID"));
        const qint64 tripCode =
            fGeraCodigo(QStringLiteral("VIAGENS"), QStringLiteral("COD_VIAGEM"));
        if (firstId == 0 || tripCode == 0) {
            candidates.close();
            return false;
        }

        Database::Statement insert(conexao, sqlNovaViagem);
        for (int k = 0; k < count; ++k)
            insert.execute({Value(firstId + k), candidates.value(k, routeColumn), Value(data),
                            candidates.value(k, plateColumn), Value(QStringLiteral("N")),
                            Value(tripCode)});
        candidates.close();
        transacao->commit();
        return true;
    } catch (const std::exception& error) {
        candidates.close();
        throw Platform::Failure(CriacaoFalhou.arg(dia, Platform::textOf(error)));
    }
}

void TViagemTituloDao::pGravarViagem() {
    applyOrDiscard(*dm().cdsPesqViagem);
}

void TViagemTituloDao::pBuscarViagem() {
    ClientDataSet& trip = *dm().cdsBuscarViagem;
    trip.close();
    trip.setParams({Value(data), Value(rota), Value(placa)});
    trip.open();
    if (trip.isEmpty()) {
        codviagem.clear();
        id_viagem.clear();
        enviado.clear();
        return;
    }
    trip.first();
    codviagem = trip.fieldByName(QStringLiteral("COD_VIAGEM")).asString();
    id_viagem = trip.fieldByName(QStringLiteral("ID")).asString();
    enviado = trip.fieldByName(QStringLiteral("ENVIADO")).asString();
}

void TViagemTituloDao::pAbrirPedidos() {
    ClientDataSet& orders = *dm().cdsPedido;
    orders.close();
    orders.setParams({Value(data), Value(rota)});
    orders.open();
}

QHash<QString, Database::Value> TViagemTituloDao::pAbrirCadastro(int32_t vCodCli) {
    // The query holds a transaction of its own while open, which a later statement on the one
    // connection would silently join: it is closed before this returns, whatever happens.
    Database::Query& customer = dm().qryCadastro;
    customer.close();
    QHash<QString, Database::Value> row;
    try {
        customer.open({Value(vCodCli)});
        if (!customer.eof()) {
            const QList<Database::ColumnInfo>& columns = customer.columns();
            for (int i = 0; i < columns.size(); ++i)
                row.insert(columns[i].name, customer.field(i));
        }
    } catch (...) {
        customer.close();
        throw;
    }
    customer.close();
    return row;
}

int32_t TViagemTituloDao::fConverteTipoCli(const QString& vTipo) {
    return vTipo == QLatin1String("F") ? 1 : 2;
}

std::vector<TViagemHeader> TViagemTituloDao::FRetornaObjHeader() {
    ClientDataSet& orders = *dm().cdsPedido;
    const int count = orders.recordCount();
    std::vector<TViagemHeader> stops(static_cast<size_t>(count));
    const int first = orders.recNo() < 0 ? 0 : orders.recNo();
    if (first >= count)
        return stops;
    const OrderColumns column(orders);

    // Read once for the batch: every stop of one send carries the same code even if the file is
    // saved while the batch is built, and a failing file shows one box, not one per stop.
    const QString appCode = fConfigINI(QStringLiteral("VIAGEM"), QStringLiteral("APP"));

    // One reading of the clock for the batch: the expected times of its stops are those of the
    // moment it is built, and the milliseconds between two stops would only make them differ.
    TViagemHeader times;
    times.pDefineHorariosPrevistos(data, data_saida);

    size_t position = 0;
    for (int row = first; row < count; ++row, ++position) {
        const auto value = [&](int c) { return orders.value(row, c); };
        const QString orderNumber = value(column.NR_PEDIDO).asString();
        const QString nome = value(column.NOME).asString();
        const QString ie = value(column.IE).asString();
        const QString endereco = value(column.ENDERECO).asString();

        TViagemHeader& stop = stops[position];
        stop.SetTripCode(codviagem);
        stop.SetTripName(value(column.DESCRICAO).asString());
        stop.SetTripExpectedStartDate(times.TripExpectedStartDate());
        stop.SetTripExpectedEndDate(times.TripExpectedEndDate());
        stop.SetTripToleranceToAnticipateOpening(0);
        stop.SetTripToleranceToDelayOpening(0);
        stop.SetTripMaximumTime(0);
        stop.SetTripAppIntegrationCode(appCode);
        stop.SetTripOrganizationalUnitIntegration(QString());
        stop.SetTripVehicleIntegrationCode(placa);
        stop.SetTripIdColor(0);
        stop.SetTripInitialAreaIntegrationCode(QString());
        stop.SetTripEndAreaIntegrationCode(QString());
        stop.SetClientIntegrationCode(value(column.CODCAD).asString());
        stop.SetClientCompanyName(nome);
        stop.SetClientType(fConverteTipoCli(value(column.TP_JUR).asString()));
        stop.SetClientTradingName(nome);
        stop.SetClientDocumentNumber(fTiraMascara(value(column.CNPJ).asString()));
        stop.SetClientRegisterNumber(fTiraMascara(ie));
        stop.SetOrderNumber(orderNumber);
        stop.SetOrderDocument(orderNumber);
        stop.SetOrderWeight(0);
        stop.SetOrderVolume(0);
        stop.SetOrderPrice(numberOf(value(column.VLR_TOT_NF)));
        stop.SetOrderSalesmanIntegrationCode(QString());
        stop.SetOrderContactPersonIntegrationCode(QString());
        stop.SetOrderContactName(QString());
        stop.SetOrderContactDDICelPhone(0);
        stop.SetOrderContactDDDCelPhone(0);
        stop.SetServiceIntegrationCode(QStringLiteral("1"));
        stop.SettripEmployees({});
        stop.SetClientAddresIntegrationCode(ie);
        stop.SetClientAddresName(endereco);
        stop.SetServiceAddressCountry(29);
        stop.SetServiceAddressState(value(column.UF).asString());
        stop.SetServiceAddressCity(value(column.CIDADE).asString());
        stop.SetServiceAddressDistrict(value(column.BAIRRO).asString());
        stop.SetServiceAddress(endereco);
        stop.SetServiceAddressComplement(value(column.ENDCOMPL).asString());
        stop.SetServiceAddressNumber(value(column.NUMERO).asString());
        stop.SetServiceAddressZipCode(value(column.CEP).asString());
        stop.SetServiceAddressLatitude(numberOf(value(column.LATITUDE)));
        stop.SetServiceAddressLongitude(numberOf(value(column.LONGITUDE)));
        stop.SetWaypointOrder(static_cast<int32_t>(value(column.SEQU_ROTA).asInt()));
        stop.SetWaypointEstimatedDuration(0);
        stop.SetServiceOrderNumber(orderNumber);
        stop.SetServiceOrderNote(QString());
    }
    return stops;
}

void TViagemTituloDao::pMontarLista() {
    pBuscarViagem();
    pAbrirPedidos();

    auto batch = std::make_unique<TViagemTitulo>();
    batch->SetOptimizeRoute(true);
    batch->SetGenerateLatlng(true);
    batch->SetFinalizePlanning(true);
    batch->SetGMTOffset(0);
    // The stops are built in their own sequence, one per order row, which then becomes the
    // batch's: sizing the batch's sequence first would only allocate stops to be thrown away.
    batch->SetTrips(FRetornaObjHeader());
    listapedidos.push_back(std::move(batch));
}

qint64 TViagemTituloDao::fIdViagem() const {
    bool isNumber = false;
    const qint64 tripId = id_viagem.toLongLong(&isNumber);
    if (!isNumber)
        throw Platform::Failure(
            QStringLiteral("'%1' não é um número de viagem válido.").arg(id_viagem));
    return tripId;
}

bool TViagemTituloDao::fGravarPedido(const QString& vNrPedido) {
    const qint64 tripId = fIdViagem();
    return dm().qryGravaPedido.execute(
               {Value(tripId), Value(vNrPedido), Value(data), Value(tripId)}) > 0;
}

void TViagemTituloDao::pMarcarViagemEnviada() {
    const qint64 tripId = fIdViagem();
    if (dm().qryMarcaViagem.execute({Value(QStringLiteral("S")), Value(tripId)}) == 0)
        throw Platform::Failure(
            QStringLiteral("A viagem %1 não está mais na tabela de viagens.").arg(tripId));
}

QString TViagemTituloDao::fReservarViagem() {
    const qint64 tripId = fIdViagem();
    Database::Connection& conexao = dm().conexao;
    Database::TransactionOptions semEspera;
    semEspera.noWait = true;
    // A station creating a day's trips holds the whole table for a moment (on Firebird): that
    // is no send of this trip, so the claim tries again for a while. A row held is.
    QDeadlineTimer espera(qint64(esperaCriacao) * 1000);
    for (;;) {
        conexao.startTransaction(semEspera);
        m_reservada = true;
        try {
            const std::optional<Database::Row> row =
                conexao.lockRow(QStringLiteral("VIAGENS"), QStringLiteral("ID"), Value(tripId),
                                {QStringLiteral("ENVIADO")});
            if (!row)
                throw Platform::Failure(
                    QStringLiteral("A viagem %1 não está mais na tabela de viagens.").arg(tripId));
            return row->value(0).asString();
        } catch (const Database::LockConflict& conflict) {
            pLiberarViagem();
            if (!conflict.onTable())
                throw Platform::Failure(ViagemEmEnvio);
            if (espera.hasExpired())
                throw Platform::Failure(
                    CriacaoOcupada.arg(data.toString(QStringLiteral("dd/MM/yyyy")))
                        .arg(esperaCriacao));
            QThread::msleep(50);
        } catch (...) {
            pLiberarViagem();
            throw;
        }
    }
}

void TViagemTituloDao::pLiberarViagem() {
    if (!m_reservada)
        return;
    m_reservada = false;
    try {
        if (dm().conexao.inTransaction())
            dm().conexao.rollback();
    } catch (...) {
        // A connection that failed has ended the transaction with it.
    }
}

QStringList TViagemTituloDao::fGravarEnvio(const QStringList& vPedidos) {
    QStringList naoGravados;
    Database::Connection& conexao = dm().conexao;
    try {
        if (m_reservada && !conexao.inTransaction())
            throw Platform::Failure(
                QStringLiteral("A reserva da viagem se perdeu com a conexão ao banco de dados."));
        // The send's one transaction (the claim's, when held): nothing of it is stored unless
        // all of it is.
        Database::TransactionScope transacao(conexao);
        for (const QString& pedido : vPedidos) {
            if (!fGravarPedido(pedido))
                naoGravados << pedido;
        }
        pMarcarViagemEnviada();
        SendFault::at(SendFault::Point::InsideRecording);
        transacao.commit();
        if (m_reservada) {
            conexao.commit();
            m_reservada = false;
        }
    } catch (...) {
        pLiberarViagem();
        throw;
    }
    pReabrirLista();
    return naoGravados;
}

void TViagemTituloDao::pReabrirLista() {
    // The list is only a view of the table: failing to read it again loses nothing stored, and
    // must not turn a recorded send into a failed one.
    try {
        ClientDataSet& list = *dm().cdsPesqViagem;
        if (!list.isActive() || list.changeCount() > 0)
            return;
        const int idColumn = columnOf(list, "ID");
        const Value current =
            list.recNo() >= 0 && !list.isEmpty() ? list.value(list.recNo(), idColumn) : Value();
        list.close();
        list.open();
        for (int row = 0; row < list.recordCount(); ++row) {
            if (!current.isNull() && list.value(row, idColumn) == current) {
                list.setRecNo(row);
                break;
            }
        }
    } catch (const std::exception&) {
    }
}

QString TViagemTituloDao::fBanco() const {
    const Database::Connection& connection = dm().conexao;
    const bool firebird = connection.driver() == Database::Driver::Firebird;
    return (firebird ? QStringLiteral("LOCAL ") : QStringLiteral("WEB ")) %
           connection.param(QStringLiteral("HOSTNAME")) % QLatin1Char(' ') %
           connection.param(QStringLiteral("DATABASE"));
}

void TViagemTituloDao::pPesqPedido(int32_t vCodViagem) {
    ClientDataSet& orders = *dm().cdsPesqPedido;
    orders.close();
    orders.setParams({Value(vCodViagem)});
    orders.open();
}
