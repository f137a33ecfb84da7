// A send that breaks at one of its steps: the database keeps nothing of an unfinished recording,
// the send journal knows how far the send got, and the memo's last line says why it stopped.
#include "ClientFixture.h"

#include "config/Settings.h"
#include "database/uDmConexao.h"
#include "trips/SendFault.h"
#include "trips/SendJournal.h"
#include "trips/Viagem.Model.Principal.h"
#include "trips/http.controller.Motorista.h"
#include "web/uDmHttp.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace {

using Testing::ClientTest;

// Has to be the plate that clientRows gives the vehicle of route 10: selectTrip looks for it in
// the PLACA field of the trip list, and a mismatch would leave the tests without their row.
const QString Plate = QStringLiteral("ABC1D23");

// Accepts the two orders that could be recorded, P001 and P003. The tests below deliver it too
// late or cut short, so either order turning up in trip 10 would mean that an answer was recorded
// which the client did not get whole.
const char* const AllAccepted =
    R"([{"ResultDescription":"Processado","ServiceOrderNumber":"P001"},)"
    R"({"ResultDescription":"Processado","ServiceOrderNumber":"P003"}])";

// A failure that none of the client's own texts describes: the transport's or the database's.
void expectPlatformFailure(const Testing::SendOutcome& outcome) {
    // One line of text is expected because the failure is shown as the memo's last line, and a
    // database message could easily bring line breaks with it.
    EXPECT_FALSE(outcome.ok);
    EXPECT_FALSE(outcome.falha.isEmpty());
    EXPECT_FALSE(outcome.falha.contains(u'\n'));
    // Calling last() on an empty list is undefined, so this check must be fatal. It leaves this
    // helper only; the calling test goes on with its own checks.
    ASSERT_FALSE(outcome.lines.isEmpty());
    EXPECT_EQ(outcome.lines.last(), outcome.falha);
    // The comparison is for equality, so one of these texts with something appended would still
    // pass. Callers that care about an appended part check it themselves, as the timeout test does
    // with TalvezRecebida.
    for (const QString& own : {THttpMotorista::PlacaVazia, THttpMotorista::RotaVazia,
                               THttpMotorista::LoginFalhou, THttpMotorista::EnvioFalhou,
                               THttpMotorista::RetornoInvalido, THttpMotorista::NenhumaViagem})
        EXPECT_NE(outcome.falha, own);
}

class ClientFaultTest : public ClientTest {
protected:
    // clientRows inserts the orders without COD_VIAGEM, and the search in SetUp registers the trip
    // as not sent. The untouched state is therefore a null trip for all three orders of route 10
    // and "N" for the trip itself. Both are read from the database, so the connection must be
    // usable again by the time this is called.
    void expectNothingStored() {
        for (const char* order : {"P001", "P002", "P003"})
            EXPECT_TRUE(tripOfOrder(order).isNull()) << order;
        EXPECT_EQ(enviado(10), "N");
    }

    // Replaces the sandbox's reply to the insert while the login still reaches the sandbox, so a
    // send gets its token and then meets the scripted answer. The answer is captured by value
    // because the handler runs later, when this call has long returned.
    void answerInsertWith(LocalHttp::Answer answer) {
        m_service->server.on("POST", "/Trip/Trip/Insert",
                             [answer](const LocalHttp::Request&) { return answer; });
    }

    // The state of the latest send of route 10's trip in this test's journal; empty for none.
    QString journalState() {
        // A journal object of its own is opened for each look, so the state comes from what the
        // send wrote down and not from the client object, which is gone once send() returns.
        // first() needs an entry, hence the check for an empty list.
        SendJournal journal;
        const QList<SendJournal::Send> sends = journal.recent(1);
        return sends.isEmpty() ? QString() : sends.first().estado;
    }
};

// The second server is started just to obtain a well-formed local address and is stopped at once,
// so nothing listens there when the client connects.
TEST_F(ClientFaultTest, ARefusedConnectionIsAFailedLogin) {
    LocalHttp::Server gone;
    const QString address = QString::fromStdString(gone.baseUrl());
    gone.stop();
    // Overrides the address that SetUp wrote for the sandbox; it has to happen before the send
    // that reads it.
    Settings::write(QStringLiteral("VIAGEM"), QStringLiteral("URL"), address);
    selectTrip(10, Plate);

    const Testing::SendOutcome outcome = send(10, Plate);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.lines, QStringList{THttpMotorista::LoginFalhou + " (conexão recusada)"});
    // The sandbox server is still running, so an empty request log shows that the client used the
    // new address and did not fall back to another.
    EXPECT_TRUE(m_service->server.requests().empty());
    expectNothingStored();
}

TEST_F(ClientFaultTest, ALoginThatTimesOutSaysSoWithoutTheCredentials) {
    // The client gives up after 500 ms while the answer is held for 3000 ms, a gap wide enough for
    // a slow machine. SetUp builds a new TdmHTTP for each test, so the short timeout does not
    // reach the others.
    dmHTTP->IdHTTP().setTransferTimeout(std::chrono::milliseconds(500));
    LocalHttp::Answer late = LocalHttp::Answer::text(200, R"({"AccessToken":"t"})");
    late.delay = std::chrono::milliseconds(3000);
    m_service->server.on("POST", "/Login", [late](const LocalHttp::Request&) { return late; });
    selectTrip(10, Plate);

    const Testing::SendOutcome outcome = send(10, Plate);
    // The login carries user and password in the query of its address. Comparing the complete
    // list, rather than searching for a phrase, proves that no part of that address reached the
    // memo.
    EXPECT_EQ(outcome.lines, QStringList{THttpMotorista::LoginFalhou + " (tempo esgotado)"});
    expectNothingStored();
}

// Here the login succeeds and the document has left before the wait ends, so the client cannot
// know whether the service took the trip.
TEST_F(ClientFaultTest, AnInsertThatTimesOutStoresNothing) {
    dmHTTP->IdHTTP().setTransferTimeout(std::chrono::milliseconds(500));
    LocalHttp::Answer late = LocalHttp::Answer::text(200, AllAccepted, "application/json");
    late.delay = std::chrono::milliseconds(3000);
    answerInsertWith(late);
    selectTrip(10, Plate);

    const Testing::SendOutcome outcome = send(10, Plate);
    expectPlatformFailure(outcome);
    // One line means the failure alone: without an answer there is no result to list for any
    // order.
    EXPECT_EQ(outcome.lines.size(), 1);
    // The suffix tells the user that the trip may have arrived although the send failed, which
    // matters when deciding to send again.
    EXPECT_TRUE(outcome.falha.endsWith(THttpMotorista::TalvezRecebida))
        << outcome.falha.toStdString();
    // The journal keeps the send as posted but unanswered. Calling it answered would promise a
    // result that nobody has.
    EXPECT_EQ(journalState(), SendJournal::Enviando);
    expectNothingStored();
}

TEST_F(ClientFaultTest, AnAnswerCutOffHalfwayStoresNothing) {
    LocalHttp::Answer cut = LocalHttp::Answer::text(200, AllAccepted, "application/json");
    // Twenty bytes are less than the first entry of AllAccepted, so not even P001 arrives whole.
    // The status is 200 all the same, which shows that a good status is not enough to record
    // anything.
    cut.dropAfter = 20;
    answerInsertWith(cut);
    selectTrip(10, Plate);

    const Testing::SendOutcome outcome = send(10, Plate);
    expectPlatformFailure(outcome);
    EXPECT_EQ(outcome.lines.size(), 1);
    // The service had the request before the connection broke, so this failure needs the same
    // warning as a timeout.
    EXPECT_TRUE(outcome.falha.endsWith(THttpMotorista::TalvezRecebida))
        << outcome.falha.toStdString();
    expectNothingStored();
}

TEST_F(ClientFaultTest, ALostDatabasePostsNothing) {
    selectTrip(10, Plate);
    Database::Connection& connection = DmConexao->FBConnection;
    // Closing first matters: an open connection would go on serving the old file whatever the
    // parameter says. The path is kept so that the real database can be put back.
    const QString path = connection.param(QStringLiteral("DATABASE"));
    connection.close();
    connection.setParam(QStringLiteral("DATABASE"), m_folder.file(QStringLiteral("sumiu.fdb")));

    const Testing::SendOutcome outcome = send(10, Plate);
    // The real database is restored before the checks, because expectNothingStored has to query
    // it.
    connection.close();
    connection.setParam(QStringLiteral("DATABASE"), path);

    expectPlatformFailure(outcome);
    // Not even a login was sent: the database is needed before the first request, so the service
    // cannot end up with a trip that has nowhere to be recorded.
    EXPECT_TRUE(m_service->server.requests().empty());
    expectNothingStored();
}

// The client is filled by hand because send() uses the fixture's date, and this case needs another
// one.
TEST_F(ClientFaultTest, ATripThatIsNotStoredIsNotPosted) {
    // The date moved on after the search: no trip of route 10 on that day to record orders in.
    THttpMotorista client;
    // The search in SetUp registered trips for 15/03/2024 alone; one day later is 16/03/2024, the
    // date that the message below must name.
    client.FViagens->Setdata(Data.addDays(1));
    client.FViagens->Setdata_saida(Chegada);
    client.FViagens->Setrota(10);
    client.FViagens->Setplaca(Plate);
    EXPECT_FALSE(client.FEnviarDadosObj());
    EXPECT_EQ(client.falha(), THttpMotorista::ViagemNaoCadastrada.arg(QStringLiteral("16/03/2024"),
                                                                      QStringLiteral("10"), Plate));
    EXPECT_TRUE(m_service->server.requests().empty());
}

// Attaching the orders and marking the trip must stand or fall together, while the journal has to
// survive the rollback, since the second send depends on it.
TEST_F(ClientFaultTest, ARefusedTripUpdateRollsEverythingBackAndTheNextSendRecordsTheAnswer) {
    // The registered trips hold 'N' and satisfy the constraint, so it bites at the moment the
    // recording sets ENVIADO to 'S'. The service has accepted the trip by then.
    Database::executeScript(m_module->connection(),
                            QStringLiteral("ALTER TABLE VIAGENS ADD CONSTRAINT NAO_ENVIA "
                                           "CHECK (ENVIADO <> 'S')"));
    selectTrip(10, Plate);

    const Testing::SendOutcome refused = send(10, Plate);
    EXPECT_FALSE(refused.ok);
    // Three lines for the orders P001, P002 and P003, then the failure. The count of 2 in the
    // failure text leaves out P002, which the sandbox refuses for want of coordinates.
    ASSERT_EQ(refused.lines.size(), 4);
    EXPECT_EQ(refused.lines.last(), refused.falha);
    EXPECT_TRUE(refused.falha.startsWith(
        QStringLiteral("O serviço de viagens aceitou a viagem (2 pedidos), mas a gravação "
                       "falhou: ")))
        << refused.falha.toStdString();
    // The name of the constraint can come only from the database, so its own message must be
    // passed on within the client's text.
    EXPECT_TRUE(refused.falha.contains(QStringLiteral("NAO_ENVIA"))) << refused.falha.toStdString();
    expectNothingStored();
    // The orders were rolled back but the answer was not lost: the journal has it as answered and
    // not yet recorded, and that lets the next send skip the post.
    EXPECT_EQ(journalState(), SendJournal::Respondida);

    // Once the database takes it, the kept answer is recorded without posting again.
    Database::executeScript(m_module->connection(),
                            QStringLiteral("ALTER TABLE VIAGENS DROP CONSTRAINT NAO_ENVIA"));
    const Testing::SendOutcome kept = send(10, Plate);
    ASSERT_TRUE(kept.ok) << kept.falha.toStdString();
    // The date and time are those of the first send. The test clock does not move, so 15/03/2024
    // 09:30 holds for both sends.
    EXPECT_EQ(kept.lines.first(),
              THttpMotorista::RespostaGuardada.arg(QStringLiteral("15/03/2024 09:30")));
    // Still the one document of the first send; a second would mean that the trip was posted
    // twice.
    EXPECT_EQ(m_service->sandbox.documents().size(), 1);
    EXPECT_EQ(tripOfOrder("P001"), tripId(10));
    EXPECT_EQ(tripOfOrder("P003"), tripId(10));
    EXPECT_TRUE(tripOfOrder("P002").isNull());
    EXPECT_EQ(enviado(10), "S");
    EXPECT_EQ(journalState(), SendJournal::Gravada);
}

// Entries the recording must not take at their word; the other entries are still recorded.
struct EntryCase {
    const char* name;
    const char* answer;
    QStringList lines; // a line ending in "..." is compared up to there
    // The orders expected in trip 10. Any of P001 to P004 that is not listed here must still have
    // no trip.
    QStringList attached;
};

// Makes GoogleTest show the case by its name in its output; without this it would print the raw
// bytes of the struct.
void PrintTo(const EntryCase& entry, std::ostream* out) {
    *out << entry.name;
}

class ClientEntryTest : public ClientFaultTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(ClientEntryTest, OnlyOrdersOfThePostedTripAreRecorded) {
    const EntryCase& c = GetParam();
    answerInsertWith(LocalHttp::Answer::text(200, c.answer, "application/json"));
    selectTrip(10, Plate);

    const Testing::SendOutcome outcome = send(10, Plate);
    // An entry that cannot be recorded does not fail the send: the service did take the trip, so
    // the problem is told in that entry's own line.
    ASSERT_TRUE(outcome.ok) << outcome.falha.toStdString();
    // Fatal, because the loop below indexes both lists with the same number.
    ASSERT_EQ(outcome.lines.size(), c.lines.size()) << outcome.lines.join('|').toStdString();
    for (qsizetype i = 0; i < c.lines.size(); ++i) {
        // "Entrada 2 da resposta ilegível..." is compared as "Entrada 2 da resposta ilegível": the
        // three dots are chopped off, and whatever reason follows in the real line is left open.
        if (c.lines[i].endsWith(QLatin1String("...")))
            EXPECT_TRUE(outcome.lines[i].startsWith(c.lines[i].chopped(3)))
                << outcome.lines[i].toStdString();
        else
            EXPECT_EQ(outcome.lines[i], c.lines[i]);
    }
    // P004 belongs to route 20 and is checked as well, because one of the answers claims it for
    // this trip.
    for (const char* order : {"P001", "P002", "P003", "P004"}) {
        if (c.attached.contains(QLatin1String(order)))
            EXPECT_EQ(tripOfOrder(order), tripId(10)) << order;
        else
            EXPECT_TRUE(tripOfOrder(order).isNull()) << order;
    }
    EXPECT_EQ(enviado(10), "S");
    // The trip of route 20 must stay unsent even when the answer names its order.
    EXPECT_EQ(enviado(20), "N");
}

// For P001 this gives "NrºPedido P001 Processado", without a space after the ordinal sign, as the
// client writes it.
QString processado(const char* order) {
    return QStringLiteral("Nr\u00BAPedido ") + QLatin1String(order) + QStringLiteral(" Processado");
}

// The service's result stays in the line and the reason follows it, so the user sees both that the
// order was accepted and why it is not in the trip.
QString naoGravado(const char* order) {
    return processado(order) + QStringLiteral(" - não gravado: ") + THttpMotorista::NaoPertence;
}

// Each answer ends with a valid entry for P003 after the bad one, so a recording that stopped at
// the first bad entry would fail. The case names become part of the test names and may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Answers, ClientEntryTest,
    ::testing::Values(
        // P004 is an open order of route 20, the same day.
        EntryCase{"AnOrderOfAnotherRoute",
                  R"([{"ResultDescription":"Processado","ServiceOrderNumber":"P001"},)"
                  R"({"ResultDescription":"Processado","ServiceOrderNumber":"P004"},)"
                  R"({"ResultDescription":"Processado","ServiceOrderNumber":"P003"}])",
                  {processado("P001"), naoGravado("P004"), processado("P003")},
                  {"P001", "P003"}},
        EntryCase{"AnOrderNumberLongerThanTheColumn",
                  R"([{"ResultDescription":"Processado","ServiceOrderNumber":"P001"},)"
                  R"({"ResultDescription":"Processado",)"
                  R"("ServiceOrderNumber":"P00000000000000000003"},)"
                  R"({"ResultDescription":"Processado","ServiceOrderNumber":"P003"}])",
                  {processado("P001"), naoGravado("P00000000000000000003"), processado("P003")},
                  {"P001", "P003"}},
        EntryCase{"AnUnknownOrderNumber",
                  R"([{"ResultDescription":"Processado","ServiceOrderNumber":"000104"},)"
                  R"({"ResultDescription":"Processado","ServiceOrderNumber":"P003"}])",
                  {naoGravado("000104"), processado("P003")},
                  {"P003"}},
        // An order number that is no text at all: the entry cannot be read.
        EntryCase{"AnEntryThatCannotBeRead",
                  R"([{"ResultDescription":"Processado","ServiceOrderNumber":"P001"},)"
                  R"({"ResultDescription":"Processado","ServiceOrderNumber":{"n":"P002"}},)"
                  R"({"ResultDescription":"Processado","ServiceOrderNumber":"P003"}])",
                  {processado("P001"), QStringLiteral("Entrada 2 da resposta ilegível..."),
                   processado("P003")},
                  {"P001", "P003"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The order was free when the document was built and is taken when the answer is recorded, so an
// earlier check cannot be relied on; the recording must look again.
TEST_F(ClientFaultTest, AnOrderTakenByAnotherTripMeanwhileStaysThere) {
    selectTrip(10, Plate);
    // Another station records P003 in trip 99 while the service is answering this send.
    SendFault::install([this](SendFault::Point point) {
        // The hook is called at several points of a send. Acting at this one alone puts the change
        // after the service accepted P003 and before the client records it.
        if (point == SendFault::Point::AfterAnswer)
            m_module->connection().execute(
                QStringLiteral("UPDATE PEDIDO SET COD_VIAGEM = 99 WHERE NR_PEDIDO = 'P003'"));
    });
    const Testing::SendOutcome outcome = send(10, Plate);
    // Removed before the first fatal check, since an early return would otherwise leave a hook
    // holding this test object to the next test.
    SendFault::install({});

    ASSERT_TRUE(outcome.ok) << outcome.falha.toStdString();
    EXPECT_TRUE(outcome.lines.contains(processado("P003") + QStringLiteral(" - não gravado: ") +
                                       THttpMotorista::JaEmOutraViagem))
        << outcome.lines.join('|').toStdString();
    EXPECT_EQ(tripOfOrder("P001"), tripId(10));
    // Still 99: the other station's entry was not overwritten, while P001 from the same answer
    // joined trip 10.
    EXPECT_EQ(tripOfOrder("P003").asInt(), 99);
    EXPECT_EQ(enviado(10), "S");
}

// The send dies at a named point; the program starts again and the trip is sent again.
struct DeathCase {
    SendFault::Point point;
    bool asksBeforePostingAgain; // the answer was never kept
    // True when the death comes after the commit, so the database must already show the orders
    // before the restart.
    bool recordedBeforeRestart;
};

void PrintTo(const DeathCase& death, std::ostream* out) {
    *out << SendFault::name(death.point).toStdString();
}

class ClientRestartTest : public ClientFaultTest, public ::testing::WithParamInterface<DeathCase> {
protected:
    // Logins are left out, as every send may make one. The server is not rebuilt at the restart,
    // so the count covers the posts before and after it.
    int inserts() const {
        int count = 0;
        for (const LocalHttp::Request& request : m_service->server.requests())
            count += request.path() == "/Trip/Trip/Insert";
        return count;
    }
    void expectRecordedOnce() {
        EXPECT_EQ(tripOfOrder("P001"), tripId(10));
        EXPECT_EQ(tripOfOrder("P003"), tripId(10));
        EXPECT_TRUE(tripOfOrder("P002").isNull());
        EXPECT_EQ(enviado(10), "S");
        EXPECT_EQ(journalState(), SendJournal::Gravada);
    }
};

// Whatever point the send dies at, the trip must end up recorded, and posted a second time only
// with the user's consent.
TEST_P(ClientRestartTest, TheNextSendEndsWithEveryAcceptedOrderRecordedOnce) {
    const DeathCase& c = GetParam();
    selectTrip(10, Plate);
    // An exception takes the place of the process ending: the rest of the send does not run. The
    // client turns it into a failure text, which is checked below to be sure that the hook was the
    // cause.
    SendFault::install([&c](SendFault::Point point) {
        if (point == c.point)
            throw std::runtime_error("processo encerrado");
    });
    const Testing::SendOutcome died = send(10, Plate);
    SendFault::install({});
    ASSERT_FALSE(died.ok);
    EXPECT_TRUE(died.falha.contains(QStringLiteral("processo encerrado")))
        << died.falha.toStdString();
    // All four points lie after the post, so the service has received the trip in every case.
    EXPECT_EQ(inserts(), 1);
    if (c.recordedBeforeRestart) {
        EXPECT_EQ(tripOfOrder("P001"), tripId(10));
        EXPECT_EQ(enviado(10), "S");
    } else {
        expectNothingStored();
    }

    // A new start: the modules and the trip list as the search window leaves them.
    m_dm = std::make_unique<TdmViagem>();
    // The global pointer still refers to the module just destroyed and must be moved before the
    // search uses it. The new module's list is empty, so the search and the selection have to be
    // repeated.
    dmViagem = m_dm.get();
    m_pesquisa->pPesquisarViagens();
    selectTrip(10, Plate);

    if (c.asksBeforePostingAgain) {
        const QString question =
            QStringLiteral("O envio desta viagem em 15/03/2024 09:30 não teve resposta; o "
                           "serviço pode tê-la recebido. Enviar novamente?");
        const Testing::SendOutcome declined = send(10, Plate); // the recorder answers No
        // Exactly one question, and it names the time of the earlier send so that the user knows
        // which one is in doubt.
        EXPECT_EQ(m_messages.texts(), QStringList{question});
        EXPECT_EQ(declined.falha, THttpMotorista::ReenvioCancelado);
        EXPECT_EQ(inserts(), 1);
        expectNothingStored();

        // Applies to the next question; without it the recorder would decline again.
        m_messages.setNextAnswer(true);
        const Testing::SendOutcome again = send(10, Plate);
        ASSERT_TRUE(again.ok) << again.falha.toStdString();
        // The service has now received the trip twice, by choice. The final check shows that the
        // database does not suffer from it.
        EXPECT_EQ(inserts(), 2);
    } else {
        const Testing::SendOutcome kept = send(10, Plate);
        ASSERT_TRUE(kept.ok) << kept.falha.toStdString();
        EXPECT_TRUE(m_messages.messages().isEmpty());
        EXPECT_EQ(inserts(), 1);
        ASSERT_FALSE(kept.lines.isEmpty());
        EXPECT_EQ(kept.lines.first(),
                  THttpMotorista::RespostaGuardada.arg(QStringLiteral("15/03/2024 09:30")));
        // The first line is the notice about the kept answer. The rest follow the document's
        // order, which is not the point here, so they are sorted; they differ first in the order
        // number, giving P001, P002, P003.
        QStringList results = kept.lines.mid(1);
        results.sort();
        EXPECT_EQ(results, (QStringList{processado("P001"),
                                        QStringLiteral("Nr\u00BAPedido P002 Sem coordenadas"),
                                        processado("P003")}));
    }
    expectRecordedOnce();
}

// Before the answer is kept, the client can only ask. Once it is kept, the next send records it
// unasked, and after the commit doing so again must change nothing.
INSTANTIATE_TEST_SUITE_P(Points, ClientRestartTest,
                         ::testing::Values(DeathCase{SendFault::Point::AfterPost, true, false},
                                           DeathCase{SendFault::Point::AfterAnswer, false, false},
                                           DeathCase{SendFault::Point::InsideRecording, false,
                                                     false},
                                           DeathCase{SendFault::Point::AfterCommit, false, true}),
                         [](const auto& info) {
                             // Test names may not contain hyphens, so those in the point's name
                             // become underscores.
                             std::string name = SendFault::name(info.param.point).toStdString();
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

} // namespace
