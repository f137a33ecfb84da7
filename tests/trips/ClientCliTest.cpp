// integrador-cli send and document, run as real processes on a Firebird file and the sandbox.
#include "ClientFixture.h"
#include "cli/CliProcess.h"

#include "config/Settings.h"
#include "database/uDmConexao.h"
#include "trips/SendJournal.h"
#include "trips/TripDocument.h"
#include "trips/Viagem.Model.Principal.h"
#include "trips/http.controller.Motorista.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <csignal>
#include <sys/types.h>

namespace {

using Testing::CliProcess;
using Testing::CliResult;

class TripCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Under LeakSanitizer the tool reports what fbclient keeps until the process ends, which
        // is not ours to fix; the test binary's own suppressions do not reach a child process.
        QFile suppressions(m_folder.file(QStringLiteral("lsan.supp")));
        // The file is closed when this local object goes out of scope at the end of SetUp, so its
        // text is on disk before a child process reads it.
        if (suppressions.open(QIODevice::WriteOnly))
            suppressions.write("leak:libfbclient\n");
        qputenv("LSAN_OPTIONS",
                "print_suppressions=0:suppressions=" + suppressions.fileName().toUtf8());
        m_service.writeSettings();
        // The tool opens whichever database the settings name, so they must point at this test's
        // file before the first run.
        Settings::write(QStringLiteral("CONEXAO"), QStringLiteral("TIPO"), QStringLiteral("LOCAL"));
        Settings::write(QStringLiteral("CONEXAO"), QStringLiteral("CAMINHO"), m_database.path());
    }

    // The variable names a file in this test's folder and would otherwise be inherited by children
    // of later tests.
    void TearDown() override { qunsetenv("LSAN_OPTIONS"); }

    CliResult run(const QStringList& arguments) { return m_cli.run(arguments); }

    // Read through a connection of its own.
    Database::Value scalar(const QString& sql, const Database::Params& params = {}) {
        // A new connection for each call sees what the tool has committed by then, with no older
        // transaction in the way.
        Database::Connection connection;
        m_database.configure(connection);
        Database::Query query(connection, sql);
        query.open(params);
        const Database::Value value = query.eof() ? Database::Value() : query.field(0);
        query.close();
        return value;
    }

    // Counts the posted trip documents only; requests to other paths, such as a login, add 0.
    int inserts() const {
        int count = 0;
        for (const LocalHttp::Request& request : m_service.server.requests())
            count += request.path() == "/Trip/Trip/Insert";
        return count;
    }

    // A send of route 10's trip that freezes at the named point and is then killed with
    // SIGKILL, as a machine losing power or an operator's kill -9 would end it.
    void sendKilledAt(const char* point) {
        // The environment variable makes the tool stop itself at the named point. The helper waits
        // for that stop, kills the process and checks what both points have in common: one
        // document was posted and no order is recorded yet. A failed ASSERT in here ends only the
        // helper, not the calling test.
        QProcess process;
        // Starts from this process's environment, so the child keeps LSAN_OPTIONS and the Firebird
        // settings.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("INTEGRADOR_CLI_PARAR_EM"), QLatin1String(point));
        process.setProcessEnvironment(environment);
        // Run from the root directory, so the tool cannot depend on being started in its own
        // folder.
        process.setWorkingDirectory(QStringLiteral("/"));
        process.start(m_folder.file(QStringLiteral("integrador-cli")),
                      {"send", "2024-03-15", "2024-03-16", "10", "ABC1D23"});
        ASSERT_TRUE(process.waitForStarted());
        const QString stat = QStringLiteral("/proc/%1/stat").arg(process.processId());
        bool stopped = false;
        // Looks every 20 ms for up to 60 seconds, and gives up early when the process entry can no
        // longer be read.
        for (QDeadlineTimer deadline(60000); !deadline.hasExpired() && !stopped;) {
            QFile file(stat);
            if (!file.open(QIODevice::ReadOnly))
                break;
            const QByteArray text = file.readAll();
            // "pid (name) S ...": the state follows the name's closing parenthesis.
            const qsizetype close = text.lastIndexOf(')');
            // State T means stopped by a signal. In "12 (a) T 1" the parenthesis is at index 5 and
            // the state at index 7, hence the 2. The last parenthesis is searched for because the
            // name may contain some itself.
            stopped = close > 0 && text.mid(close + 2, 1) == "T";
            if (!stopped)
                QThread::msleep(20);
        }
        ASSERT_TRUE(stopped) << process.readAllStandardError().constData();
        ::kill(pid_t(process.processId()), SIGKILL);
        // Waits until the process is really gone, so nothing of it is still at work when the
        // database is read. Qt reports death by a signal as CrashExit.
        ASSERT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(inserts(), 1);
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM PEDIDO WHERE COD_VIAGEM IS NOT NULL").asInt(), 0);
    }

    // Checks the end state of a completed send of route 10: P001 and P003 carry the trip's ID and
    // the trip is marked as sent, while P002, which the service answers with missing coordinates,
    // stays open. The ID is looked up because the tool registers the trip itself.
    void expectRecordedOnce() {
        const Database::Value trip =
            scalar("SELECT ID FROM VIAGENS WHERE COD_ROTA = 10 AND DATA = ?", {QDate(2024, 3, 15)});
        EXPECT_EQ(scalar("SELECT COD_VIAGEM FROM PEDIDO WHERE NR_PEDIDO = 'P001'"), trip);
        EXPECT_EQ(scalar("SELECT COD_VIAGEM FROM PEDIDO WHERE NR_PEDIDO = 'P003'"), trip);
        EXPECT_TRUE(scalar("SELECT COD_VIAGEM FROM PEDIDO WHERE NR_PEDIDO = 'P002'").isNull());
        EXPECT_EQ(scalar("SELECT ENVIADO FROM VIAGENS WHERE ID = ?", {trip}).asString(), "S");
    }

    // The order of declaration counts: the service and the tool runner are built from the folder,
    // so it has to come first and is destroyed last.
    Testing::TestFolder m_folder;
    Testing::SandboxService m_service{m_folder};
    Testing::FirebirdDatabase m_database{QString::fromUtf8(Testing::clientRows)};
    CliProcess m_cli{m_folder.path()};
};

// The two expected times are the only part of a document that depends on the moment.
QByteArray withoutTimes(QByteArray document) {
    // Replaces name and value together, so "TripExpectedStartDate":"2024-03-15T23:30:00.123Z"
    // becomes "hora". A time in another format does not match and stays visible to the comparison.
    // Latin-1 maps each byte to one character and back, so the rest of the document is still
    // compared byte for byte.
    static const QRegularExpression times(QStringLiteral(
        R"("TripExpected(Start|End)Date":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z")"));
    return QString::fromLatin1(document).replace(times, QStringLiteral("\"hora\"")).toLatin1();
}

TEST_F(TripCliTest, DocumentWritesTheBytesASendWouldPostAndLogsInNowhere) {
    const CliResult result = run({"document", "2024-03-15", "2024-03-16", "10", "ABC1D23"});
    ASSERT_EQ(result.exitCode, 0) << result.err.constData();
    EXPECT_TRUE(result.err.isEmpty());
    // Building a document must not contact the service at all, not even to log in.
    EXPECT_TRUE(m_service.server.requests().empty());
    EXPECT_EQ(TripSandbox::validate(result.out), QString());
    // The day's trips were registered on the way, as a search does.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM VIAGENS WHERE DATA = ?", {QDate(2024, 3, 15)}).asInt(),
              2);

    // The same document built here, from the same database, differs only in the times of day.
    QByteArray expected;
    {
        // The block ends the module and the data module before the comparison. dmViagem is set by
        // hand, as the DAO needs it, and cleared before `dm` is destroyed.
        Testing::ConnectedModule module(m_database);
        TdmViagem dm;
        dmViagem = &dm;
        TViagemTituloDao dao;
        dao.Setdata(QDate(2024, 3, 15));
        dao.Setdata_saida(QDate(2024, 3, 16));
        dao.Setrota(10);
        dao.Setplaca(QStringLiteral("ABC1D23"));
        dao.pMontarLista();
        expected = TripDocument::toBytes(*dao.listapedidos.front());
        dmViagem = nullptr;
    }
    EXPECT_EQ(withoutTimes(result.out), withoutTimes(expected));
    // The document uses CRLF line ends, and no line break may follow the closing brace, since the
    // output is meant to be exactly the bytes posted.
    EXPECT_TRUE(result.out.startsWith("{\r\n") && result.out.endsWith("}"));
}

TEST_F(TripCliTest, SendPrintsOneLinePerResultAndRecordsTheSend) {
    const CliResult result = run({"send", "2024-03-15", "2024-03-16", "10", "ABC1D23"});
    ASSERT_EQ(result.exitCode, 0) << result.err.constData();
    EXPECT_TRUE(result.err.isEmpty());

    ASSERT_EQ(m_service.sandbox.documents().size(), 1);
    QFile kept(m_service.sandbox.documents().first());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    QByteArray lines;
    // The expected output is built from the document the sandbox kept, so the lines must follow
    // its order of stops. For P002 the line reads "NrºPedido P002 Sem coordenadas".
    const QJsonArray stops = QJsonDocument::fromJson(kept.readAll()).object()[u"Trips"].toArray();
    for (const QJsonValue& stop : stops) {
        const QString order = stop[u"ServiceOrderNumber"].toString();
        lines += (QStringLiteral("Nr\u00BAPedido ") + order + u' ' +
                  (order == QLatin1String("P002") ? QStringLiteral("Sem coordenadas")
                                                  : QStringLiteral("Processado")) +
                  u'\n')
                     .toUtf8();
    }
    // Without this check, a document with no stops would match an empty output.
    EXPECT_EQ(stops.size(), 3);
    EXPECT_EQ(result.out, lines);

    const Database::Value trip =
        scalar("SELECT ID FROM VIAGENS WHERE COD_ROTA = 10 AND DATA = ?", {QDate(2024, 3, 15)});
    EXPECT_EQ(scalar("SELECT COD_VIAGEM FROM PEDIDO WHERE NR_PEDIDO = 'P001'"), trip);
    // A refused order stays open for a later send, yet the trip itself still counts as sent.
    EXPECT_TRUE(scalar("SELECT COD_VIAGEM FROM PEDIDO WHERE NR_PEDIDO = 'P002'").isNull());
    EXPECT_EQ(scalar("SELECT ENVIADO FROM VIAGENS WHERE ID = ?", {trip}).asString(), "S");
}

// The embedded file stays open in this process, as in the program, while the tool sends: every
// process runs the engine in SuperClassic mode (the tool from its own Firebird configuration,
// found without FIREBIRD), so neither is turned away.
TEST_F(TripCliTest, SendsWhileAnotherProcessHasTheEmbeddedFileOpen) {
    Database::Connection held;
    m_database.configure(held);
    // Together with the query left open below, this keeps the file in use by this process for the
    // whole run of the tool.
    held.setKeepConnection(true);
    Database::Query trips(held, QStringLiteral("SELECT COUNT(*) FROM VIAGENS"));
    trips.open();
    EXPECT_EQ(trips.field(0).asInt(), 0);

    const QByteArray firebird = qgetenv("FIREBIRD");
    // The child inherits the environment at its start, so the variable is removed just for this
    // run and put back before any check.
    qunsetenv("FIREBIRD");
    const CliResult result = run({"send", "2024-03-15", "2024-03-16", "10", "ABC1D23"});
    qputenv("FIREBIRD", firebird);
    EXPECT_EQ(result.exitCode, 0) << result.err.constData();
    EXPECT_EQ(inserts(), 1);
    // The first count is finished before the second query runs, which has to see the tool's
    // changes.
    trips.close();
    expectRecordedOnce();
    // This process's connection, open all along, sees what the tool recorded.
    EXPECT_TRUE(held.isOpen());
    Database::Query sent(held, QStringLiteral("SELECT COUNT(*) FROM VIAGENS WHERE ENVIADO = 'S'"));
    sent.open();
    EXPECT_EQ(sent.field(0).asInt(), 1);
}

// The cases build on each other, as each changed setting stays in force for the following ones.
// Failures while sending exit with 1 and a reason on stderr; wrong arguments exit with 2.
TEST_F(TripCliTest, AFailedSendExitsOneWithItsReasonOnStderr) {
    // Route 20 has no vehicle, so its trip has no plate: the send stops at the plate check.
    const CliResult noPlate = run({"send", "2024-03-15", "2024-03-16", "20", ""});
    EXPECT_EQ(noPlate.exitCode, 1);
    EXPECT_TRUE(noPlate.out.isEmpty());
    EXPECT_EQ(noPlate.err, "integrador-cli: " + THttpMotorista::PlacaVazia.toUtf8() + "\n");
    EXPECT_TRUE(m_service.server.requests().empty());

    Settings::write(QStringLiteral("VIAGEM"), QStringLiteral("SENHA"), QStringLiteral("errada"));
    const CliResult refused = run({"send", "2024-03-15", "2024-03-16", "10", "ABC1D23"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err,
              "integrador-cli: " + THttpMotorista::LoginFalhou.toUtf8() + " (HTTP 401)\n");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM PEDIDO WHERE COD_VIAGEM IS NOT NULL").asInt(), 0);

    // The wrong password is still set, yet the error must name the plate: the missing trip is
    // reported, not the login.
    const CliResult noTrip = run({"send", "2024-03-15", "2024-03-16", "10", "ZZZ9Z99"});
    EXPECT_EQ(noTrip.exitCode, 1);
    EXPECT_TRUE(noTrip.err.contains("ZZZ9Z99"));

    Settings::write(QStringLiteral("CONEXAO"), QStringLiteral("CAMINHO"),
                    m_folder.file(QStringLiteral("sumiu.fdb")));
    const CliResult noDatabase = run({"send", "2024-03-15", "2024-03-16", "10", "ABC1D23"});
    EXPECT_EQ(noDatabase.exitCode, 1);
    // The start-up check's text, then the database's own reason.
    EXPECT_TRUE(noDatabase.err.startsWith(
        QByteArray("integrador-cli: " + ConexaoMensagens::E5.toUtf8() + " (")))
        << noDatabase.err.constData();
    EXPECT_TRUE(noDatabase.err.contains("sumiu.fdb")) << noDatabase.err.constData();
    EXPECT_TRUE(noDatabase.err.endsWith(")\n")) << noDatabase.err.constData();

    // A date in day/month/year form, a route that is not a number, and a missing plate. The
    // settings still name a database that does not exist, so exit code 2 also shows that arguments
    // are checked before it is opened.
    for (const QStringList& usage :
         {QStringList{"send", "15/03/2024", "2024-03-16", "10", "X"},
          QStringList{"document", "2024-03-15", "2024-03-16", "dez", "X"},
          QStringList{"send", "2024-03-15", "2024-03-16", "10"}})
        EXPECT_EQ(run(usage).exitCode, 2) << usage.join(' ').toStdString();
}

TEST_F(TripCliTest, ASendKilledAfterTheAnswerIsRecordedByTheNextWithoutPostingAgain) {
    // The service has answered, but the tool dies before the orders are recorded.
    sendKilledAt("apos-resposta");
    {
        // The block closes the journal in this process before the tool opens it again. The answer
        // must already be kept there with all three orders, as the next send depends on it.
        SendJournal journal;
        const QList<SendJournal::Send> sends = journal.recent(10);
        ASSERT_EQ(sends.size(), 1);
        EXPECT_EQ(sends[0].estado, SendJournal::Respondida);
        EXPECT_EQ(sends[0].pedidos.size(), 3);
    }

    const CliResult again = run({"send", "2024-03-15", "2024-03-16", "10", "ABC1D23"});
    ASSERT_EQ(again.exitCode, 0) << again.err.constData();
    EXPECT_TRUE(again.out.startsWith("Resposta guardada do envio de ")) << again.out.constData();
    // Still the single post from the killed run: the second run records the kept answer instead of
    // sending again.
    EXPECT_EQ(inserts(), 1);
    EXPECT_EQ(m_service.sandbox.documents().size(), 1);
    expectRecordedOnce();

    const CliResult listed = run({"journal"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err.constData();
    // Trimming removes the final line break, which would otherwise add an empty third entry.
    const QList<QByteArray> lines = listed.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2) << listed.out.constData(); // heading and the one send
    EXPECT_TRUE(lines[1].contains(" gravada ")) << lines[1].constData();
    EXPECT_TRUE(lines[1].contains("ABC1D23")) << lines[1].constData();
}

TEST_F(TripCliTest, ASendKilledOnTheWireIsPostedAgainOnlyWithReenviar) {
    // Here the document is out but no answer was kept, so the tool cannot know whether the service
    // took it.
    sendKilledAt("apos-envio");

    // A plain send must refuse, since posting again could create the trip twice. The count of
    // inserts stays at 1.
    const CliResult refused = run({"send", "2024-03-15", "2024-03-16", "10", "ABC1D23"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains("não teve resposta; o serviço pode tê-la recebido."))
        << refused.err.constData();
    EXPECT_TRUE(refused.err.contains("--reenviar")) << refused.err.constData();
    EXPECT_EQ(inserts(), 1);

    // The option is the operator's explicit consent to a second post, which raises the count to 2;
    // the database still ends up as after a single send.
    const CliResult resent =
        run({"send", "--reenviar", "2024-03-15", "2024-03-16", "10", "ABC1D23"});
    ASSERT_EQ(resent.exitCode, 0) << resent.err.constData();
    EXPECT_EQ(inserts(), 2);
    expectRecordedOnce();
    // A journal length of 0 is treated as wrong usage, not as a request for an empty list.
    EXPECT_EQ(run({"journal", "0"}).exitCode, 2);
}

} // namespace
