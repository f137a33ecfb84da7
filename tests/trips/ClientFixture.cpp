/*
 * Prepares a complete client for each test: a fixed clock, a local trip service, a filled
 * database, and the program's modules behind their global pointers. SetUp ends with a search that
 * registers the day's trips, after which a test picks a row with selectTrip and runs send, which
 * returns what the client reported. The remaining helpers read the outcome back from the database
 * or build the document that a send would post. The order of SetUp matters, because the modules
 * work on the database and the search fills the list of the global dmViagem; TearDown undoes it in
 * reverse.
 */
#include "ClientFixture.h"

#include "config/Settings.h"
#include "platform/Clock.h"
#include "trips/TripDocument.h"
#include "trips/Viagem.Model.Principal.h"
#include "trips/http.controller.Motorista.h"
#include "web/uDmHttp.h"

// Stands in the global namespace, next to QString, because GoogleTest finds it through the
// argument's type; inside Testing it would be overlooked.
void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace Testing {

// There are no rows for VIAGENS: the search creates the trips. Orders start without COD_VIAGEM,
// which is what makes them open, and customer 101 has no coordinates so that P002 is refused. The
// text holds accented names and must be read as UTF-8.
const char* const clientRows = R"(
INSERT INTO VEICULOS (ID, PLACA) VALUES (1, 'ABC1D23');
INSERT INTO CAD_ROTA (ID, DESCRICAO, ID_VEICULO) VALUES (10, 'ROTA CENTRO', 1);
INSERT INTO CAD_ROTA (ID, DESCRICAO, ID_VEICULO) VALUES (20, 'ROTA NORTE', NULL);
INSERT INTO CADASTRO (CODCAD, NOME, TP_JUR, CNPJ, ENDERECO, LATITUDE, LONGITUDE, ROTA, SEQU_ROTA)
  VALUES (100, 'Padaria São João', 'J', '12.345.678/0001-90', 'Rua A, 1/2', -23.5505, -46.6333,
  10, 1);
INSERT INTO CADASTRO (CODCAD, NOME, TP_JUR, ROTA, SEQU_ROTA) VALUES (101, 'Maria Silva', 'F', 10, 2);
INSERT INTO CADASTRO (CODCAD, NOME, LATITUDE, LONGITUDE, ROTA)
  VALUES (200, 'Mercado Norte', -23.4, -46.5, 20);
INSERT INTO PEDIDO (NR_PEDIDO, COD_CLI, NOM_CLI, DATA_EMI, VLR_TOT_NF)
  VALUES ('P001', 100, 'Padaria São João', '2024-03-15', 150.00);
INSERT INTO PEDIDO (NR_PEDIDO, COD_CLI, NOM_CLI, DATA_EMI, VLR_TOT_NF)
  VALUES ('P002', 101, 'Maria Silva', '2024-03-15', 99.90);
INSERT INTO PEDIDO (NR_PEDIDO, COD_CLI, NOM_CLI, DATA_EMI, VLR_TOT_NF)
  VALUES ('P003', 100, 'Padaria São João', '2024-03-15', 20.00);
INSERT INTO PEDIDO (NR_PEDIDO, COD_CLI, NOM_CLI, DATA_EMI, VLR_TOT_NF)
  VALUES ('P004', 200, 'Mercado Norte', '2024-03-15', 10.50);
)";

// server is declared before sandbox and so is already built when the sandbox registers its
// handlers on it here.
SandboxService::SandboxService(const TestFolder& folder)
    : sandbox(TripSandbox::Options{
          User, Password, folder.file(QStringLiteral("recebidas")), Token, {}}) {
    sandbox.serve(server);
}

void SandboxService::writeSettings() const {
    // The address is known only once the server exists, so it has to be written for each test.
    Settings::write(QStringLiteral("VIAGEM"), QStringLiteral("URL"),
                    QString::fromStdString(server.baseUrl()));
    Settings::write(QStringLiteral("VIAGEM"), QStringLiteral("USUARIO"), User);
    Settings::write(QStringLiteral("VIAGEM"), QStringLiteral("SENHA"), Password);
    Settings::write(QStringLiteral("VIAGEM"), QStringLiteral("APP"), QStringLiteral("APP-1"));
}

void ClientTest::SetUp() {
    // Installed first, so that whatever reads the time during the setup already gets 15/03/2024
    // 09:30.
    Platform::Clock::install([] { return QDateTime(Data, QTime(9, 30)); });
    m_service = std::make_unique<SandboxService>(m_folder);
    m_service->writeSettings();
    m_database = std::make_unique<FirebirdDatabase>(m_engine, QString::fromUtf8(clientRows));
    m_module = std::make_unique<ConnectedModule>(*m_database);
    m_dm = std::make_unique<TdmViagem>();
    // The client reaches the modules through the globals, so they must be set before the search
    // below, which fills the list in dmViagem.
    dmViagem = m_dm.get();
    m_http = std::make_unique<TdmHTTP>();
    dmHTTP = m_http.get();
    m_pesquisa = std::make_unique<TViagemTituloDao>();
    m_pesquisa->Setdata(Data);
    m_pesquisa->pPesquisarViagens();
}

void ClientTest::TearDown() {
    m_pesquisa.reset();
    // Each global is cleared before its object goes, so it does not point at a destroyed module.
    dmHTTP = nullptr;
    m_http.reset();
    dmViagem = nullptr;
    m_dm.reset();
    m_module.reset();
    m_database.reset();
    m_service.reset();
    Platform::Clock::install({});
}

void ClientTest::selectTrip(int rota, const QString& placa) {
    Database::ClientDataSet& lista = *dmViagem->cdsPesqViagem;
    for (int row = 0; row < lista.recordCount(); ++row) {
        // Rows count from 0. On a match the function returns at once and leaves the list on that
        // row, which is the whole effect.
        lista.setRecNo(row);
        if (lista.fieldByName(QStringLiteral("COD_ROTA")).asInt() == rota &&
            lista.fieldByName(QStringLiteral("PLACA")).asString() == placa)
            return;
    }
    // FAIL ends this function only; the calling test continues, with the list on its last row.
    FAIL() << "no trip of route " << rota << " and plate " << placa.toStdString();
}

SendOutcome ClientTest::send(int rota, const QString& placa) {
    // A new client for each send, so a repeated send can know about the earlier one only through
    // the database and the journal.
    THttpMotorista client;
    client.FViagens->Setdata(Data);
    client.FViagens->Setdata_saida(Chegada);
    client.FViagens->Setrota(rota);
    client.FViagens->Setplaca(placa);
    SendOutcome outcome;
    outcome.ok = client.FEnviarDadosObj();
    outcome.lines = client.retornomensagem();
    outcome.falha = client.falha();
    outcome.retornoErro = client.fRetornoErro;
    return outcome;
}

QByteArray ClientTest::documentFor(int rota, const QString& placa) {
    TViagemTituloDao dao;
    dao.Setdata(Data);
    dao.Setdata_saida(Chegada);
    dao.Setrota(rota);
    dao.Setplaca(placa);
    // front() needs at least one trip in the list, so call this while route and plate still have
    // open orders.
    dao.pMontarLista();
    return TripDocument::toBytes(*dao.listapedidos.front());
}

namespace {

Database::Value scalar(Database::Connection& connection, const QString& sql,
                       const Database::Params& params) {
    Database::Query query(connection, sql);
    query.open(params);
    // A missing row and a null column both give a null value. A mistyped order number would
    // therefore look like an order without a trip.
    const Database::Value value = query.eof() ? Database::Value() : query.field(0);
    query.close();
    return value;
}

} // namespace

Database::Value ClientTest::tripOfOrder(const QString& order) {
    return scalar(m_module->connection(),
                  QStringLiteral("SELECT COD_VIAGEM FROM PEDIDO WHERE NR_PEDIDO = ?"), {order});
}

// The date is part of the search because a route can have a trip on other days as well.
Database::Value ClientTest::tripId(int rota) {
    return scalar(m_module->connection(),
                  QStringLiteral("SELECT ID FROM VIAGENS WHERE COD_ROTA = ? AND DATA = ?"),
                  {rota, Data});
}

QString ClientTest::enviado(int rota) {
    return scalar(m_module->connection(),
                  QStringLiteral("SELECT ENVIADO FROM VIAGENS WHERE COD_ROTA = ? AND DATA = ?"),
                  {rota, Data})
        .asString();
}

} // namespace Testing
