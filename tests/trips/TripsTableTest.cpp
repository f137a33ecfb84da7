// The trips table: creating a date's trips on its first search, the trip list and its apply.
#include "AssemblyFixture.h"

#include "platform/Failure.h"

#include "trips/Viagem.Model.Grade.h"
#include "trips/ViagemTitulo.Controller.Dao.h"

#include <QDate>
#include <QMap>

using Database::Value;
using Testing::AssemblyTest;

namespace {

const QDate day(2024, 3, 15);

struct StoredTrip {
    qint64 id;
    qint64 route;
    QString plate; // "<null>" for none
    QString sent;
    qint64 code;
};

QString plateText(const Value& plate) {
    return plate.isNull() ? QStringLiteral("<null>") : plate.asString();
}

class TripsTableTest : public AssemblyTest {
protected:
    // The VIAGENS rows of `day` by route.
    QMap<qint64, StoredTrip> storedTrips() {
        QMap<qint64, StoredTrip> trips;
        for (const Database::Row& row :
             rows(QStringLiteral("SELECT ID, COD_ROTA, PLACA, ENVIADO, COD_VIAGEM FROM VIAGENS "
                                 "WHERE DATA = ?"),
                  {Value(day)}))
            trips.insert(row[1].asInt(), {row[0].asInt(), row[1].asInt(), plateText(row[2]),
                                          row[3].asString(), row[4].asInt()});
        return trips;
    }

    // Searches `day` and returns the ID of the listed trip of a route.
    qint64 searchAndSelect(TViagemTituloDao& dao, qint64 route) {
        dao.Setdata(day);
        dao.pPesquisarViagens();
        Database::ClientDataSet& list = *dm().cdsPesqViagem;
        for (list.first(); !list.eof(); list.next()) {
            if (list.fieldByName(QStringLiteral("COD_ROTA")).asInt() == route)
                return list.fieldByName(QStringLiteral("ID")).asInt();
        }
        ADD_FAILURE() << "route " << route << " not listed";
        return -1;
    }
};

struct CreationCase {
    const char* name;
    const char* before; // VIAGENS rows stored before the first search
    qint64 firstId;
    qint64 code;
};

class TripCreation : public TripsTableTest, public ::testing::WithParamInterface<CreationCase> {};

TEST_P(TripCreation, OneTripPerRouteWithConsecutiveIdsAndOneCode) {
    const CreationCase& c = GetParam();
    if (*c.before)
        otherStation(QString::fromUtf8(c.before));

    TViagemTituloDao dao;
    dao.Setdata(day);
    dao.pPesquisarViagens();

    QMap<qint64, StoredTrip> trips = storedTrips();
    trips.remove(99); // the trip of a route that is gone stays as it was
    ASSERT_EQ(trips.size(), 3);
    QList<qint64> ids;
    for (const StoredTrip& trip : trips) {
        ids << trip.id;
        EXPECT_EQ(trip.sent, QStringLiteral("N"));
        EXPECT_EQ(trip.code, c.code);
    }
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (QList<qint64>{c.firstId, c.firstId + 1, c.firstId + 2}));
    EXPECT_EQ(trips[10].plate, QStringLiteral("ABC1D23"));
    EXPECT_EQ(trips[20].plate, QStringLiteral("XYZ-9876"));
    EXPECT_EQ(trips[30].plate, QStringLiteral("<null>")); // route without a vehicle

    // The list shows the stored rows with their route descriptions and nothing pending.
    Database::ClientDataSet& list = *dm().cdsPesqViagem;
    EXPECT_EQ(list.recordCount(), 3);
    EXPECT_EQ(list.changeCount(), 0);
    QMap<qint64, QString> descriptions;
    for (list.first(); !list.eof(); list.next())
        descriptions.insert(list.fieldByName(QStringLiteral("COD_ROTA")).asInt(),
                            list.fieldByName(QStringLiteral("DESCRICAO")).asString());
    EXPECT_EQ(descriptions, (QMap<qint64, QString>{{10, QStringLiteral("ROTA CENTRO")},
                                                   {20, QStringLiteral("ROTA NORTE")},
                                                   {30, QStringLiteral("ROTA SUL")}}));
    EXPECT_TRUE(m_messages.messages().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Codes, TripCreation,
    ::testing::Values(
        CreationCase{"EmptyTable", "", 1, 1},
        CreationCase{"OtherDatesStored",
                     "INSERT INTO VIAGENS (ID, COD_ROTA, PLACA, DATA, ENVIADO, COD_VIAGEM) "
                     "VALUES (41, 10, 'ABC1D23', '2024-03-14', 'S', 9);"
                     "INSERT INTO VIAGENS (ID, COD_ROTA, PLACA, DATA, ENVIADO, COD_VIAGEM) "
                     "VALUES (7, 20, 'XYZ-9876', '2024-03-13', 'S', 12);",
                     42, 13},
        // A trip of the date whose route is gone is not listed, so the date counts as empty.
        CreationCase{"OnlyTripOfTheDateHasNoRoute",
                     "INSERT INTO VIAGENS (ID, COD_ROTA, PLACA, DATA, ENVIADO, COD_VIAGEM) "
                     "VALUES (5, 99, 'OLD0000', '2024-03-15', 'N', 2);",
                     6, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TripsTableTest, SecondSearchCreatesNothingEvenForANewRoute) {
    TViagemTituloDao dao;
    dao.Setdata(day);
    dao.pPesquisarViagens();
    otherStation(QStringLiteral(
        "INSERT INTO CAD_ROTA (ID, DESCRICAO, ID_VEICULO) VALUES (40, 'ROTA LESTE', NULL);"
        "INSERT INTO CADASTRO (CODCAD, NOME, ROTA) VALUES (400, 'Novo', 40);"
        "INSERT INTO PEDIDO (NR_PEDIDO, COD_CLI, DATA_EMI) VALUES ('P040', 400, '2024-03-15');"));

    dao.pPesquisarViagens();

    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM VIAGENS")).asInt(), 3);
    EXPECT_EQ(dm().cdsPesqViagem->recordCount(), 3);
}

TEST_F(TripsTableTest, DateWithoutOrdersCreatesNothing) {
    TViagemTituloDao dao;
    dao.Setdata(QDate(2024, 3, 20));
    dao.pPesquisarViagens();

    EXPECT_TRUE(dm().cdsPesqViagem->isActive());
    EXPECT_TRUE(dm().cdsPesqViagem->isEmpty());
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM VIAGENS")).asInt(), 0);
    EXPECT_TRUE(m_messages.messages().isEmpty());
}

TEST_F(TripsTableTest, AFailedCreationStoresNothingListsWhatIsStoredAndSaysWhy) {
    // A trigger of the suite's refuses route 30's trip, after routes 10 and 20 went in: the
    // failure must neither be swallowed nor leave the first two behind.
    connection().execute(QStringLiteral("CREATE EXCEPTION SEM_VIAGENS 'Viagens bloqueadas'"));
    connection().execute(QStringLiteral("CREATE TRIGGER BLOQUEIA FOR VIAGENS BEFORE INSERT AS "
                                        "BEGIN IF (NEW.COD_ROTA = 30) THEN EXCEPTION SEM_VIAGENS; "
                                        "END"));
    TViagemTituloDao dao;
    dao.Setdata(day);
    try {
        dao.pPesquisarViagens();
        FAIL() << "the failed creation was swallowed";
    } catch (const Platform::Failure& failure) {
        EXPECT_TRUE(failure.text().startsWith(
            QStringLiteral("As viagens de 15/03/2024 não foram criadas: ")))
            << failure.text().toStdString();
        EXPECT_TRUE(failure.text().contains(QStringLiteral("Viagens bloqueadas")));
    }

    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM VIAGENS")).asInt(), 0);
    Database::ClientDataSet& list = *dm().cdsPesqViagem;
    EXPECT_TRUE(list.isActive());
    EXPECT_TRUE(list.isEmpty());
    EXPECT_FALSE(dm().conexao.inTransaction());
    EXPECT_TRUE(m_messages.messages().isEmpty());
}

TEST_F(TripsTableTest, GridEditIsStoredByTheNextApply) {
    TViagemTituloDao dao;
    searchAndSelect(dao, 30);
    Database::ClientDataSet& list = *dm().cdsPesqViagem;
    list.edit();
    list.setField(QStringLiteral("PLACA"), Value("GHI4J56"));
    list.setField(QStringLiteral("DESCRICAO"), Value("NAO GRAVA"));
    list.post();

    dao.pGravarViagem();

    EXPECT_EQ(storedTrips()[30].plate, QStringLiteral("GHI4J56"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT DESCRICAO FROM CAD_ROTA WHERE ID = 30")).asString(),
              QStringLiteral("ROTA SUL"));
    EXPECT_EQ(list.changeCount(), 0);
}

// A grid edit of a trip that another station has sent meanwhile is discarded without a
// message, and the list stays on the row the user was on, as it was read.
struct ConflictCase {
    const char* name;
    qint64 route; // 10 is the first row of the list, 20 the second
    QString storedPlate;
};

class TripListApply : public TripsTableTest, public ::testing::WithParamInterface<ConflictCase> {};

TEST_P(TripListApply, AGridEditOfATripSentElsewhereIsDiscardedSilently) {
    const ConflictCase& c = GetParam();
    TViagemTituloDao dao;
    const qint64 id = searchAndSelect(dao, c.route);
    otherStation(QStringLiteral("UPDATE VIAGENS SET ENVIADO = 'S' WHERE ID = %1;").arg(id));
    Database::ClientDataSet& list = *dm().cdsPesqViagem;
    const Value plateAsRead = list.fieldByName(QStringLiteral("PLACA"));
    list.edit();
    list.setField(QStringLiteral("PLACA"), Value("EDITADA"));
    list.post();
    dao.pGravarViagem();

    EXPECT_EQ(storedTrips()[c.route].plate, c.storedPlate);
    EXPECT_EQ(storedTrips()[c.route].sent, QStringLiteral("S"));
    EXPECT_EQ(list.changeCount(), 0);
    EXPECT_TRUE(m_messages.messages().isEmpty());
    EXPECT_EQ(list.fieldByName(QStringLiteral("ID")).asInt(), id);
    EXPECT_EQ(list.fieldByName(QStringLiteral("PLACA")), plateAsRead);
    EXPECT_EQ(list.fieldByName(QStringLiteral("ENVIADO")).asString(), QStringLiteral("N"));
}

INSTANTIATE_TEST_SUITE_P(Rows, TripListApply,
                         ::testing::Values(ConflictCase{"FirstRow", 10, QStringLiteral("ABC1D23")},
                                           ConflictCase{"LaterRow", 20,
                                                        QStringLiteral("XYZ-9876")}),
                         [](const auto& info) { return std::string(info.param.name); });

// Marking goes by the trip the send found, not by the list: a closed list, or a plate changed
// elsewhere since the list was read, does not matter; a trip that is gone does.
TEST_F(TripsTableTest, MarkingSentGoesByTheTripFound) {
    TViagemTituloDao dao;
    const qint64 id = searchAndSelect(dao, 10);
    dm().cdsPesqViagem->close();
    otherStation(QStringLiteral("UPDATE VIAGENS SET PLACA = 'OUTRA' WHERE ID = %1;").arg(id));
    dao.Setid_viagem(QString::number(id));
    dao.pMarcarViagemEnviada();
    EXPECT_EQ(storedTrips()[10].sent, QStringLiteral("S"));
    EXPECT_EQ(storedTrips()[20].sent, QStringLiteral("N"));

    otherStation(QStringLiteral("DELETE FROM VIAGENS WHERE ID = %1;").arg(id));
    EXPECT_THROW(dao.pMarcarViagemEnviada(), Platform::Failure);
    dao.Setid_viagem(QString());
    EXPECT_THROW(dao.pMarcarViagemEnviada(), Platform::Failure);
}

TEST_F(TripsTableTest, GridShowsTheListColumnsAndEditsStayPending) {
    TViagemGridModel grid(dm().cdsPesqViagem);
    EXPECT_EQ(grid.rowCount(), 0);

    TViagemTituloDao dao;
    searchAndSelect(dao, 20);
    Database::ClientDataSet& list = *dm().cdsPesqViagem;
    const int row = list.recNo();

    ASSERT_EQ(grid.rowCount(), 3);
    ASSERT_EQ(grid.columnCount(), 4);
    QStringList titles;
    for (int c = 0; c < grid.columnCount(); ++c)
        titles << grid.headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Placa"), QStringLiteral("Código Rota"),
                                   QStringLiteral("Descrição"), QStringLiteral("E")}));
    EXPECT_EQ(grid.index(row, 0).data().toString(), QStringLiteral("XYZ-9876"));
    EXPECT_EQ(grid.index(row, 1).data().toLongLong(), 20);
    EXPECT_EQ(grid.index(row, 2).data().toString(), QStringLiteral("ROTA NORTE"));
    EXPECT_EQ(grid.index(row, 3).data().toString(), QStringLiteral("N"));
    EXPECT_TRUE(grid.flags(grid.index(row, 0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(grid.flags(grid.index(row, 2)) & Qt::ItemIsEditable);

    EXPECT_TRUE(grid.setData(grid.index(row, 0), QStringLiteral("NOVA123")));
    EXPECT_EQ(list.value(row, list.fieldIndex(QStringLiteral("PLACA"))).asString(),
              QStringLiteral("NOVA123"));
    EXPECT_EQ(list.changeCount(), 1);
    EXPECT_EQ(storedTrips()[20].plate, QStringLiteral("XYZ-9876"));

    // A new search drops the edit and the grid follows the list.
    dao.pPesquisarViagens();
    EXPECT_EQ(grid.rowCount(), 3);
    EXPECT_EQ(list.changeCount(), 0);
    dm().cdsPesqViagem->close();
    EXPECT_EQ(grid.rowCount(), 0);
}

} // namespace
