#include "cli/CliProcess.h"
#include "database/uDmConexao.h"
#include "support/FirebirdFixture.h"
#include "support/SilentListener.h"
#include "support/TestFolder.h"

#include <QElapsedTimer>
#include <QProcess>
#include <gtest/gtest.h>

#include <csignal>

namespace {

TEST(CliCheck, ConnectsToTheConfiguredDatabase) {
    Testing::FirebirdDatabase database;
    Testing::TestFolder folder;
    folder.writeConfig("[CONEXAO]\nTIPO=LOCAL\nCAMINHO=" + database.path().toUtf8() + "\n");
    const auto result = Testing::CliProcess(folder.path()).run({"check"});
    EXPECT_EQ(result.exitCode, 0) << result.out.constData();
    EXPECT_EQ(result.out, "Conectado: LOCAL " + database.path().toUtf8() + "\n");
}

TEST(CliCheck, GivesTheReasonWithTheDatabasesOwnText) {
    Testing::TestFolder folder;
    Testing::CliProcess cli(folder.path());

    const auto missing = cli.run({"check"});
    EXPECT_EQ(missing.exitCode, 1);
    const QString first = QString::fromLocal8Bit(missing.out);
    EXPECT_TRUE(first.startsWith(QStringLiteral("Não conectado: ") + ConexaoMensagens::E1))
        << first.toStdString();

    folder.writeConfig("[CONEXAO]\nTIPO=LOCAL\nCAMINHO=/nao/existe/corvana.fdb\n");
    const auto unreachable = cli.run({"check"});
    EXPECT_EQ(unreachable.exitCode, 1);
    const QString line = QString::fromLocal8Bit(unreachable.out);
    EXPECT_TRUE(line.startsWith(QStringLiteral("Não conectado: ") + ConexaoMensagens::E5))
        << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("/nao/existe/corvana.fdb"))) << line.toStdString();
    EXPECT_EQ(unreachable.out.count('\n'), 1);

    EXPECT_EQ(cli.run({"check", "demais"}).exitCode, 2);
}

// A Firebird server that accepts the connection and never answers: check gives up after
// CONEXAO/TEMPO_CONEXAO, naming the server and path as configured, with the reason.
TEST(CliCheck, ASilentServerFailsWithinTheTimeOut) {
    Testing::SilentListener silent;
    Testing::TestFolder folder;
    folder.writeConfig("[CONEXAO]\nTIPO=LOCAL\nTEMPO_CONEXAO=2\nCAMINHO=" +
                       silent.firebirdDatabase().toUtf8() + "\n");
    QElapsedTimer timer;
    timer.start();
    const auto result = Testing::CliProcess(folder.path()).run({"check"});
    EXPECT_LT(timer.elapsed(), 8000);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(QString::fromLocal8Bit(result.out),
              QStringLiteral("Não conectado: ") +
                  ConexaoMensagens::E5Servidor.arg(silent.firebirdDatabase()) +
                  QStringLiteral(" (O servidor não respondeu em 2 segundos.)\n"));
}

// A "WEB" server that is down (nothing listens on its port) or hangs (it takes the connection
// and never answers) fails the check through FreeTDS within the login time-out, once, with the
// start-up check's message and the driver's reason.
TEST(CliCheck, AWebServerDownOrSilentFailsWithinTheLoginTimeOut) {
    for (const bool silent : {false, true}) {
        SCOPED_TRACE(silent ? "silent" : "closed port");
        Testing::SilentListener listener;
        int port = listener.port();
        if (!silent) {
            Testing::SilentListener released; // bound, then closed: nothing listens there
            port = released.port();
        }
        Testing::TestFolder folder;
        folder.writeConfig("[CONEXAO]\nTIPO=WEB\nHOSTNAME=127.0.0.1," + QByteArray::number(port) +
                           "\nDATABASE=CORVANA\nUSUARIO=sa\nSENHA=segredo\n");
        QElapsedTimer timer;
        timer.start();
        const auto result = Testing::CliProcess(folder.path()).run({"check"});
        const qint64 elapsed = timer.elapsed();
        EXPECT_LT(elapsed, (Database::Connection::loginTimeoutSeconds + 3) * 1000);
        EXPECT_EQ(result.exitCode, 1);
        const QString line = QString::fromLocal8Bit(result.out);
        EXPECT_TRUE(line.startsWith(QStringLiteral("Não conectado: ") + ConexaoMensagens::E3 +
                                    QStringLiteral(" (")))
            << line.toStdString();
        EXPECT_TRUE(line.contains(QStringLiteral("FreeTDS"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("segredo"))) << line.toStdString();
    }
}

// Ctrl+C or a kill while check waits for a server that never answers (and whose time-out is
// long) end the tool at once, as killed by the signal; the Firebird client's own handlers,
// in place by then, would only shut its engine down and leave the tool waiting.
TEST(CliCheck, TerminationSignalsEndItWhileItWaitsForTheServer) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        Testing::SilentListener silent;
        Testing::TestFolder folder;
        folder.writeConfig("[CONEXAO]\nTIPO=LOCAL\nTEMPO_CONEXAO=120\nCAMINHO=" +
                           silent.firebirdDatabase().toUtf8() + "\n");
        const Testing::CliProcess cli(folder.path());
        QProcess process;
        process.start(cli.program(), {QStringLiteral("check")});
        ASSERT_TRUE(process.waitForStarted(30000));
        ASSERT_TRUE(silent.waitForClient(30000));
        QElapsedTimer timer;
        timer.start();
        ::kill(pid_t(process.processId()), signal);
        const bool ended = process.waitForFinished(10000);
        if (!ended) {
            process.kill();
            process.waitForFinished();
        }
        ASSERT_TRUE(ended);
        EXPECT_LT(timer.elapsed(), 3000);
        EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);
        EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
    }
}

} // namespace
