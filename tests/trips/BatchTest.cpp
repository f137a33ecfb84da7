// Building a trip batch from the open orders, and recording what the service accepted.
#include "AssemblyFixture.h"

#include "platform/Failure.h"

#include "platform/Clock.h"
#include "trips/ViagemTitulo.Controller.Dao.h"

#include <QDate>
#include <QMap>
#include <QVariant>

using Database::Value;
using Testing::AssemblyTest;

namespace {

// The two days play different parts in the lookup: route 10 has open orders on the first and none
// on the second.
const QDate day(2024, 3, 15);
const QDate arrival(2024, 3, 16);

// The 47 members of a stop, in the document's order, by name.
QList<std::pair<const char*, QVariant>> members(const TViagemHeader& h) {
    // Position matters: expectStop compares by index and expectedP003 overwrites entries by index,
    // so a member added or moved here needs the same change in the expected lists.
    return {
        {"TripCode", h.TripCode()},
        {"TripName", h.TripName()},
        {"TripExpectedStartDate", h.TripExpectedStartDate()},
        {"TripExpectedEndDate", h.TripExpectedEndDate()},
        {"TripToleranceToAnticipateOpening", h.TripToleranceToAnticipateOpening()},
        {"TripToleranceToDelayOpening", h.TripToleranceToDelayOpening()},
        {"TripMaximumTime", h.TripMaximumTime()},
        {"TripAppIntegrationCode", h.TripAppIntegrationCode()},
        {"TripOrganizationalUnitIntegration", h.TripOrganizationalUnitIntegration()},
        {"TripVehicleIntegrationCode", h.TripVehicleIntegrationCode()},
        {"TripIdColor", h.TripIdColor()},
        {"TripInitialAreaIntegrationCode", h.TripInitialAreaIntegrationCode()},
        {"TripEndAreaIntegrationCode", h.TripEndAreaIntegrationCode()},
        {"ClientIntegrationCode", h.ClientIntegrationCode()},
        {"ClientCompanyName", h.ClientCompanyName()},
        {"ClientType", h.ClientType()},
        {"ClientTradingName", h.ClientTradingName()},
        {"ClientDocumentNumber", h.ClientDocumentNumber()},
        {"ClientRegisterNumber", h.ClientRegisterNumber()},
        {"OrderNumber", h.OrderNumber()},
        {"OrderDocument", h.OrderDocument()},
        {"OrderWeight", h.OrderWeight()},
        {"OrderVolume", h.OrderVolume()},
        {"OrderPrice", h.OrderPrice()},
        {"OrderSalesmanIntegrationCode", h.OrderSalesmanIntegrationCode()},
        {"OrderContactPersonIntegrationCode", h.OrderContactPersonIntegrationCode()},
        {"OrderContactName", h.OrderContactName()},
        {"OrderContactDDICelPhone", h.OrderContactDDICelPhone()},
        {"OrderContactDDDCelPhone", h.OrderContactDDDCelPhone()},
        {"ServiceIntegrationCode", h.ServiceIntegrationCode()},
        {"tripEmployees", h.tripEmployees()},
        {"ClientAddresIntegrationCode", h.ClientAddresIntegrationCode()},
        {"ClientAddresName", h.ClientAddresName()},
        {"ServiceAddressCountry", h.ServiceAddressCountry()},
        {"ServiceAddressState", h.ServiceAddressState()},
        {"ServiceAddressCity", h.ServiceAddressCity()},
        {"ServiceAddressDistrict", h.ServiceAddressDistrict()},
        {"ServiceAddress", h.ServiceAddress()},
        {"ServiceAddressComplement", h.ServiceAddressComplement()},
        {"ServiceAddressNumber", h.ServiceAddressNumber()},
        {"ServiceAddressZipCode", h.ServiceAddressZipCode()},
        {"ServiceAddressLatitude", h.ServiceAddressLatitude()},
        {"ServiceAddressLongitude", h.ServiceAddressLongitude()},
        {"WaypointOrder", h.WaypointOrder()},
        {"WaypointEstimatedDuration", h.WaypointEstimatedDuration()},
        {"ServiceOrderNumber", h.ServiceOrderNumber()},
        {"ServiceOrderNote", h.ServiceOrderNote()},
    };
}

// The size check keeps the loop from indexing past the shorter list. A failed ASSERT leaves only
// this helper and the calling test goes on; the EXPECT in the loop lets one run report each
// differing member by name.
void expectStop(const TViagemHeader& stop, const QVariantList& expected) {
    const auto actual = members(stop);
    ASSERT_EQ(actual.size(), expected.size());
    for (int i = 0; i < actual.size(); ++i) {
        // Exact, numbers included: each must be the double nearest to the stored decimal.
        EXPECT_EQ(actual[i].second, expected[i])
            << actual[i].first << " of " << stop.OrderNumber().toStdString();
    }
}

// Makes the checks independent of the order in which stops were built. The pointers lead into the
// vector passed in, so the map may be used only while that vector lives and is not changed. Two
// stops with one order number would leave a single entry.
QMap<QString, const TViagemHeader*> byOrder(const std::vector<TViagemHeader>& stops) {
    QMap<QString, const TViagemHeader*> map;
    for (const TViagemHeader& stop : stops)
        map.insert(stop.OrderNumber(), &stop);
    return map;
}

// The first is the moment at which BatchTest fixes the clock, milliseconds included. The end is
// one hour later, chosen so that it passes midnight and the date has to change with it.
const QString start = QStringLiteral("2024-03-15T23:30:00.123Z");
const QString end = QStringLiteral("2024-03-16T00:30:00.123Z");
const QString noText;

// The stops of route 10 on 15/03/2024 for trip ID 5, code 9, plate "ABC1D23", worked out by hand
// from the fixture rows.
QVariantList expectedP001() {
    // The code is 9, the trip's COD_VIAGEM, not its ID 5. Both tax numbers lose their punctuation:
    // '12.345.678/0001-90' becomes 12345678000190 and '110.042.490/114' becomes 110042490114, yet
    // the latter stays as stored where it serves as the address code. The trading name repeats
    // NOME, not FANTASIA 'Padaria', and the order document repeats the order number, not DOC 'D1'.
    // TP_JUR 'J' gives client type 2, and SEQU_ROTA 3 gives the waypoint order.
    return {QStringLiteral("9"),
            QStringLiteral("ROTA CENTRO"),
            start,
            end,
            0,
            0,
            0,
            QStringLiteral("APP-77"),
            noText,
            QStringLiteral("ABC1D23"),
            0,
            noText,
            noText,
            QStringLiteral("100"),
            QStringLiteral("Padaria São João \"Filial\""),
            2,
            QStringLiteral("Padaria São João \"Filial\""),
            QStringLiteral("12345678000190"),
            QStringLiteral("110042490114"),
            QStringLiteral("P001"),
            QStringLiteral("P001"),
            0.0,
            0.0,
            150.0,
            noText,
            noText,
            noText,
            0,
            0,
            QStringLiteral("1"),
            QStringList(),
            QStringLiteral("110.042.490/114"),
            QStringLiteral("Rua das Flores, 10"),
            29,
            QStringLiteral("SP"),
            QStringLiteral("São Paulo"),
            QStringLiteral("Centro"),
            QStringLiteral("Rua das Flores, 10"),
            QStringLiteral("Loja 2"),
            QStringLiteral("12    "), // CHAR(6) keeps its padding
            QStringLiteral("01310-100"),
            -23.55052,
            -46.633309,
            3,
            0,
            QStringLiteral("P001"),
            noText};
}

// Shows what nulls turn into: missing texts stay empty, while missing coordinates and a missing
// route sequence become 0. The country is 29 even without an address. TP_JUR 'F' gives client type
// 1, and '123.456.789-09' is cut to its digits, 12345678909.
QVariantList expectedP002() // customer 101: a natural person, nearly every column null
{
    return {QStringLiteral("9"),
            QStringLiteral("ROTA CENTRO"),
            start,
            end,
            0,
            0,
            0,
            QStringLiteral("APP-77"),
            noText,
            QStringLiteral("ABC1D23"),
            0,
            noText,
            noText,
            QStringLiteral("101"),
            QStringLiteral("Maria Silva"),
            1,
            QStringLiteral("Maria Silva"),
            QStringLiteral("12345678909"),
            noText,
            QStringLiteral("P002"),
            QStringLiteral("P002"),
            0.0,
            0.0,
            99.9,
            noText,
            noText,
            noText,
            0,
            0,
            QStringLiteral("1"),
            QStringList(),
            noText,
            noText,
            29,
            noText,
            noText,
            noText,
            noText,
            noText,
            noText,
            noText,
            0.0,
            0.0,
            0,
            0,
            QStringLiteral("P002"),
            noText};
}

QVariantList expectedP003() // the same customer as P001, with a null total
{
    QVariantList stop = expectedP001();
    // Indexes into the list of members(): 19 is OrderNumber, 20 OrderDocument and 45
    // ServiceOrderNumber, the three places that carry the order's number.
    stop[19] = stop[20] = stop[45] = QStringLiteral("P003");
    // Index 23 is OrderPrice: a null total must come out as 0, not as the 150 copied from P001.
    stop[23] = 0.0;
    return stop;
}

// Adds a fixed clock and two trips for the 15th, on routes 10 and 20. Both have code 9 but IDs 5
// and 6, so a test notices when the ID and the code are mixed up or the wrong trip is picked.
class BatchTest : public AssemblyTest {
protected:
    void SetUp() override {
        // Must come first: otherStation needs the database that the base creates.
        AssemblyTest::SetUp();
        // The base TearDown removes this clock again, so no TearDown is needed here.
        Platform::Clock::install([] { return QDateTime(day, QTime(23, 30, 0, 123)); });
        otherStation(
            QStringLiteral("INSERT INTO VIAGENS (ID, COD_ROTA, PLACA, DATA, ENVIADO, COD_VIAGEM) "
                           "VALUES (5, 10, 'ABC1D23', '2024-03-15', 'N', 9);"
                           "INSERT INTO VIAGENS (ID, COD_ROTA, PLACA, DATA, ENVIADO, COD_VIAGEM) "
                           "VALUES (6, 20, 'XYZ-9876', '2024-03-15', 'N', 9);"));
    }

    // Fills in the search values that pMontarLista works from; call it before each first
    // pMontarLista of an object. The second date is the 16th in all cases, even when the batch
    // date is the 16th itself.
    void setBatch(TViagemTituloDao& dao, const QDate& date, int route, const QString& plate) {
        dao.Setdata(date);
        dao.Setdata_saida(arrival);
        dao.Setrota(route);
        dao.Setplaca(plate);
    }
};

TEST_F(BatchTest, WholeBatchMemberByMember) {
    TViagemTituloDao dao;
    setBatch(dao, day, 10, QStringLiteral("ABC1D23"));
    dao.pMontarLista();

    EXPECT_EQ(dao.codviagem, QStringLiteral("9"));
    EXPECT_EQ(dao.id_viagem, QStringLiteral("5"));
    // A failed size check has to end the test here, as front() of an empty list is undefined.
    ASSERT_EQ(dao.listapedidos.size(), 1u);
    const TViagemTitulo& batch = *dao.listapedidos.front();
    EXPECT_TRUE(batch.OptimizeRoute());
    EXPECT_TRUE(batch.GenerateLatLng());
    EXPECT_TRUE(batch.FinalizePlanning());
    EXPECT_EQ(batch.GMTOffset(), 0);
    ASSERT_EQ(batch.Trips().size(), 3u); // P006 is in a trip already
    const auto stops = byOrder(batch.Trips());
    // QMap returns its keys sorted, so the list can be compared directly. It also protects the
    // lookups below, where a missing order would give a null pointer to dereference.
    ASSERT_EQ(stops.keys(), (QStringList{QStringLiteral("P001"), QStringLiteral("P002"),
                                         QStringLiteral("P003")}));
    expectStop(*stops[QStringLiteral("P001")], expectedP001());
    expectStop(*stops[QStringLiteral("P002")], expectedP002());
    expectStop(*stops[QStringLiteral("P003")], expectedP003());
    EXPECT_TRUE(m_messages.messages().isEmpty());

    // A second batch of the same object is appended after the first.
    dao.pMontarLista();
    ASSERT_EQ(dao.listapedidos.size(), 2u);
    // Growing the list must leave the first batch at its address, since `batch` still refers to
    // it.
    EXPECT_EQ(&batch, dao.listapedidos.front().get());
}

// One search and its outcome. An empty id and code mean that no trip matches; `stops` counts the
// open orders of the route on that date, which does not depend on a trip being found.
struct LookupCase {
    const char* name;
    QDate date;
    int route;
    const char* plate;
    const char* id;
    const char* code;
    size_t stops;
};

class TripLookup : public BatchTest, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(TripLookup, FindsTheTripAndBuildsTheBatchEitherWay) {
    const LookupCase& c = GetParam();
    TViagemTituloDao dao;
    // Values left from an earlier search must be replaced even when nothing is found; otherwise
    // orders could be attached to the wrong trip.
    dao.Setid_viagem(QStringLiteral("stale"));
    dao.Setcodviagem(QStringLiteral("stale"));
    setBatch(dao, c.date, c.route, QString::fromUtf8(c.plate));

    dao.pMontarLista();

    EXPECT_EQ(dao.id_viagem, QString::fromUtf8(c.id));
    EXPECT_EQ(dao.codviagem, QString::fromUtf8(c.code));
    ASSERT_EQ(dao.listapedidos.size(), 1u);
    const auto& stops = dao.listapedidos.front()->Trips();
    // Counted first, because the loop below checks nothing when the batch has no stops.
    EXPECT_EQ(stops.size(), c.stops);
    for (const TViagemHeader& stop : stops)
        EXPECT_EQ(stop.TripCode(), QString::fromUtf8(c.code));
}

// The plate must match exactly: 'XYZ9876' does not find the trip stored under 'XYZ-9876'. In
// OtherRoute plate and date fit trip 6, but the route is 30 instead of 20, so no trip is found
// while order P005 still becomes a stop. The names end up in the test names, where googletest
// allows only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Trips, TripLookup,
    ::testing::Values(LookupCase{"PlateAsStored", day, 20, "XYZ-9876", "6", "9", 1},
                      LookupCase{"PlateWithoutItsHyphen", day, 20, "XYZ9876", "", "", 1},
                      LookupCase{"OtherRoute", day, 30, "XYZ-9876", "", "", 1},
                      // every order of route 10 on the 16th is in a trip: a batch with no stop
                      LookupCase{"AllOrdersInTrips", arrival, 10, "ABC1D23", "", "", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BatchTest, AcceptedOrdersAreAttachedAndListedByTrip) {
    TViagemTituloDao dao;
    setBatch(dao, day, 10, QStringLiteral("ABC1D23"));
    dao.pMontarLista();
    // Recorded in reverse, so that the sorted list checked further down cannot come from the order
    // of recording.
    dao.pGravarPedido(QStringLiteral("P003"));
    dao.pGravarPedido(QStringLiteral("P001"));

    // The order gets the trip's ID, 5, although the column shares its name with the trip's code,
    // 9.
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT COD_VIAGEM FROM PEDIDO WHERE NR_PEDIDO = 'P001'")).asInt(),
        5);
    EXPECT_TRUE(
        scalar(QStringLiteral("SELECT COD_VIAGEM FROM PEDIDO WHERE NR_PEDIDO = 'P002'")).isNull());

    // Attached orders leave the next batch and show among the trip's orders, by number.
    TViagemTituloDao next;
    setBatch(next, day, 10, QStringLiteral("ABC1D23"));
    next.pMontarLista();
    // Guards the index below: of the route's three open orders only P002 may be left.
    ASSERT_EQ(next.listapedidos.front()->Trips().size(), 1u);
    EXPECT_EQ(next.listapedidos.front()->Trips()[0].OrderNumber(), QStringLiteral("P002"));

    TViagemTituloDao orders;
    orders.pPesqPedido(5);
    // The search puts its result into this dataset of the data module, not into the DAO, so the
    // one reference also shows the result of the second search below.
    Database::ClientDataSet& list = *dm().cdsPesqPedido;
    QStringList listed;
    for (list.first(); !list.eof(); list.next())
        listed << list.fieldByName(QStringLiteral("NR_PEDIDO")).asString() + QLatin1Char('/') +
                      list.fieldByName(QStringLiteral("COD_CLI")).asString() + QLatin1Char('/') +
                      list.fieldByName(QStringLiteral("NOM_CLI")).asString();
    EXPECT_EQ(listed, (QStringList{QStringLiteral("P001/100/Padaria São João"),
                                   QStringLiteral("P003/100/Padaria São João")}));
    // A search without hits must empty the dataset rather than leave the two orders of trip 5 in
    // it.
    orders.pPesqPedido(0);
    EXPECT_TRUE(list.isEmpty());
}

TEST_F(BatchTest, AttachingWithoutATripFailsAndLeavesTheOrderFree) {
    TViagemTituloDao dao;
    // The missing hyphen is deliberate: route 20 has trip 6 under 'XYZ-9876', so this plate gives
    // a batch without a trip ID.
    setBatch(dao, day, 20, QStringLiteral("XYZ9876"));
    dao.pMontarLista();
    ASSERT_TRUE(dao.id_viagem.isEmpty());

    // With no ID to write, the call must throw instead of returning as if the order had been
    // recorded; the query after it proves that the row was not touched.
    EXPECT_THROW(dao.pGravarPedido(QStringLiteral("P004")), Platform::Failure);
    EXPECT_TRUE(
        scalar(QStringLiteral("SELECT COD_VIAGEM FROM PEDIDO WHERE NR_PEDIDO = 'P004'")).isNull());
}

TEST_F(BatchTest, CustomerRowOfOneOrder) {
    TViagemTituloDao dao;
    // The query the lookup runs on belongs to the data module and is shared, hence the checks that
    // each call leaves it closed.
    Database::Query& customer = dm().qryCadastro;

    const auto maria = dao.pAbrirCadastro(101);
    EXPECT_EQ(maria.value(QStringLiteral("NOME")).asString(), QStringLiteral("Maria Silva"));
    EXPECT_EQ(maria.value(QStringLiteral("TP_JUR")).asString(), QStringLiteral("F"));
    // Nothing left open: no transaction of the lookup for a later statement to join.
    EXPECT_FALSE(customer.isActive());

    // An unknown customer is no error: the row comes back empty, and the query is closed on this
    // path as well.
    EXPECT_TRUE(dao.pAbrirCadastro(999).isEmpty());
    EXPECT_FALSE(customer.isActive());
}

} // namespace
