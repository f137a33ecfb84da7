// Several stations on one Firebird server (the tests' own): the creation of a day's trips and
// the send of one trip, each by two connections or two integrador-cli processes at once.
#include "ClientFixture.h"
#include "cli/CliProcess.h"

#include "config/Settings.h"
#include "platform/Failure.h"
#include "trips/http.controller.Motorista.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <atomic>
#include <future>
#include <thread>

namespace {

using Database::Value;
using Testing::FirebirdEngine;

// Replaces the expected start and end times with a fixed text, so documents made at different
// moments can be compared. "TripExpectedStartDate":"2024-03-15T09:30:00.000Z" becomes "hora".
// Latin-1 maps each byte to one character and back, so the rest of the document passes through
// unchanged.
QByteArray withoutTimes(QByteArray document) {
    static const QRegularExpression times(QStringLiteral(
        R"("TripExpected(Start|End)Date":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z")"));
    return QString::fromLatin1(document).replace(times, QStringLiteral("\"hora\"")).toLatin1();
}

// What another station does to VIAGENS: its own connection to the same database.
std::unique_ptr<Database::Connection> stationOn(const Testing::FirebirdDatabase& database) {
    // A separate connection, because a transaction does not conflict with its own locks: through
    // m_module's connection there would be nothing to wait for.
    auto connection = std::make_unique<Database::Connection>();
    database.configure(*connection);
    connection->setKeepConnection(true);
    return connection;
}

class StationsTest : public Testing::ClientTest {
protected:
    // Set in the constructor because GoogleTest calls SetUp only after construction, so the choice
    // of engine stands before any set-up code runs.
    StationsTest() { m_engine = FirebirdEngine::Server; }

    // Reads the first row without testing for one, so it suits only statements that return a row
    // in any case, as COUNT does.
    qint64 count(const QString& sql, const Database::Params& params = {}) {
        Database::Query query(m_module->connection(), sql);
        query.open(params);
        return query.field(0).asInt();
    }

    // The list as a station shows it: the IDs of the trips of Data.
    QList<qint64> listedIds() {
        QList<qint64> ids;
        Database::ClientDataSet& lista = *dmViagem->cdsPesqViagem;
        for (int row = 0; row < lista.recordCount(); ++row)
            ids << lista.value(row, lista.fieldIndex(QStringLiteral("ID"))).asInt();
        // The order of the rows on screen is not under test. Sorting lets the IDs be compared with
        // a fixed list and makes last() the highest one.
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    // The date as no station has searched it yet.
    void forgetTrips() {
        // The list is closed first so that no rows of an earlier round stay in it. Orders are then
        // released before the trips are deleted, so none is left pointing at a trip that is gone.
        dmViagem->cdsPesqViagem->close();
        Database::executeScript(m_module->connection(),
                                QStringLiteral("UPDATE PEDIDO SET COD_VIAGEM = NULL; "
                                               "DELETE FROM VIAGENS"));
    }

    int inserts() const {
        int posts = 0;
        // Each comparison adds 0 or 1. Logins go to another path and are not counted.
        for (const LocalHttp::Request& request : m_service->server.requests())
            posts += request.path() == "/Trip/Trip/Insert";
        return posts;
    }

    // The service answers an insert after a while, as a busy one does.
    void slowService(std::chrono::milliseconds delay, std::function<void()> whilePosted = {}) {
        // Takes over the insert path with a handler that runs the hook, waits, and then passes the
        // request to the real sandbox. The delay and the hook are captured by value because the
        // handler stays registered after this call returns.
        m_service->server.on(
            "POST", "/Trip/Trip/Insert",
            [this, delay, whilePosted](const LocalHttp::Request& incoming) {
                // Runs before there is any answer, so the hook sees the database as it is while
                // the client is still waiting for its post.
                if (whilePosted)
                    whilePosted();
                std::this_thread::sleep_for(delay);
                TripSandbox::Request request;
                request.method = "POST";
                request.path = QStringLiteral("/Trip/Trip/Insert");
                request.authorization = QByteArray::fromStdString(incoming.header("Authorization"));
                request.contentType = QByteArray::fromStdString(incoming.header("Content-Type"));
                request.body = QByteArray::fromStdString(incoming.body);
                // The copied request goes through the sandbox, so token and document are still
                // checked and the answer is the usual one, only later.
                const TripSandbox::Reply reply = m_service->sandbox.handle(request);
                return LocalHttp::Answer::text(reply.status, reply.body.toStdString(),
                                               reply.contentType.toStdString());
            });
    }

    // Sends route 10 with a new client each time, so nothing carries over from an earlier send.
    // naLista is the sent mark the list showed when it was read, which may differ from what the
    // table says now; reenvio decides what happens then.
    Testing::SendOutcome sendRoute10(THttpMotorista::Reenvio reenvio, const QString& naLista) {
        THttpMotorista client;
        client.FViagens->Setdata(Data);
        client.FViagens->Setdata_saida(Chegada);
        client.FViagens->Setrota(10);
        client.FViagens->Setplaca(QStringLiteral("ABC1D23"));
        client.FViagens->Setenviado_na_lista(naLista);
        client.SetReenvio(reenvio);
        Testing::SendOutcome outcome;
        outcome.ok = client.FEnviarDadosObj();
        outcome.lines = client.retornomensagem();
        outcome.falha = client.falha();
        return outcome;
    }
};

// ---------------------------------------------------------------------------------------------
// Creating a day's trips

// Another station creates the date's trips (IDs 500 and 501) in a transaction that reserves
// VIAGENS, as the program does, and ends it after holdMs.
struct Interleaving {
    const char* name;
    bool otherStartsFirst; // the other station holds its creation when this one searches
    bool otherCommits;     // it ends by committing its trips (else it rolls them back)
    bool thisOneCreates;   // this station's search then creates the trips itself
};

// thisOneCreates is the opposite of otherCommits, since only a rollback leaves the date without
// trips. A rollback before the search is not listed: it would leave nothing for this station to
// meet.
const Interleaving interleavings[] = {
    {"the other commits while this one waits", true, true, false},
    {"the other rolls back while this one waits", true, false, true},
    {"the other committed before this one searched", false, true, false},
};

TEST_F(StationsTest, ADaysTripsAreCreatedOnceWhateverTheOrderOfTwoStations) {
    // Long enough for a search that really waited to stand out from one that did not, even with
    // the 100 ms allowed below.
    constexpr int holdMs = 600;
    for (const Interleaving& order : interleavings) {
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(order.name);
            SCOPED_TRACE(round);
            forgetTrips();
            // Tells the test's thread when the other station has reached its starting point;
            // without it the search might run before the other has inserted anything.
            std::promise<void> holding;
            std::thread other([&] {
                const auto connection = stationOn(*m_database);
                Database::TransactionOptions reserve;
                // Reserving the table makes a second creation wait for the end of this
                // transaction, even though it would insert different rows.
                reserve.reservedTables = {QStringLiteral("VIAGENS")};
                connection->startTransaction(reserve);
                // The rows mimic the program's own: two routes, one shared COD_VIAGEM of 900, and
                // an empty Value as the missing plate of route 20. IDs from 500 up show later
                // which station made a trip.
                for (const auto& [id, rota, placa] :
                     {std::tuple{500, 10, Value(QStringLiteral("ABC1D23"))},
                      std::tuple{501, 20, Value()}})
                    connection->execute(
                        QStringLiteral("INSERT INTO VIAGENS (ID, COD_ROTA, DATA, PLACA, ENVIADO, "
                                       "COD_VIAGEM) VALUES (?, ?, ?, ?, 'N', 900)"),
                        {id, rota, Data, placa});
                // In this order of events the commit comes before the signal, so the trips are
                // already visible when the search starts.
                if (!order.otherStartsFirst)
                    connection->commit();
                // Signalled only after the inserts, so the table is surely reserved when the
                // search begins in the two waiting cases.
                holding.set_value();
                if (order.otherStartsFirst) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
                    if (order.otherCommits)
                        connection->commit();
                    else
                        connection->rollback();
                }
            });
            holding.get_future().wait();
            QElapsedTimer waited;
            waited.start();
            // An exception escaping here would skip the join below, and destroying a thread that
            // is still joinable ends the whole program.
            EXPECT_NO_THROW(m_pesquisa->pPesquisarViagens());
            const qint64 elapsed = waited.elapsed();
            // Joined before the checks, so the other transaction has ended when the rows are
            // counted and a failing ASSERT cannot leave the thread running.
            other.join();

            // Two stations that both created the day would leave four rows.
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VIAGENS WHERE DATA = ?"), {Data}),
                      2);
            const QList<qint64> ids = listedIds();
            ASSERT_EQ(ids.size(), 2);
            if (order.thisOneCreates) {
                // After the rollback 500 and 501 are gone, and this station's own numbering gives
                // low IDs. The size was asserted above, so last() has an element.
                EXPECT_LT(ids.last(), 500) << "this station made its trips after the rollback";
            } else {
                EXPECT_EQ(ids, (QList<qint64>{500, 501}));
            }
            if (order.otherStartsFirst) {
                // The stopwatch starts a little after the other station's sleep may have begun, so
                // the search can measure slightly less than 600 ms; 500 is enough to prove the
                // wait.
                EXPECT_GE(elapsed, holdMs - 100) << "the search did not wait for the other one";
            }
        }
    }
}

TEST_F(StationsTest, TwoToolsCreatingTheSameDayAtOnceMakeOneSetOfTrips) {
    // The tools are separate processes and cannot use this test's connection; they learn where the
    // database is from the settings written here.
    Settings::write(QStringLiteral("CONEXAO"), QStringLiteral("TIPO"), QStringLiteral("LOCAL"));
    Settings::write(QStringLiteral("CONEXAO"), QStringLiteral("CAMINHO"), m_database->path());
    Settings::write(QStringLiteral("CONEXAO"), QStringLiteral("SENHA_SYSDBA"),
                    m_database->password());
    const Testing::CliProcess cli(m_folder.path());
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        forgetTrips();
        QProcess first, second;
        // Both are started before either is waited for, so that they overlap. Asking for the
        // document of a day without trips makes each tool try to create them.
        for (QProcess* station : {&first, &second})
            station->start(cli.program(),
                           {"document", "2024-03-15", "2024-03-16", "10", "ABC1D23"});
        for (QProcess* station : {&first, &second}) {
            ASSERT_TRUE(station->waitForFinished(60000));
            EXPECT_EQ(station->exitCode(), 0) << station->readAllStandardError().constData();
        }
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VIAGENS WHERE DATA = ?"), {Data}), 2);
        // Two sets of trips would carry two codes, so a single distinct code shows that both tools
        // worked from the same creation.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(DISTINCT COD_VIAGEM) FROM VIAGENS")), 1);
        // Both documents name that one trip code (their expected times are the moment's).
        const QByteArray one = withoutTimes(first.readAllStandardOutput());
        EXPECT_TRUE(one.contains("\"TripCode\":\"")) << one.constData();
        EXPECT_EQ(one, withoutTimes(second.readAllStandardOutput()));
    }
}

// ---------------------------------------------------------------------------------------------
// Sending one trip

TEST_F(StationsTest, ATripHeldByAnotherStationIsNotPostedAndSaysSo) {
    // Plays the other station: its transaction keeps the row of route 10 locked until the rollback
    // further down.
    const auto other = stationOn(*m_database);
    Database::TransactionOptions noWait;
    noWait.noWait = true;
    other->startTransaction(noWait);
    ASSERT_TRUE(other->lockRow(QStringLiteral("VIAGENS"), QStringLiteral("ID"), tripId(10),
                               {QStringLiteral("ENVIADO")}));

    const Testing::SendOutcome refused = sendRoute10(THttpMotorista::Reenvio::Perguntar, "N");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.falha, QStringLiteral("Esta viagem está sendo enviada por outra estação."));
    // The refusal comes before the service is reached. No question is shown although Perguntar was
    // asked for, and the refused send leaves no transaction open.
    EXPECT_EQ(inserts(), 0);
    EXPECT_TRUE(m_messages.messages().isEmpty());
    EXPECT_FALSE(m_module->connection().inTransaction());

    other->rollback();
    // The same send succeeds once the lock is gone, so the refusal was due to the lock and left
    // nothing behind.
    EXPECT_TRUE(sendRoute10(THttpMotorista::Reenvio::Perguntar, "N").ok);
    EXPECT_EQ(inserts(), 1);
    EXPECT_EQ(enviado(10), QStringLiteral("S"));
}

TEST_F(StationsTest, TheTripStaysClaimedFromBeforeThePostUntilItsResultsAreRecorded) {
    // -1 means the hook never ran, 0 that the row could be locked during the post, and 1 that it
    // was held. It is atomic because the hook may run on the server's thread.
    std::atomic<int> heldDuringPost{-1};
    slowService(std::chrono::milliseconds(0), [&] {
        const auto other = stationOn(*m_database);
        Database::TransactionOptions noWait;
        // Without noWait this would hang: the hook would wait for the send's lock while the send
        // waits for the answer that the hook is holding back.
        noWait.noWait = true;
        other->startTransaction(noWait);
        try {
            other->lockRow(QStringLiteral("VIAGENS"), QStringLiteral("ID"), tripId(10), {"ID"});
            heldDuringPost = 0;
        } catch (const Database::LockConflict&) {
            heldDuringPost = 1;
        }
        other->rollback();
    });
    ASSERT_TRUE(sendRoute10(THttpMotorista::Reenvio::Perguntar, "N").ok);
    EXPECT_EQ(heldDuringPost, 1);
    EXPECT_EQ(tripOfOrder(QStringLiteral("P001")), tripId(10));
    EXPECT_EQ(enviado(10), QStringLiteral("S"));
    EXPECT_FALSE(m_module->connection().inTransaction()); // committed, lock released

    // The same probe after the send now gets the row, which proves that the claim was released and
    // not merely that the transaction flag was cleared.
    const auto other = stationOn(*m_database);
    Database::TransactionOptions noWait;
    noWait.noWait = true;
    other->startTransaction(noWait);
    EXPECT_TRUE(
        other->lockRow(QStringLiteral("VIAGENS"), QStringLiteral("ID"), tripId(10), {"ID"}));
    other->rollback();
}

// The trip was marked as sent by another station: what the list showed and what the user
// (or the command line) says decide whether it is posted again.
struct AlreadySent {
    const char* name;
    THttpMotorista::Reenvio reenvio;
    const char* naLista;
    int answer; // -1: no question expected; else the confirmation's answer
    bool posts;
};

// In the first four rows the list still showed N while the table says S, so the user cannot have
// known of the other send. In the last the list already showed S, so sending again is a decision
// made with that knowledge.
const AlreadySent alreadySentCases[] = {
    {"command line without --reenviar refuses", THttpMotorista::Reenvio::Recusar, "N", -1, false},
    {"command line with --reenviar posts", THttpMotorista::Reenvio::Permitir, "N", -1, true},
    {"window asks, user says no", THttpMotorista::Reenvio::Perguntar, "N", 0, false},
    {"window asks, user says yes", THttpMotorista::Reenvio::Perguntar, "N", 1, true},
    {"the list showed it sent: no question", THttpMotorista::Reenvio::Perguntar, "S", -1, true},
};

TEST_F(StationsTest, ATripSentByAnotherStationSinceTheListWasReadIsPostedOnlyWhenSaidSo) {
    for (const AlreadySent& c : alreadySentCases) {
        SCOPED_TRACE(c.name);
        // Requests and messages pile up on the shared fixture, so both are cleared to let each
        // case count only its own.
        m_service->server.clearRequests();
        m_messages.clear();
        // Marks the trip behind the client's back. It is repeated for each case, so all of them
        // start from S whatever the one before did.
        Database::executeScript(
            m_module->connection(),
            QStringLiteral("UPDATE VIAGENS SET ENVIADO = 'S' WHERE COD_ROTA = 10"));
        // The answer has to be in place before the send, because the question is asked in the
        // middle of it. It is left unset where no question is expected.
        if (c.answer >= 0)
            m_messages.setNextAnswer(c.answer == 1);
        const Testing::SendOutcome outcome = sendRoute10(c.reenvio, QString::fromLatin1(c.naLista));
        EXPECT_EQ(outcome.ok, c.posts) << outcome.falha.toStdString();
        EXPECT_EQ(inserts(), c.posts ? 1 : 0);
        const QStringList asked = m_messages.texts();
        if (c.answer >= 0) {
            EXPECT_EQ(asked,
                      QStringList{QStringLiteral(
                          "Esta viagem já foi enviada por outra estação. Enviar novamente?")});
        } else {
            EXPECT_TRUE(asked.isEmpty()) << asked.join(u'|').toStdString();
        }
        if (!c.posts) {
            // A refusal by policy explains that the trip was already sent, while a user's no gives
            // ReenvioCancelado; both end without a post.
            EXPECT_TRUE(outcome.falha.startsWith(QStringLiteral("Esta viagem já foi enviada")) ||
                        outcome.falha == THttpMotorista::ReenvioCancelado)
                << outcome.falha.toStdString();
        }
        EXPECT_FALSE(m_module->connection().inTransaction());
    }
}

TEST_F(StationsTest, TwoToolsSendingOneTripAtOncePostItOnce) {
    // The first tool keeps its claim for at least this second, which gives the other time to start
    // and run into it.
    slowService(std::chrono::milliseconds(1000));
    Settings::write(QStringLiteral("CONEXAO"), QStringLiteral("TIPO"), QStringLiteral("LOCAL"));
    Settings::write(QStringLiteral("CONEXAO"), QStringLiteral("CAMINHO"), m_database->path());
    Settings::write(QStringLiteral("CONEXAO"), QStringLiteral("SENHA_SYSDBA"),
                    m_database->password());
    const Testing::CliProcess cli(m_folder.path());
    // Counted over all rounds, since in a single one the second tool may arrive late and find the
    // trip already sent instead of held.
    int heldRefusals = 0;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Frees the orders and puts the mark back to N but keeps the trips, so each round sends
        // the same trip as if for the first time.
        Database::executeScript(m_module->connection(),
                                QStringLiteral("UPDATE PEDIDO SET COD_VIAGEM = NULL; "
                                               "UPDATE VIAGENS SET ENVIADO = 'N'"));
        m_service->server.clearRequests();
        QProcess stations[2];
        for (int k = 0; k < 2; ++k) {
            // Each station has its own send journal, as on its own desktop.
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            // The folder name holds round and station, as in estacao-0-1, so a tool meets neither
            // the other's journal nor one from an earlier round. Only the database can then tell
            // it about the other send.
            environment.insert(QStringLiteral("XDG_DATA_HOME"),
                               m_folder.file(QStringLiteral("estacao-%1-%2").arg(round).arg(k)));
            stations[k].setProcessEnvironment(environment);
            stations[k].start(cli.program(), {"send", "2024-03-15", "2024-03-16", "10", "ABC1D23"});
        }
        int posted = 0;
        for (QProcess& station : stations) {
            ASSERT_TRUE(station.waitForFinished(60000));
            const QByteArray err = station.readAllStandardError();
            // Exit code 0 means this tool posted the trip; which of the two wins is left open.
            if (station.exitCode() == 0) {
                ++posted;
                continue;
            }
            EXPECT_EQ(station.exitCode(), 1);
            // The loser has two valid reasons: the trip is held if it arrives during the other's
            // send, or already sent if it arrives after the results were recorded.
            const bool held = err.contains("Esta viagem está sendo enviada por outra estação.");
            heldRefusals += held;
            EXPECT_TRUE(held || err.contains("Esta viagem já foi enviada por outra estação."))
                << err.constData();
        }
        // One winner by exit code and one insert at the service are checked apart, so a tool that
        // posted and then failed would still be noticed.
        EXPECT_EQ(posted, 1);
        EXPECT_EQ(inserts(), 1);
        EXPECT_EQ(tripOfOrder(QStringLiteral("P001")), tripId(10));
        EXPECT_EQ(enviado(10), QStringLiteral("S"));
    }
    // With a service this slow the second tool meets the first one's claim.
    EXPECT_GT(heldRefusals, 0);
}

} // namespace
