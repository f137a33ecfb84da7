#include "trips/ViagemTitulo.Controller.Dao.h"

#include "config/uConfigIni.h"
#include "database/ClientDataSet.h"
#include "platform/Failure.h"
#include "trips/Viagem.Model.Principal.h"
#include "trips/uBiblioteca.h"

#include <QHash>
#include <QSet>

using Database::ClientDataSet;
using Database::Row;
using Database::Value;

namespace {

// A pending change of the trip list that the database refused is dropped, so the list shows
// the rows as read again; the caller goes on without a message.
// (applyUpdates posts a pending edit first.)
void applyOrDiscard(ClientDataSet& list) {
    if (list.applyUpdates(0) > 0)
        list.cancelUpdates();
}

int columnOf(const ClientDataSet& dataSet, const char* name) {
    const int column = dataSet.fieldIndex(QLatin1String(name));
    if (column < 0)
        throw Platform::Failure(QStringLiteral("Campo %1 não encontrado em %2.")
                                    .arg(QLatin1String(name), dataSet.objectName()));
    return column;
}

// The customer columns as qryCadastro reads them.
enum CadastroColumn {
    CODCAD,
    NOME,
    IE,
    TP_JUR,
    CNPJ,
    SEQU_ROTA,
    ENDERECO,
    UF,
    CIDADE,
    BAIRRO,
    ENDCOMPL,
    NUMERO,
    CEP,
    LATITUDE,
    LONGITUDE,
    CadastroColumnCount
};
constexpr const char* cadastroNames[CadastroColumnCount] = {
    "CODCAD", "NOME",   "IE",       "TP_JUR", "CNPJ", "SEQU_ROTA", "ENDERECO", "UF",
    "CIDADE", "BAIRRO", "ENDCOMPL", "NUMERO", "CEP",  "LATITUDE",  "LONGITUDE"};

// Customer rows by code, as CadastroColumn-ordered values. A code without a row has no entry,
// and reading it gives nulls, which is what a per-order reading of a missing row gives.
class Cadastros {
public:
    void read(Database::Query& query, const QList<qint64>& codes) {
        const int size = TdmViagem::tamanhoLoteCadastro;
        for (qsizetype start = 0; start < codes.size(); start += size) {
            // The statement has a fixed number of places, so it is prepared once; the places
            // of a short last group repeat its last code.
            Database::Params params;
            params.reserve(size);
            for (qsizetype i = start; i < start + size; ++i)
                params << Value(codes.at(qMin(i, codes.size() - 1)));
            query.open(params);
            try {
                readRows(query);
            } catch (...) {
                query.close();
                throw;
            }
            query.close();
        }
    }

    Value at(qint64 code, CadastroColumn column) const {
        const auto found = m_rows.constFind(code);
        return found == m_rows.constEnd() ? Value() : found->at(column);
    }

private:
    void readRows(Database::Query& query) {
        int positions[CadastroColumnCount];
        for (int c = 0; c < CadastroColumnCount; ++c) {
            positions[c] = query.fieldIndex(QLatin1String(cadastroNames[c]));
            if (positions[c] < 0)
                throw Platform::Failure(QStringLiteral("Campo %1 não encontrado em CADASTRO.")
                                            .arg(QLatin1String(cadastroNames[c])));
        }
        for (; !query.eof(); query.next()) {
            const qint64 code = query.field(positions[CODCAD]).asInt();
            if (m_rows.contains(code))
                continue; // the first row wins, as with a reading of one customer
            Row row;
            row.reserve(CadastroColumnCount);
            for (int c = 0; c < CadastroColumnCount; ++c)
                row << query.field(positions[c]);
            m_rows.insert(code, row);
        }
    }

    QHash<qint64, Row> m_rows;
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
    if (list.isEmpty()) {
        pCadastrarRotasVeiculos();
        list.close();
        list.open();
    }
}

void TViagemTituloDao::pCadastrarRotasVeiculos() {
    ClientDataSet& list = *dm().cdsPesqViagem;
    ClientDataSet& candidates = *dm().cdsAux;
    candidates.close();
    candidates.setParams({Value(data)});
    candidates.open();
    const int count = candidates.recordCount();
    if (count == 0) {
        candidates.close();
        return;
    }
    const int routeColumn = columnOf(candidates, "ID");
    const int plateColumn = columnOf(candidates, "PLACA");

    // Nothing is stored before the apply, so every row would draw the same two maxima: read
    // them once, which also shows a failure of fGeraCodigo once and not once per row.
    const qint64 firstId = fGeraCodigo(QStringLiteral("VIAGENS"), QStringLiteral("ID"));
    const qint64 tripCode = fGeraCodigo(QStringLiteral("VIAGENS"), QStringLiteral("COD_VIAGEM"));

    for (int k = 0; k < count; ++k) {
        list.append();
        list.setField(QStringLiteral("ID"), Value(firstId + k));
        list.setField(QStringLiteral("COD_ROTA"), candidates.value(k, routeColumn));
        list.setField(QStringLiteral("DATA"), Value(data));
        list.setField(QStringLiteral("PLACA"), candidates.value(k, plateColumn));
        list.setField(QStringLiteral("ENVIADO"), Value(QStringLiteral("N")));
        list.setField(QStringLiteral("COD_VIAGEM"), Value(tripCode));
        list.post();
    }
    candidates.close();
    applyOrDiscard(list);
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
        return;
    }
    trip.first();
    codviagem = trip.fieldByName(QStringLiteral("COD_VIAGEM")).asString();
    id_viagem = trip.fieldByName(QStringLiteral("ID")).asString();
}

void TViagemTituloDao::pAbrirPedidos() {
    ClientDataSet& orders = *dm().cdsPedido;
    orders.close();
    orders.setParams({Value(data), Value(rota)});
    orders.open();
}

void TViagemTituloDao::pAbrirCadastro(int32_t vCodCli) {
    Database::Query& customer = dm().qryCadastro;
    customer.close();
    customer.open({Value(vCodCli)});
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

    const int codCliColumn = columnOf(orders, "COD_CLI");
    const int descricaoColumn = columnOf(orders, "DESCRICAO");
    const int nrPedidoColumn = columnOf(orders, "NR_PEDIDO");
    const int totalColumn = columnOf(orders, "VLR_TOT_NF");

    // One statement per few hundred customers instead of one per order.
    QList<qint64> codes;
    QSet<qint64> seen;
    for (int row = first; row < count; ++row) {
        const qint64 code = orders.value(row, codCliColumn).asInt();
        if (!seen.contains(code)) {
            seen.insert(code);
            codes << code;
        }
    }
    Cadastros customers;
    customers.read(dm().qryCadastroLote, codes);

    // Read once for the batch: every stop of one send then carries the same code even if the
    // file is saved while the batch is built, and a failing file shows one box, not one per stop.
    const QString appCode = fConfigINI(QStringLiteral("VIAGEM"), QStringLiteral("APP"));

    size_t position = 0;
    for (int row = first; row < count; ++row, ++position) {
        const qint64 code = orders.value(row, codCliColumn).asInt();
        const auto customer = [&](CadastroColumn column) { return customers.at(code, column); };
        const QString orderNumber = orders.value(row, nrPedidoColumn).asString();
        const QString nome = customer(NOME).asString();
        const QString ie = customer(IE).asString();
        const QString endereco = customer(ENDERECO).asString();

        TViagemHeader& stop = stops[position];
        stop.SetTripCode(codviagem);
        stop.SetTripName(orders.value(row, descricaoColumn).asString());
        stop.pDefineHorariosPrevistos(data, data_saida);
        stop.SetTripToleranceToAnticipateOpening(0);
        stop.SetTripToleranceToDelayOpening(0);
        stop.SetTripMaximumTime(0);
        stop.SetTripAppIntegrationCode(appCode);
        stop.SetTripOrganizationalUnitIntegration(QString());
        stop.SetTripVehicleIntegrationCode(placa);
        stop.SetTripIdColor(0);
        stop.SetTripInitialAreaIntegrationCode(QString());
        stop.SetTripEndAreaIntegrationCode(QString());
        stop.SetClientIntegrationCode(customer(CODCAD).asString());
        stop.SetClientCompanyName(nome);
        stop.SetClientType(fConverteTipoCli(customer(TP_JUR).asString()));
        stop.SetClientTradingName(nome);
        stop.SetClientDocumentNumber(fTiraMascara(customer(CNPJ).asString()));
        stop.SetClientRegisterNumber(fTiraMascara(ie));
        stop.SetOrderNumber(orderNumber);
        stop.SetOrderDocument(orderNumber);
        stop.SetOrderWeight(0);
        stop.SetOrderVolume(0);
        stop.SetOrderPrice(orders.value(row, totalColumn).asDouble());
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
        stop.SetServiceAddressState(customer(UF).asString());
        stop.SetServiceAddressCity(customer(CIDADE).asString());
        stop.SetServiceAddressDistrict(customer(BAIRRO).asString());
        stop.SetServiceAddress(endereco);
        stop.SetServiceAddressComplement(customer(ENDCOMPL).asString());
        stop.SetServiceAddressNumber(customer(NUMERO).asString());
        stop.SetServiceAddressZipCode(customer(CEP).asString());
        stop.SetServiceAddressLatitude(customer(LATITUDE).asDouble());
        stop.SetServiceAddressLongitude(customer(LONGITUDE).asDouble());
        stop.SetWaypointOrder(static_cast<int32_t>(customer(SEQU_ROTA).asInt()));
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
    batch->pCriaArrayTrips(dm().cdsPedido->recordCount());
    batch->SetTrips(FRetornaObjHeader());
    listapedidos.push_back(std::move(batch));
}

void TViagemTituloDao::pGravarPedido(const QString& vNrPedido) {
    bool isNumber = false;
    const qint64 tripId = id_viagem.toLongLong(&isNumber);
    if (!isNumber)
        throw Platform::Failure(
            QStringLiteral("'%1' não é um número de viagem válido.").arg(id_viagem));
    dm().qryGravaPedido.execute({Value(tripId), Value(vNrPedido)});
}

void TViagemTituloDao::pMarcarViagemEnviada() {
    ClientDataSet& list = *dm().cdsPesqViagem;
    list.edit();
    list.setField(QStringLiteral("ENVIADO"), Value(QStringLiteral("S")));
    list.post();
    applyOrDiscard(list);
}

void TViagemTituloDao::pPesqPedido(int32_t vCodViagem) {
    ClientDataSet& orders = *dm().cdsPesqPedido;
    orders.close();
    orders.setParams({Value(vCodViagem)});
    orders.open();
}
