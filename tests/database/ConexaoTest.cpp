// The connection module: the connect operations, the start-up check with the setup dialog
// scripted, and SQL Server failures up to the wire.
#include "database/Backend.h"
#include "database/ClientDataSet.h"
#include "database/uDmConexao.h"
#include "platform/Failure.h"
#include "support/FirebirdFixture.h"
#include "support/RecordingMessageService.h"
#include "support/SilentListener.h"
#include "support/TestFolder.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace ConexaoMensagens;

namespace {

using Testing::SilentListener;

// A port on 127.0.0.1 with nothing listening: bound, then released.
int closedPort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero from the brace initialisation, so bind lets the kernel pick a free one
    // and getsockname reads back which it was.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(s);
    return ntohs(address.sin_port);
}

// One Firebird file serves a whole suite, while the folder, the recorded messages and the module
// are new for each test. The parameterised fixtures derived from this one inherit the suite
// set-up, so each of their suites creates and drops a file of its own through the same static
// pointer.
class Conexao : public ::testing::Test {
protected:
    static void SetUpTestSuite() { database = std::make_unique<Testing::FirebirdDatabase>(); }
    static void TearDownTestSuite() { database.reset(); }

    // fConectaBD takes no arguments, so the module under test has to be reachable through this
    // global pointer.
    Conexao() { DmConexao = &module; }
    ~Conexao() override {
        // This body runs before the members are destroyed, so neither the global pointer nor the
        // dialog runner, which captures the fixture, outlives what it refers to.
        DmConexao = nullptr;
        setSetupDialogRunner({});
    }

    void config(const QByteArray& text) { folder.writeConfig(text); }
    QByteArray localConfig() const {
        return "[CONEXAO]\nTIPO=LOCAL\nCAMINHO=" + database->path().toUtf8() + "\n";
    }
    // The setup dialog: saves the given settings (as the real one does when it connects),
    // counts its openings and answers with the given flag.
    void dialog(bool connects, const QByteArray& saves = {}) {
        // The flag and the settings are captured by value because the runner is called after
        // dialog() has returned. Registering again replaces the runner but does not reset the
        // count of openings.
        setSetupDialogRunner([this, connects, saves] {
            ++dialogs;
            // Empty settings leave the configuration file as it was, so a later start fails on the
            // same fault again.
            if (!saves.isEmpty())
                config(saves);
            // The shared file is opened directly, without reading back the settings just saved;
            // the answer given is the flag, not the result of this call.
            if (connects)
                module.ConectaLocal(database->path());
            return connects;
        });
    }
    // Returns the texts recorded since the last clear, in order. A message of another kind fails
    // the test but is still listed, so comparing with a one-item list also proves that nothing
    // else was shown.
    QStringList errors() const {
        QStringList texts;
        for (const auto& m : messages.messages()) {
            EXPECT_EQ(m.kind, Platform::MessageKind::Error);
            texts << m.text;
        }
        return texts;
    }

    static inline std::unique_ptr<Testing::FirebirdDatabase> database;
    Testing::TestFolder folder;
    Testing::RecordingMessageService messages;
    // Declared after the folder and the messages, so it is destroyed before them.
    TDmConexao module;
    int dialogs = 0;
};

TEST_F(Conexao, ConectaLocalOpensTheFileAsSysdba) {
    EXPECT_FALSE(module.ConectaLocal(QString()));
    EXPECT_FALSE(module.FBConnection.isOpen());

    ASSERT_TRUE(module.ConectaLocal(database->path()))
        << module.FBConnection.lastError().toStdString();
    EXPECT_TRUE(module.FBConnection.isOpen());
    EXPECT_EQ(module.FBConnection.param(QStringLiteral("USER_NAME")), "SYSDBA");
    EXPECT_EQ(module.FBConnection.param(QStringLiteral("ServerCharSet")), "WIN1252");
    EXPECT_EQ(module.FBConnection.param(QStringLiteral("SQLDialect")), "3");

    // The attempt on a missing file gives up the connection opened above: a failure leaves the
    // module closed, not on its previous database.
    EXPECT_FALSE(module.ConectaLocal(database->path() + QStringLiteral(".nada")));
    EXPECT_FALSE(module.FBConnection.isOpen());
    EXPECT_FALSE(module.FBConnection.lastError().isEmpty());
    EXPECT_TRUE(messages.messages().isEmpty()); // the error text is not shown
}

TEST_F(Conexao, ConectaServerRefusesEmptyArgumentsWithoutTouchingTheConnection) {
    // An open Firebird connection gives the refusals something to disturb; after each one it must
    // still be open and on the same driver.
    ASSERT_TRUE(module.ConectaLocal(database->path()));
    struct Case {
        const char *host, *database, *user, *password;
    };
    // Each case empties one of host, user and password. The database name is filled in all three
    // because an empty one is no reason for refusal.
    for (const Case& c :
         {Case{"", "db", "sa", "x"}, Case{"srv", "db", "", "x"}, Case{"srv", "db", "sa", ""}}) {
        EXPECT_FALSE(module.ConectaServer(c.host, c.database, c.user, c.password));
        EXPECT_TRUE(module.FBConnection.isOpen());
        EXPECT_EQ(module.FBConnection.driver(), Database::Driver::Firebird);
    }
}

// The host, closed or silent, must fail within the login time-out, never hang.
class ConectaServerFails : public Conexao, public ::testing::WithParamInterface<bool> {};

TEST_P(ConectaServerFails, WithinTheLoginTimeout) {
    SilentListener silent;
    // On the closed port the system refuses the connection at once; the silent listener gives no
    // answer, so only the time-out can end that attempt.
    const int port = GetParam() ? silent.port() : closedPort();
    ASSERT_TRUE(module.ConectaLocal(database->path()));

    QElapsedTimer timer;
    timer.start();
    // An empty database name is allowed: the attempt is still made.
    EXPECT_FALSE(module.ConectaServer(QStringLiteral("127.0.0.1,%1").arg(port), QString(),
                                      QStringLiteral("sa"), QStringLiteral("senha")));
    const qint64 elapsed = timer.elapsed();
    // The constant is in seconds and the timer in milliseconds; three seconds are added as slack
    // for a slow machine.
    EXPECT_LT(elapsed, (Database::Connection::loginTimeoutSeconds + 3) * 1000);
    // Unlike a refusal for empty arguments, an attempt really made gives up the Firebird
    // connection and leaves the driver on SQL Server even though it failed.
    EXPECT_FALSE(module.FBConnection.isOpen());
    EXPECT_EQ(module.FBConnection.driver(), Database::Driver::SqlServer);
    EXPECT_FALSE(module.FBConnection.lastError().isEmpty());
    std::printf("[          ] failed after %lld ms: %s\n", static_cast<long long>(elapsed),
                module.FBConnection.lastError().toUtf8().constData());
}

// The parameter tells whether the host is silent; the generator turns false into the suffix
// ClosedPort and true into Silent.
INSTANTIATE_TEST_SUITE_P(Host, ConectaServerFails, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Silent" : "ClosedPort"; });

TEST(SqlServerConnectionString, NamesTheDriverAndEscapesValues) {
    // Only the text is built here, with no connection. The host carries its port after a comma,
    // and the password holds the characters that would break an unquoted ODBC value.
    const Database::Detail::ParamMap params{{"HOSTNAME", "srv01,1533"},
                                            {"DATABASE", "CORVANA"},
                                            {"USER_NAME", "sa"},
                                            {"PASSWORD", "a;b}c=d"}};
    const QString text = Database::Detail::sqlServerConnectionString(params, 5);
    EXPECT_TRUE(text.startsWith(QStringLiteral("DRIVER="))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("libtdsodbc.so"))) << text.toStdString();
    // Checked as one piece, so order counts too: "srv01,1533" must be split at the comma into
    // SERVER and PORT.
    EXPECT_TRUE(text.contains(QStringLiteral(";SERVER=srv01;PORT=1533;DATABASE=CORVANA;UID=sa;")));
    // Within braces a semicolon or equals sign is plain text, but a closing brace would end the
    // value, so it is doubled: a;b}c=d becomes {a;b}}c=d}.
    EXPECT_TRUE(text.contains(QStringLiteral(";PWD={a;b}}c=d};"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(";TDS_Version=7.3;"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(";LoginTimeout=5")));

    const QString named = Database::Detail::sqlServerConnectionString(
        {{"HOSTNAME", "srv01\\SQLEXPRESS"}, {"USER_NAME", "sa"}, {"PASSWORD", "x"}}, 5);
    // UID right after SERVER shows that a named instance gets no PORT and that a missing database
    // name leaves out its key rather than writing it empty.
    EXPECT_TRUE(named.contains(QStringLiteral(";SERVER=srv01\\SQLEXPRESS;UID=")))
        << named.toStdString();
    EXPECT_FALSE(named.contains(QStringLiteral("DATABASE=")));

    // Port zero, a port that is not a number, one above 65535 and an empty host before the comma
    // must each throw instead of reaching the driver.
    for (const char* host : {"srv,0", "srv,porta", "srv,70000", ",1433"}) {
        EXPECT_THROW(Database::Detail::sqlServerConnectionString(
                         {{"HOSTNAME", host}, {"USER_NAME", "sa"}, {"PASSWORD", "x"}}, 5),
                     Platform::Failure)
            << host;
    }
}

TEST_F(Conexao, StartUpWithoutSettingsOpensTheDialogThenConnectsWithWhatItSaved) {
    dialog(true, localConfig());
    module.FBConnection.close();
    EXPECT_TRUE(fConectaBD());
    EXPECT_EQ(errors(), QStringList{E1});
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(module.FBConnection.isOpen());
    EXPECT_EQ(module.FBConnection.param(QStringLiteral("DATABASE")), database->path());
}

TEST_F(Conexao, StartUpWithoutSettingsAndNoDialogConnectionEnds) {
    EXPECT_FALSE(fConectaBD()); // no dialog registered: as one closed without connecting
    EXPECT_EQ(errors(), QStringList{E1});
    EXPECT_FALSE(module.FBConnection.isOpen());
}

TEST_F(Conexao, StartUpWithALocalPath) {
    config(localConfig());
    EXPECT_TRUE(fConectaBD());
    EXPECT_TRUE(errors().isEmpty());
    EXPECT_EQ(dialogs, 0);
    EXPECT_TRUE(module.FBConnection.isOpen());
}

struct FailingStart {
    // Becomes the suffix of the test's name, so it must be unique in the list and hold only
    // letters, digits or underscores.
    const char* name;
    const char* config;
    QString message;
};

class StartUpFailure : public Conexao, public ::testing::WithParamInterface<FailingStart> {};

TEST_P(StartUpFailure, ShowsItsMessageThenTheDialog) {
    config(GetParam().config);
    dialog(false);
    EXPECT_FALSE(fConectaBD());
    EXPECT_EQ(errors(), QStringList{GetParam().message});
    EXPECT_EQ(dialogs, 1);

    // The same start, but the user connects in the dialog.
    messages.clear();
    module.FBConnection.close();
    // Nothing is saved this time either, so the faulty settings bring the same message again, and
    // only the dialog's own connection turns the result into true.
    dialog(true);
    EXPECT_TRUE(fConectaBD());
    EXPECT_EQ(errors(), QStringList{GetParam().message});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartUpFailure,
    ::testing::Values(
        FailingStart{"WebIncomplete", "[CONEXAO]\nTIPO=WEB\nHOSTNAME=srv\nUSUARIO=sa\n", E2},
        FailingStart{"LocalWithoutPath", "[CONEXAO]\nTIPO=LOCAL\n", E4},
        FailingStart{"LocalUnreachable", "[CONEXAO]\nTIPO=LOCAL\nCAMINHO=/nao/existe.fdb\n", E5}),
    [](const auto& info) { return info.param.name; });

// A Firebird server that takes the connection and never answers: the start-up check gives up
// after CONEXAO/TEMPO_CONEXAO (the client alone waits 180 s), names the server and path as
// configured, and the connection knows that trying again as it stands is pointless.
TEST_F(Conexao, ASilentFirebirdServerFailsWithinTheTimeOutAndIsNamed) {
    SilentListener silent;
    config("[CONEXAO]\nTIPO=LOCAL\nTEMPO_CONEXAO=2\nCAMINHO=" +
           silent.firebirdDatabase().toUtf8() + "\n");
    dialog(false);
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(fConectaBD());
    const qint64 elapsed = timer.elapsed();
    // The lower bound shows that the two-second time-out ended the wait and not an instant
    // refusal; it sits a little under 2000 ms to allow for timer rounding.
    EXPECT_GE(elapsed, 1900);
    EXPECT_LT(elapsed, 6000);
    EXPECT_EQ(errors(), QStringList{E5Servidor.arg(silent.firebirdDatabase())});
    // If the message had no place marker, arg() would return it unchanged and the comparison above
    // would still pass; this proves the path is really in the text.
    EXPECT_TRUE(errors().constFirst().contains(silent.firebirdDatabase()));
    EXPECT_EQ(module.FBConnection.lastError(),
              QStringLiteral("O servidor não respondeu em 2 segundos."));
    EXPECT_TRUE(module.FBConnection.failedAsConfigured());
    EXPECT_FALSE(module.FBConnection.loginRefused());

    // Any change of the settings makes the next attempt worth its wait; a success forgets.
    module.FBConnection.setParam(QStringLiteral("ConnectTimeout"), QStringLiteral("2"));
    // Writing the value already held is no change, so the mark stays; the different value 3 below
    // clears it.
    EXPECT_TRUE(module.FBConnection.failedAsConfigured());
    module.FBConnection.setParam(QStringLiteral("ConnectTimeout"), QStringLiteral("3"));
    EXPECT_FALSE(module.FBConnection.failedAsConfigured());
    EXPECT_FALSE(module.ConectaLocal(QStringLiteral("/nao/existe.fdb")));
    EXPECT_TRUE(module.FBConnection.failedAsConfigured());
    ASSERT_TRUE(module.ConectaLocal(database->path()));
    EXPECT_FALSE(module.FBConnection.failedAsConfigured());
}

TEST_F(Conexao, AnUnreachableWebServerThenALocalConnectionInTheDialog) {
    // The empty DATABASE does not make the settings incomplete: user and password are present, so
    // the attempt is made and the message is E3, not E2.
    const QByteArray web = "[CONEXAO]\nTIPO=WEB\nHOSTNAME=127.0.0.1," +
                           QByteArray::number(closedPort()) + "\nUSUARIO=sa\nSENHA=x\nDATABASE=\n";
    config(web);
    dialog(true, localConfig());
    EXPECT_TRUE(fConectaBD());
    EXPECT_EQ(errors(), QStringList{E3});
    // The dialog chose LOCAL: the driver is Firebird again and the start went on with it.
    EXPECT_EQ(module.FBConnection.driver(), Database::Driver::Firebird);
    EXPECT_TRUE(module.FBConnection.isOpen());
}

// The kind is compared with its case, so "local" is not LOCAL: the path is ignored, no message or
// dialog appears, and the result depends on whether the connection can open with the settings it
// already holds.
TEST_F(Conexao, AKindInLowerCaseIsNeitherAndTheConnectionAsItStandsDecides) {
    config("[CONEXAO]\nTIPO=local\nCAMINHO=" + database->path().toUtf8() + "\n");
    EXPECT_FALSE(fConectaBD()); // never configured: nothing to open
    EXPECT_TRUE(errors().isEmpty());
    EXPECT_EQ(dialogs, 0);

    ASSERT_TRUE(module.ConectaLocal(database->path()));
    // Closing keeps the parameters set by ConectaLocal, which is what the next start opens again.
    module.FBConnection.close();
    EXPECT_TRUE(fConectaBD()); // reopened with its current settings
    EXPECT_TRUE(module.FBConnection.isOpen());
}

// The same tester object is asked before and after the module is configured, so its answer must
// follow the connection's present state.
TEST_F(Conexao, TesteConexaoReopens) {
    TesteConexao test(&module.FBConnection);
    EXPECT_FALSE(test.fTesteConexao());
    ASSERT_TRUE(module.ConectaLocal(database->path()));
    EXPECT_TRUE(test.fTesteConexao());
    EXPECT_TRUE(module.FBConnection.isOpen());
}

TEST_F(Conexao, DesativaCDSClosesEveryDatasetOfTheModule) {
    ASSERT_TRUE(module.ConectaLocal(database->path()));
    // Parent of the first two datasets, which it deletes when it goes out of scope. The third has
    // no parent, so it must stay open when those of this object are closed.
    QObject dataModule;
    auto* first = new Database::ClientDataSet(&module.FBConnection, &dataModule);
    auto* second = new Database::ClientDataSet(&module.FBConnection, &dataModule);
    Database::ClientDataSet elsewhere(&module.FBConnection);
    for (auto* dataSet : {first, second, &elsewhere}) {
        dataSet->setCommandText(QStringLiteral("SELECT ID FROM VIAGENS"));
        dataSet->open();
    }
    fDesativaCDS(&dataModule);
    EXPECT_FALSE(first->isActive());
    EXPECT_FALSE(second->isActive());
    EXPECT_TRUE(elsewhere.isActive());
}

} // namespace
