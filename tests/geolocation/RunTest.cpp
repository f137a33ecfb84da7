// The geolocation run on a real Firebird file and the sandbox geocoder.
#include "GeoFixture.h"

#include "config/Settings.h"
#include "database/uDmConexao.h"
#include "geolocation/Cadastro.Controller.LatLongDao.h"

namespace {

using Platform::MessageKind;
using Testing::customerRow;
using Desfecho = TTentativaLatLong::Desfecho;

class Run : public Testing::GeoTest {
protected:
    // The run as the window makes it, with a recording gauge.
    void run() {
        runner.SetGauge(&gauge);
        runner.pAtualizar();
    }
    QList<std::pair<MessageKind, QString>> boxes() const {
        QList<std::pair<MessageKind, QString>> list;
        for (const auto& message : messages.messages())
            list.append({message.kind, message.text});
        return list;
    }
    // The point the sandbox gives the address as the client sends it, at scale 12.
    static QString pointFor(const QString& address) {
        const auto point = GeoSandbox::coordinatesFor(address);
        return Database::Decimal::fromDouble(point.first, 12).toString() + u' ' +
               Database::Decimal::fromDouble(point.second, 12).toString();
    }

    Testing::RecordingGauge gauge;
    Testing::RecordingRun runner;
};

TEST_F(Run, NoCustomerWithoutLatitudeSetsTheRangeToNothing) {
    useDatabase(customerRow(1, "Rua A", "1", "Centro", "SP", "CL", "-23.5", "-46.6"));
    run();
    EXPECT_EQ(gauge.steps, QStringList{"faixa 0..0"});
    EXPECT_EQ(gauge.position, 0);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(messages.messages().isEmpty());
}

// Only customers ('CL') without latitude are read; a customer with a longitude but no latitude
// is one of them, one with a latitude but no longitude is not.
TEST_F(Run, EveryCustomerWithoutLatitudeIsWrittenAtScaleTwelve) {
    useDatabase(customerRow(1, "Rua Um", "10", "Centro", "SP") +
                customerRow(2, "Rua Dois", "20", "Centro", "SP", "FO") +
                customerRow(3, "Rua Três", "30", "Centro", "SP", "CL", "-23.5", "") +
                customerRow(4, "Rua Quatro", "40", "Centro", "SP", "CL", "", "-46.6") +
                customerRow(5, "Rua Cinco", "50", "Bela Vista", "S"));
    run();
    EXPECT_EQ(addresses(), (QStringList{"Rua Um,10,Centro,SP", "Rua Quatro,40,Centro,SP",
                                        "Rua Cinco,50,Bela Vista,S "}));
    EXPECT_EQ(coordinates(1), pointFor("Rua Um,10,Centro,SP"));
    EXPECT_EQ(coordinates(4), pointFor("Rua Quatro,40,Centro,SP"));
    EXPECT_EQ(coordinates(5), pointFor("Rua Cinco,50,Bela Vista,S "));
    EXPECT_EQ(coordinates(2), "null null");
    EXPECT_EQ(coordinates(3), "-23.500000000000 null");
    EXPECT_EQ(gauge.steps, QStringList{"faixa 0..3"});
    EXPECT_EQ(gauge.position, 3);
    // One latitude box per customer written, and no closing box: nothing was left.
    ASSERT_EQ(messages.messages().size(), 3);
    for (const auto& message : messages.messages())
        EXPECT_EQ(message.kind, MessageKind::Plain);
    EXPECT_EQ(messages.messages()[0].text,
              QString::number(GeoSandbox::coordinatesFor("Rua Um,10,Centro,SP").first, 'g', 15));
    EXPECT_EQ(runner.resumo().atualizados, 3);
    // A second run finds nobody left.
    server.clearRequests();
    run();
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(Run, AnEmptyDistrictIsNotLookedUpAndTheBarStillEndsAtThree) {
    useDatabase(customerRow(1, "Rua Um", "1", "Centro", "SP") +
                customerRow(2, "Rua Dois", "2", "", "SP") +
                customerRow(3, "Rua Três", "3", "Centro", "SP"));
    run();
    EXPECT_EQ(addresses().size(), 2);
    EXPECT_EQ(gauge.position, 3);
    EXPECT_EQ(coordinates(2), "null null");
    EXPECT_NE(coordinates(3), "null null");
    ASSERT_EQ(runner.tried.size(), 3u);
    EXPECT_EQ(runner.tried[1].desfecho, Desfecho::Falha);
    // The run ends with one box that counts what was left.
    ASSERT_FALSE(messages.messages().isEmpty());
    EXPECT_EQ(messages.messages().back().kind, MessageKind::Information);
    EXPECT_EQ(messages.messages().back().text,
              "Atualização concluída: 2 cliente(s) atualizado(s), 0 sem resultado e 1 com falha.\n"
              "Primeira falha: cliente 2: Endereço incompleto: rua, bairro ou UF em branco.");
}

TEST_F(Run, LatitudeZeroIsShownAndNotWritten) {
    useDatabase(customerRow(1, "Rua do Equador", "1", "Centro", "AP"));
    run();
    EXPECT_EQ(coordinates(1), "null null");
    EXPECT_EQ(boxes(), (QList<std::pair<MessageKind, QString>>{
                           {MessageKind::Plain, "0"},
                           {MessageKind::Information,
                            "Atualização concluída: 0 cliente(s) atualizado(s), 1 sem resultado e "
                            "0 com falha."}}));
}

// The rows are read once at the start: a customer whose row a second connection changes while
// the run is under way keeps what that connection wrote.
TEST_F(Run, ACustomerChangedMeanwhileIsNotOverwritten) {
    useDatabase(customerRow(1, "Rua Um", "1", "Centro", "SP") +
                customerRow(2, "Rua Dois", "2", "Centro", "SP") +
                customerRow(3, "Rua Três", "3", "Centro", "SP"));
    Database::Connection other;
    database->configure(other);
    runner.afterEach = [&](const TTentativaLatLong& tentativa) {
        if (tentativa.codcad == 1)
            other.execute(QStringLiteral("UPDATE CADASTRO SET NUMERO = '22' WHERE CODCAD = 2"));
    };
    run();
    other.close();
    EXPECT_EQ(addresses().size(), 3);
    EXPECT_EQ(coordinates(2), "null null");
    EXPECT_EQ(scalar("SELECT NUMERO FROM CADASTRO WHERE CODCAD = 2").asString(), "22    ");
    EXPECT_NE(coordinates(1), "null null");
    EXPECT_NE(coordinates(3), "null null") << "the run goes on after the failed write";
    EXPECT_EQ(runner.tried[1].desfecho, Desfecho::Falha);
    EXPECT_EQ(runner.resumo().falhas, 1);
    EXPECT_EQ(runner.resumo().atualizados, 2);
}

// A run uses the settings it started with: a key saved while it runs reaches the next run, also
// a run of the same object, and not the customers still to go in this one.
TEST_F(Run, AKeySavedDuringARunTakesEffectAtTheNextRun) {
    useDatabase(customerRow(1, "Rua Um", "1", "Centro", "SP") +
                customerRow(2, "Rua Dois", "2", "Centro", "SP"));
    runner.afterEach = [](const TTentativaLatLong&) {
        Settings::write(QStringLiteral("GEOLOCALIZACAO"), QStringLiteral("CHAVE"),
                        QStringLiteral("chave-nova"));
    };
    run();
    EXPECT_EQ(runner.resumo().atualizados, 2);
    ASSERT_EQ(sandbox.queries().size(), 2);
    EXPECT_EQ(sandbox.queries()[1].key, Testing::GeoKey);

    runner.afterEach = nullptr;
    database->run(QStringLiteral("UPDATE CADASTRO SET LATITUDE = NULL;"));
    run();
    ASSERT_EQ(sandbox.queries().size(), 3) << "the new key is refused at the first customer";
    EXPECT_EQ(sandbox.queries()[2].key, "chave-nova");
    EXPECT_TRUE(runner.resumo().recusado);
}

// A refused key or a spent daily quota: one error box, nothing more asked, what was written
// before stays.
TEST_F(Run, ARefusalStopsTheRunAtOnce) {
    for (const char* status : {"REQUEST_DENIED", "OVER_DAILY_LIMIT"}) {
        SCOPED_TRACE(status);
        useDatabase(customerRow(1, "Rua Um", "1", "Centro", "SP") +
                    customerRow(2, "Rua Dois", "2", "Centro", "SP") +
                    customerRow(3, "Rua Três", "3", "Centro", "SP"));
        messages.clear();
        server.clearRequests();
        runner.afterEach = [&](const TTentativaLatLong&) {
            sandbox.refuseNext(QString::fromLatin1(status), 10);
        };
        run();
        EXPECT_EQ(server.requests().size(), 2u);
        EXPECT_NE(coordinates(1), "null null");
        EXPECT_EQ(coordinates(2), "null null");
        EXPECT_EQ(gauge.position, 1);
        ASSERT_EQ(messages.messages().size(), 2); // the latitude of 1, then the refusal
        EXPECT_EQ(messages.messages()[1].kind, MessageKind::Error);
        EXPECT_TRUE(messages.messages()[1].text.contains(QString::fromLatin1(status)))
            << messages.messages()[1].text.toStdString();
        EXPECT_TRUE(runner.resumo().recusado);
        sandbox.refuseNext({}, 0);
    }
    // A wrong key from the start carries Google's own reason.
    Testing::RecordingRun second;
    messages.clear();
    Settings::write(QStringLiteral("GEOLOCALIZACAO"), QStringLiteral("CHAVE"), QStringLiteral("x"));
    second.pAtualizar();
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].text,
              "O serviço de geolocalização recusou a consulta (REQUEST_DENIED: The provided API "
              "key is invalid.).\nA atualização foi interrompida; 0 cliente(s) atualizado(s) "
              "antes disso continuam gravados.");
}

// Asked to wait: the same customer again after a pause, up to three times, then a failure and
// on to the next.
TEST_F(Run, AskedToWaitTheRunRetriesTheSameCustomer) {
    struct Case {
        const char* status;
        int refusals;
        int requestsForFirst;
        bool firstWritten;
    };
    const Case cases[] = {{"OVER_QUERY_LIMIT", 2, 3, true},
                          {"UNKNOWN_ERROR", 3, 4, true},
                          {"OVER_QUERY_LIMIT", 4, 4, false},
                          {"UNKNOWN_ERROR", 9, 4, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.status) + " x" + std::to_string(c.refusals));
        useDatabase(customerRow(1, "Rua Um", "1", "Centro", "SP") +
                    customerRow(2, "Rua Dois", "2", "Centro", "SP"));
        messages.clear();
        server.clearRequests();
        Testing::RecordingRun retrying;
        sandbox.refuseNext(QString::fromLatin1(c.status), c.refusals);
        retrying.afterEach = [&](const TTentativaLatLong&) { sandbox.refuseNext({}, 0); };
        retrying.pAtualizar();
        EXPECT_EQ(int(server.requests().size()), c.requestsForFirst + 1);
        EXPECT_EQ(coordinates(1) != "null null", c.firstWritten);
        EXPECT_NE(coordinates(2), "null null");
        if (!c.firstWritten) {
            EXPECT_EQ(retrying.tried[0].desfecho, Desfecho::Falha);
            EXPECT_TRUE(retrying.tried[0].motivo.startsWith(QString::fromLatin1(c.status)));
            EXPECT_EQ(messages.messages().back().kind, MessageKind::Information);
            EXPECT_TRUE(messages.messages().back().text.contains(
                "Primeira falha: cliente 1: " + QString::fromLatin1(c.status)))
                << messages.messages().back().text.toStdString();
        }
    }
}

TEST_F(Run, NoResultOrAnInvalidRequestIsThatCustomersAnswer) {
    useDatabase(customerRow(1, "Beco Perdido", "1", "Centro", "SP") +
                customerRow(2, "Rua Dois", "2", "Centro", "SP") +
                customerRow(3, "Rua Três", "3", "Centro", "SP"));
    runner.afterEach = [&](const TTentativaLatLong& tentativa) {
        if (tentativa.codcad == 1)
            sandbox.refuseNext(QStringLiteral("INVALID_REQUEST"), 1);
    };
    run();
    EXPECT_EQ(server.requests().size(), 3u);
    EXPECT_EQ(coordinates(1), "null null");
    EXPECT_EQ(coordinates(2), "null null");
    EXPECT_NE(coordinates(3), "null null");
    EXPECT_EQ(runner.tried[0].motivo, "ZERO_RESULTS");
    EXPECT_TRUE(runner.tried[1].motivo.startsWith("INVALID_REQUEST"));
    EXPECT_EQ(messages.messages().back().text,
              "Atualização concluída: 1 cliente(s) atualizado(s), 2 sem resultado e 0 com falha.");
}

} // namespace
