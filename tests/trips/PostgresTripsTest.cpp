// The trip assembly and a whole send through ODBC: the program's own statements, unchanged, on a
// PostgreSQL copy of the suite's tables reached through psqlODBC, as they reach SQL Server
// through FreeTDS on "WEB".
#include "ClientFixture.h"

#include "database/ClientDataSet.h"
#include "database/uDmConexao.h"
#include "platform/Clock.h"
#include "platform/Failure.h"
#include "support/OdbcBackends.h"
#include "trips/TripDocument.h"
#include "trips/http.controller.Motorista.h"

using Database::Value;

namespace {

// Trip date for the searches and the sends. The fixture pins the clock to 9:30 on this day, and
// each send sets its data_saida one day later, 16 March.
const QDate day(2024, 3, 15);

// Assembles the client by hand on a PostgreSQL database filled from clientRows: the settings and
// service first, then the connection module and the two data modules, which the code under test
// reaches through the globals DmConexao, dmViagem and dmHTTP.
class TripsOnPostgres : public ::testing::Test {
protected:
    // The order matters. DmConexao must already point at a configured connection when TdmViagem is
    // built, because that constructor is given none here.
    void SetUp() override {
        Platform::Clock::install([] { return QDateTime(day, QTime(9, 30)); });
        m_service = std::make_unique<Testing::SandboxService>(m_folder);
        m_service->writeSettings();
        m_database = std::make_unique<Testing::PostgresDatabase>(
            true, QString::fromUtf8(Testing::clientRows));
        m_module = std::make_unique<TDmConexao>();
        m_database->configure(m_module->FBConnection);
        DmConexao = m_module.get();
        m_dm = std::make_unique<TdmViagem>();
        dmViagem = m_dm.get();
        m_http = std::make_unique<TdmHTTP>();
        dmHTTP = m_http.get();
    }

    // Undoes SetUp backwards. Each global is cleared before its object is destroyed, so none
    // dangles, and the connection module goes before the database it is connected to. The empty
    // function replaces the fixed clock.
    void TearDown() override {
        dmHTTP = nullptr;
        m_http.reset();
        dmViagem = nullptr;
        m_dm.reset();
        DmConexao = nullptr;
        m_module.reset();
        m_database.reset();
        m_service.reset();
        Platform::Clock::install({});
    }

    // Gives the first column of the first row, or a default Value when the result is empty, so no
    // field is read past the end. The value is taken out before the query closes.
    Value scalar(const QString& sql, const Database::Params& params = {}) {
        Database::Query query(m_module->FBConnection, sql);
        query.open(params);
        const Value value = query.eof() ? Value() : query.field(0);
        query.close();
        return value;
    }

    // The trip list of `day` as stored: "ID|COD_ROTA|PLACA|ENVIADO|COD_VIAGEM" by ID.
    QStringList storedTrips() {
        Database::Query query(m_module->FBConnection,
                              QStringLiteral("SELECT ID, COD_ROTA, PLACA, ENVIADO, COD_VIAGEM "
                                             "FROM VIAGENS WHERE DATA = ? ORDER BY ID"));
        QStringList trips;
        for (query.open({day}); !query.eof(); query.next()) {
            QStringList values;
            // NULL is spelt out because an empty text would be hard to see in the joined row:
            // route 20, which has no plate, reads 2|20|null|N|1.
            for (int c = 0; c < 5; ++c)
                values << (query.field(c).isNull() ? QStringLiteral("null")
                                                   : query.field(c).asString());
            trips << values.join(u'|');
        }
        return trips;
    }

    // Moves the list's cursor by leaving recNo on the first row of the route; the edit that
    // follows acts on that row. FAIL returns from this helper only, so the calling test goes on
    // after it.
    void selectTrip(int route) {
        Database::ClientDataSet& list = *dmViagem->cdsPesqViagem;
        for (int row = 0; row < list.recordCount(); ++row) {
            list.setRecNo(row);
            if (list.fieldByName(QStringLiteral("COD_ROTA")).asInt() == route)
                return;
        }
        FAIL() << "route " << route << " not listed";
    }

    Testing::TestFolder m_folder;
    Testing::RecordingMessageService m_messages;
    std::unique_ptr<Testing::SandboxService> m_service;
    std::unique_ptr<Testing::PostgresDatabase> m_database;
    std::unique_ptr<TDmConexao> m_module;
    std::unique_ptr<TdmViagem> m_dm;
    std::unique_ptr<TdmHTTP> m_http;
};

TEST_F(TripsOnPostgres, TheFirstSearchCreatesTheDaysTripsAndAGridEditIsStored) {
    TViagemTituloDao search;
    search.Setdata(day);
    search.pPesquisarViagens();
    // Each route gets its own ID, while the two trips of the day share COD_VIAGEM 1.
    EXPECT_EQ(storedTrips(), (QStringList{"1|10|ABC1D23|N|1", "2|20|null|N|1"}));
    Database::ClientDataSet& list = *dmViagem->cdsPesqViagem;
    ASSERT_EQ(list.recordCount(), 2);
    // VIAGENS has no DESCRICAO column, so an edit of that field would have nowhere to be stored.
    EXPECT_FALSE(list.isWritable(list.fieldIndex(QStringLiteral("DESCRICAO"))));

    // A second search creates nothing.
    search.pPesquisarViagens();
    EXPECT_EQ(storedTrips().size(), 2);

    selectTrip(20);
    // setValue changes only the dataset. The table keeps its NULL plate until pGravarViagem writes
    // the pending change.
    list.setValue(list.recNo(), list.fieldIndex(QStringLiteral("PLACA")),
                  QStringLiteral("NOV-1234"));
    search.pGravarViagem();
    EXPECT_EQ(storedTrips(), (QStringList{"1|10|ABC1D23|N|1", "2|20|NOV-1234|N|1"}));
    EXPECT_TRUE(m_messages.texts().isEmpty()) << m_messages.texts().join(u'\n').toStdString();
}

// The document a send posts is the same, byte for byte, whether the orders come from Firebird
// or from the server through ODBC; the send then attaches the accepted orders and marks the trip.
TEST_F(TripsOnPostgres, AWholeSendPostsTheDocumentFirebirdWouldAndStoresItsOutcome) {
    TViagemTituloDao search;
    search.Setdata(day);
    search.pPesquisarViagens();
    selectTrip(10);

    // Builds the document from whichever module dmViagem points at when it is called, so one
    // lambda serves both databases. It runs no search and needs the trip to exist already; front()
    // needs pMontarLista to have produced a batch.
    const auto documentOf = [] {
        TViagemTituloDao dao;
        dao.Setdata(day);
        dao.Setdata_saida(day.addDays(1));
        dao.Setrota(10);
        dao.Setplaca(QStringLiteral("ABC1D23"));
        dao.pMontarLista();
        return TripDocument::toBytes(*dao.listapedidos.front());
    };
    const QByteArray onPostgres = documentOf();
    {
        Testing::FirebirdDatabase firebird(QString::fromUtf8(Testing::clientRows));
        TDmConexao local;
        ASSERT_TRUE(local.ConectaLocal(firebird.path()))
            << local.FBConnection.lastError().toStdString();
        TdmViagem localTrips(local.FBConnection);
        // The global is lent to the Firebird module and given back before the block ends:
        // localTrips dies at the closing brace, and the send below must run on PostgreSQL again.
        TdmViagem* const previous = dmViagem;
        dmViagem = &localTrips;
        // Nothing searches on this side, so the trip is inserted by hand with the ID 1 and
        // COD_VIAGEM 1 that the search gave it on PostgreSQL. Other numbers could make the two
        // documents differ.
        firebird.run(QStringLiteral("INSERT INTO VIAGENS VALUES (1, 10, 'ABC1D23', '2024-03-15', "
                                    "'N', 1)"));
        const QByteArray onFirebird = documentOf();
        dmViagem = previous;
        EXPECT_EQ(onPostgres, onFirebird);
    }
    // Either spelling of the accents will do, escaped or raw UTF-8. Text damaged by a wrong
    // character set on the way through ODBC would match neither.
    EXPECT_TRUE(onPostgres.contains("Padaria S\\u00e3o Jo\\u00e3o") ||
                onPostgres.contains("Padaria São João"))
        << onPostgres.toStdString();

    THttpMotorista client;
    client.FViagens->Setdata(day);
    client.FViagens->Setdata_saida(day.addDays(1));
    client.FViagens->Setrota(10);
    client.FViagens->Setplaca(QStringLiteral("ABC1D23"));
    ASSERT_TRUE(client.FEnviarDadosObj()) << client.falha().toStdString();

    const QString attached = QStringLiteral("SELECT COD_VIAGEM FROM PEDIDO WHERE NR_PEDIDO = ?");
    EXPECT_EQ(scalar(attached, {QStringLiteral("P001")}).asInt(), 1);
    EXPECT_EQ(scalar(attached, {QStringLiteral("P003")}).asInt(), 1);
    EXPECT_TRUE(scalar(attached, {QStringLiteral("P002")}).isNull()); // no coordinates: refused
    EXPECT_TRUE(scalar(attached, {QStringLiteral("P004")}).isNull()); // another route
    // Only the trip that was sent turns to S; route 20 of the same day stays N.
    EXPECT_EQ(storedTrips(), (QStringList{"1|10|ABC1D23|S|1", "2|20|null|N|1"}));
}

// A trip list that cannot be written (here its table is gone) never loses an edit in silence:
// storing it before a send fails with the reason, and the edit stays in the list.
TEST_F(TripsOnPostgres, AListThatCannotBeWrittenFailsLoudlyAndKeepsTheEdit) {
    TViagemTituloDao search;
    search.Setdata(day);
    search.pPesquisarViagens();
    Database::ClientDataSet& list = *dmViagem->cdsPesqViagem;
    // Redirected after the search has filled the list, so reading works and only the later write
    // meets the absent table.
    list.setUpdateTable(QStringLiteral("VIAGENS_ANTIGAS"));
    selectTrip(20);
    list.setValue(list.recNo(), list.fieldIndex(QStringLiteral("PLACA")),
                  QStringLiteral("NOV-1234"));
    try {
        search.pGravarViagem();
        // FAIL returns from the test instead of throwing, so the handler below cannot swallow it.
        FAIL() << "an edit that cannot be stored was dropped in silence";
    } catch (const Platform::Failure& failure) {
        EXPECT_TRUE(failure.text().contains(QStringLiteral("VIAGENS_ANTIGAS")))
            << failure.text().toStdString();
    }
    // The failed write must leave its one change pending and the new plate in the current row,
    // while the table still holds the old NULL.
    EXPECT_EQ(list.changeCount(), 1);
    EXPECT_EQ(list.fieldByName(QStringLiteral("PLACA")).asString(), "NOV-1234");
    EXPECT_EQ(storedTrips(), (QStringList{"1|10|ABC1D23|N|1", "2|20|null|N|1"}));
}

} // namespace
