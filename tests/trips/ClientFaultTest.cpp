// A send that breaks at one of its steps: the database keeps what the steps before stored, and
// the memo's last line says why the send stopped.
#include "ClientFixture.h"

#include "config/Settings.h"
#include "database/uDmConexao.h"
#include "trips/Viagem.Model.Principal.h"
#include "trips/http.controller.Motorista.h"
#include "web/uDmHttp.h"

#include <chrono>

namespace {

using Testing::ClientTest;

const QString Plate = QStringLiteral("ABC1D23");

const char* const AllAccepted =
    R"([{"ResultDescription":"Processado","ServiceOrderNumber":"P001"},)"
    R"({"ResultDescription":"Processado","ServiceOrderNumber":"P003"}])";

// A failure that none of the client's own texts describes: the transport's or the database's.
void expectPlatformFailure(const Testing::SendOutcome& outcome) {
    EXPECT_FALSE(outcome.ok);
    EXPECT_FALSE(outcome.falha.isEmpty());
    EXPECT_FALSE(outcome.falha.contains(u'\n'));
    ASSERT_FALSE(outcome.lines.isEmpty());
    EXPECT_EQ(outcome.lines.last(), outcome.falha);
    for (const QString& own : {THttpMotorista::PlacaVazia, THttpMotorista::RotaVazia,
                               THttpMotorista::LoginFalhou, THttpMotorista::EnvioFalhou,
                               THttpMotorista::RetornoInvalido, THttpMotorista::NenhumaViagem})
        EXPECT_NE(outcome.falha, own);
}

class ClientFaultTest : public ClientTest {
protected:
    void expectNothingStored() {
        for (const char* order : {"P001", "P002", "P003"})
            EXPECT_TRUE(tripOfOrder(order).isNull()) << order;
        EXPECT_EQ(enviado(10), "N");
    }

    void answerInsertWith(LocalHttp::Answer answer) {
        m_service->server.on("POST", "/Trip/Trip/Insert",
                             [answer](const LocalHttp::Request&) { return answer; });
    }
};

TEST_F(ClientFaultTest, ARefusedConnectionIsAFailedLogin) {
    LocalHttp::Server gone;
    const QString address = QString::fromStdString(gone.baseUrl());
    gone.stop();
    Settings::write(QStringLiteral("VIAGEM"), QStringLiteral("URL"), address);
    selectTrip(10, Plate);

    const Testing::SendOutcome outcome = send(10, Plate);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.lines, QStringList{THttpMotorista::LoginFalhou + " (conexão recusada)"});
    EXPECT_TRUE(m_service->server.requests().empty());
    expectNothingStored();
}

TEST_F(ClientFaultTest, ALoginThatTimesOutSaysSoWithoutTheCredentials) {
    dmHTTP->IdHTTP().setTransferTimeout(std::chrono::milliseconds(500));
    LocalHttp::Answer late = LocalHttp::Answer::text(200, R"({"AccessToken":"t"})");
    late.delay = std::chrono::milliseconds(3000);
    m_service->server.on("POST", "/Login", [late](const LocalHttp::Request&) { return late; });
    selectTrip(10, Plate);

    const Testing::SendOutcome outcome = send(10, Plate);
    EXPECT_EQ(outcome.lines, QStringList{THttpMotorista::LoginFalhou + " (tempo esgotado)"});
    expectNothingStored();
}

TEST_F(ClientFaultTest, AnInsertThatTimesOutStoresNothing) {
    dmHTTP->IdHTTP().setTransferTimeout(std::chrono::milliseconds(500));
    LocalHttp::Answer late = LocalHttp::Answer::text(200, AllAccepted, "application/json");
    late.delay = std::chrono::milliseconds(3000);
    answerInsertWith(late);
    selectTrip(10, Plate);

    const Testing::SendOutcome outcome = send(10, Plate);
    expectPlatformFailure(outcome);
    EXPECT_EQ(outcome.lines.size(), 1);
    expectNothingStored();
}

TEST_F(ClientFaultTest, AnAnswerCutOffHalfwayStoresNothing) {
    LocalHttp::Answer cut = LocalHttp::Answer::text(200, AllAccepted, "application/json");
    cut.dropAfter = 20;
    answerInsertWith(cut);
    selectTrip(10, Plate);

    const Testing::SendOutcome outcome = send(10, Plate);
    expectPlatformFailure(outcome);
    EXPECT_EQ(outcome.lines.size(), 1);
    expectNothingStored();
}

TEST_F(ClientFaultTest, ALostDatabaseWhileBuildingTheDocumentPostsNothing) {
    selectTrip(10, Plate);
    Database::Connection& connection = DmConexao->FBConnection;
    const QString path = connection.param(QStringLiteral("DATABASE"));
    connection.close();
    connection.setParam(QStringLiteral("DATABASE"), m_folder.file(QStringLiteral("sumiu.fdb")));

    const Testing::SendOutcome outcome = send(10, Plate);
    connection.close();
    connection.setParam(QStringLiteral("DATABASE"), path);

    expectPlatformFailure(outcome);
    const auto requests = m_service->server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path(), "/Login");
    expectNothingStored();
}

TEST_F(ClientFaultTest, ARefusedOrderKeepsTheOrdersAttachedBeforeIt) {
    // An order number longer than the column: the database refuses to look it up.
    answerInsertWith(LocalHttp::Answer::text(
        200,
        R"([{"ResultDescription":"Processado","ServiceOrderNumber":"P001"},)"
        R"({"ResultDescription":"Processado","ServiceOrderNumber":"P00000000000000000003"},)"
        R"({"ResultDescription":"Processado","ServiceOrderNumber":"P003"}])",
        "application/json"));
    selectTrip(10, Plate);

    const Testing::SendOutcome outcome = send(10, Plate);
    expectPlatformFailure(outcome);
    ASSERT_EQ(outcome.lines.size(), 2);
    EXPECT_EQ(outcome.lines.first(), QStringLiteral("Nr\u00BAPedido P001 Processado"));
    EXPECT_EQ(tripOfOrder("P001"), tripId(10));
    EXPECT_TRUE(tripOfOrder("P003").isNull());
    EXPECT_EQ(enviado(10), "N");
}

TEST_F(ClientFaultTest, MarkingWithTheTripListClosedKeepsTheAttachedOrders) {
    answerInsertWith(LocalHttp::Answer::text(200, AllAccepted, "application/json"));
    dmViagem->cdsPesqViagem->close();

    const Testing::SendOutcome outcome = send(10, Plate);
    expectPlatformFailure(outcome);
    EXPECT_EQ(outcome.lines.size(), 3);
    EXPECT_EQ(tripOfOrder("P001"), tripId(10));
    EXPECT_EQ(tripOfOrder("P003"), tripId(10));
    EXPECT_EQ(enviado(10), "N");
}

} // namespace
