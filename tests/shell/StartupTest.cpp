/*
 * Runs the real start-up inside the test process, from TStartup::fRun() to its exit status. fRun()
 * blocks in its own loops, so the tests queue their steps beforehand with once(): each step waits
 * for a dialog or the main window, checks it and clicks or closes it, which lets fRun() go on. The
 * fixture keeps settings and databases in a test folder, answers connectivity and file choices
 * itself, and has a watchdog for steps that never come. Steps record in captured locals that they
 * ran, and the test checks those after fRun(), because a step that never ran reports nothing
 * itself.
 */
#include "shell/Startup.h"
#include "shell/Application.h"

#include "config/Settings.h"
#include "database/Connection.h"
#include "database/EngineWarmUp.h"
#include "database/uDmConexao.h"
#include "dialogs/uFrConfigConexao.h"
#include "geolocation/Cadastro.Model.LatLong.h"
#include "geolocation/Cadastro.View.LatLongDao.h"
#include "platform/Connectivity.h"
#include "platform/ExecutablePath.h"
#include "platform/Failure.h"
#include "platform/FileChooser.h"
#include "shell/Menu.View.h"
#include "shell/suite/uDmCadastro.h"
#include "shell/suite/uDmCadastroSerie.h"
#include "shell/suite/uDmNota.h"
#include "shell/suite/uDmPesquisa.h"
#include "shell/suite/uDmRegras.h"
#include "shell/suite/uDmRegras2.h"

#include <QScreen>
#include "support/RecordingMessageService.h"
#include "support/TestFolder.h"
#include "trips/Pesquisar.View.h"
#include "trips/Viagem.Model.Principal.h"
#include "web/uDmHttp.h"

#include <QAction>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// These tests run on the program's own application object (the test main asks for it).
namespace Testing {
// argc is passed on by reference because Qt keeps referring to it for as long as the application
// object lives.
std::unique_ptr<QApplication> createApplication(int& argc, char** argv) {
    return std::make_unique<TApplication>(argc, argv);
}
} // namespace Testing

namespace {

using Platform::MessageKind;

// The settings section that the tests write before a start and read back after it.
const QString Conexao = QStringLiteral("CONEXAO");

// Runs `step` once, as soon as `ready` holds, from inside whatever loop is running then (the
// setup dialog's modal loop or the main loop).
void once(std::function<bool()> ready, std::function<void()> step) {
    // Owned by the application and named, so that TearDown can find the timers whose condition
    // never held.
    auto* timer = new QTimer(qApp);
    timer->setObjectName(QStringLiteral("once"));
    timer->setInterval(10);
    // Both functions are copied into the connection, but what `step` captured by reference is not:
    // the caller's locals must outlive the run, which they do while fRun() blocks in their scope.
    QObject::connect(timer, &QTimer::timeout, timer, [timer, ready, step] {
        if (!ready())
            return;
        // Stopped before the step runs, because a step may open a modal loop in which the timer
        // would fire again and repeat it. The deletion is deferred since this very lambda belongs
        // to the timer.
        timer->stop();
        timer->deleteLater();
        step();
    });
    timer->start();
}

// Null when nothing is modal and also when the modal window is of another class, so it serves as a
// condition for once().
TfrConfigConexao* setupDialog() {
    return qobject_cast<TfrConfigConexao*>(QApplication::activeModalWidget());
}

// T may be a base class, as in click(), where QAbstractButton finds push buttons and radio buttons
// alike. A missing child is reported by name and null is returned.
template <class T> T* child(QWidget* parent, const char* name) {
    T* widget = parent->findChild<T*>(QLatin1String(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// Clicks as the user does: the button's tab comes to the front first.
void click(QWidget* dialog, const char* name) {
    auto* button = child<QAbstractButton>(dialog, name);
    auto* tabs = child<QTabWidget>(dialog, "pgcConexao");
    // isAncestorOf() finds the page at any depth; a button that is on no page leaves the current
    // tab as it is.
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->widget(i)->isAncestorOf(button))
            tabs->setCurrentIndex(i);
    QTest::mouseClick(button, Qt::LeftButton);
}

// Finds a port where a connection is refused: the system picks a free one, its number is read
// back, and closing the socket leaves nobody listening there.
int closedPort() {
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port is 0, which asks bind() to choose a free one.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(socket);
    // The port is stored in network byte order: 50000 is the bytes C3 50, which a little-endian
    // machine would read as 20675 without the conversion.
    return ntohs(address.sin_port);
}

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        Platform::setExecutableDirectoryForTests(folder.path());
        // The main window's first page would go to the maker's site: no network in tests.
        Platform::Connectivity::install([] { return false; });
        // chosenFile is read when the dialog asks, so a test can set it at any time before that.
        Platform::FileChooser::install([this](QWidget*, const QString&) { return chosenFile; });
        // A step that never comes must not hang the run: after a while, close what is open.
        watchdog.setSingleShot(true);
        // Closing the windows ends the loops that fRun() is blocked in, so the test finishes with
        // a failure. The modal window goes first, as the main window is blocked beneath it.
        QObject::connect(&watchdog, &QTimer::timeout, [] {
            ADD_FAILURE() << "the expected window never came";
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
            if (frMenu)
                frMenu->close();
        });
        watchdog.start(60000);
    }
    void TearDown() override {
        // Steps left over still refer to locals of the finished test; they are deleted directly,
        // before another loop could fire them.
        for (QTimer* timer : qApp->findChildren<QTimer*>(QStringLiteral("once")))
            delete timer;
        Platform::FileChooser::install(nullptr);
        Platform::Connectivity::install(nullptr);
        Platform::setExecutableDirectoryForTests(QString());
    }

    QString createDatabase() {
        const QString path = folder.file(QStringLiteral("demo.fdb"));
        Database::createFirebirdDatabase(path, QStringLiteral("SYSDBA"), QString());
        return path;
    }

    // Reduced to kind and text, so that a whole run's messages, their order included, compare in a
    // single check.
    QList<std::pair<MessageKind, QString>> shown() const {
        QList<std::pair<MessageKind, QString>> list;
        for (const auto& message : messages.messages())
            list.append({message.kind, message.text});
        return list;
    }

    Testing::TestFolder folder;
    Testing::RecordingMessageService messages;
    // Empty unless the test sets it.
    QString chosenFile;
    QTimer watchdog;
};

// A function and not a constant: the global pointers are read at each call, so the same list shows
// them set during the run and null after it.
QList<QObject*> modules() {
    return {DmConexao,  dmViagem,  dmHTTP, dmCadastroSerie, dmRegras, dmPesquisa,
            dmCadastro, dmRegras2, dmNota, dmLatLong,       frMenu};
}

TEST_F(StartupTest, FirstStartConfiguresTheLocalDatabaseAndOpensTheMainWindow) {
    chosenFile = createDatabase();
    bool dialogShown = false;
    bool mainWindowShown = false;

    // Both steps are queued before fRun(), but the second one's condition can hold only after the
    // dialog of the first has let the start-up continue.
    once([] { return setupDialog() != nullptr; },
         [&] {
             dialogShown = true;
             TfrConfigConexao* dialog = setupDialog();
             // With no settings written, the error is already recorded by the time the dialog is
             // up.
             EXPECT_EQ(shown(), (QList<std::pair<MessageKind, QString>>{
                                    {MessageKind::Error, ConexaoMensagens::E1}}));
             // The main window exists by now but stays hidden until there is a connection.
             EXPECT_FALSE(frMenu->isVisible());
             click(dialog, "rbLocal");
             // Triggers the file choice, which the fixture answers with chosenFile, so no real
             // file dialog opens.
             child<QAction>(dialog, "btnCaminho")->trigger();
             click(dialog, "btnConectar");
         });
    once([] { return frMenu && frMenu->isVisible(); },
         [&] {
             mainWindowShown = true;
             EXPECT_TRUE(frMenu->isMaximized());
             EXPECT_EQ(frMenu->windowTitle(), QStringLiteral("Integrador Corvana"));
             for (QObject* module : modules())
                 EXPECT_NE(module, nullptr);
             EXPECT_TRUE(DmConexao->FBConnection.isOpen());
             // Ends the main loop, so that fRun() returns.
             frMenu->close(); // as "Sair" does
         });

    // A value that differs from the expected 0, so a status that was never assigned cannot pass.
    int status = -1;
    {
        // The inner scope destroys the start-up object, and the modules with it, before the checks
        // below look at them.
        TStartup startup;
        status = startup.fRun();
        EXPECT_FALSE(startup.Terminated());
    }

    EXPECT_EQ(status, 0);
    EXPECT_TRUE(dialogShown);
    EXPECT_TRUE(mainWindowShown);
    EXPECT_EQ(shown(),
              (QList<std::pair<MessageKind, QString>>{
                  {MessageKind::Error, ConexaoMensagens::E1},
                  {MessageKind::Information, QStringLiteral("Conexão feita com sucesso.")}}));
    const QByteArray config = folder.readConfig();
    EXPECT_EQ(Settings::read(Conexao, QStringLiteral("CAMINHO")), chosenFile);
    EXPECT_EQ(Settings::read(Conexao, QStringLiteral("TIPO")), QStringLiteral("LOCAL"));
    // A missing key would give -1 and could satisfy this comparison, but the two reads above have
    // already shown that both are present.
    EXPECT_LT(config.indexOf("CAMINHO="), config.indexOf("TIPO=")) << config.constData();
    // Everything the run made is gone with it.
    for (QObject* module : modules())
        EXPECT_EQ(module, nullptr);
}

// The configured local database is opened ahead, before the application's own objects; once
// the main window shows, only the program's connection holds it.
TEST_F(StartupTest, TheWarmUpOpensTheLocalDatabaseAheadForTheConnectionCheck) {
    const QString path = createDatabase();
    Settings::write(Conexao, QStringLiteral("TIPO"), QStringLiteral("LOCAL"));
    Settings::write(Conexao, QStringLiteral("CAMINHO"), path);

    // Called before any TStartup exists, since the point is that the engine starts ahead of the
    // application's objects.
    TStartup::pAquecerBanco();
    EXPECT_TRUE(Database::EngineWarmUp::running());

    // Stays -1 if the step never ran, which the final check for 1 then reports.
    qint64 attachments = -1;
    once([] { return frMenu && frMenu->isVisible(); },
         [&] {
             EXPECT_FALSE(Database::EngineWarmUp::running());
             // Lists the connections to this database, leaving out the engine's own. The
             // connection that asks counts as one, so a warm-up still attached would make it 2.
             Database::Query query(DmConexao->FBConnection,
                                   QStringLiteral("select count(*) from mon$attachments "
                                                  "where mon$system_flag = 0"));
             query.open();
             attachments = query.field(0).asInt();
             query.close();
             frMenu->close();
         });
    int status = -1;
    {
        TStartup startup;
        status = startup.fRun();
    }
    EXPECT_EQ(status, 0);
    EXPECT_EQ(attachments, 1);
    EXPECT_TRUE(messages.messages().isEmpty());
}

// The side menu's working windows, as the program's own start-up wires them: "Enviar Viagens"
// hosts the trip search window in the content panel, "Localização Cadastro" shows the
// geolocation window modally, centred over the main window, and its "Atualizar" runs on the
// program's own modules.
TEST_F(StartupTest, TheMenuEntriesOpenTheRealWindows) {
    const QString path = folder.file(QStringLiteral("demo.fdb"));
    // The geolocation window's update works on CADASTRO, so the table has to exist; it is left
    // empty, which is why the gauge's maximum is expected to be 0.
    Database::createFirebirdDatabase(
        path, QStringLiteral("SYSDBA"), QString(),
        QStringLiteral("CREATE TABLE CADASTRO (CODCAD INTEGER NOT NULL PRIMARY KEY, "
                       "ENDERECO VARCHAR(80), UF CHAR(2), BAIRRO VARCHAR(30), NUMERO CHAR(6), "
                       "LATITUDE NUMERIC(18,12), LONGITUDE NUMERIC(18,12), TIPO CHAR(2))"));
    Settings::write(Conexao, QStringLiteral("TIPO"), QStringLiteral("LOCAL"));
    Settings::write(Conexao, QStringLiteral("CAMINHO"), path);

    // ASSERT_NE needs a function that returns void, and a failure leaves only this lambda, not the
    // test.
    const auto clickOn = [](const char* name) {
        auto* widget = frMenu->findChild<QWidget*>(QLatin1String(name));
        ASSERT_NE(widget, nullptr) << name;
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    };
    bool searchHosted = false;
    bool geolocationShown = false;
    // Clicked once the maximised main window has its final place, as a user's click would be.
    once([] {
             return frMenu && frMenu->isVisible() &&
                    frMenu->frameGeometry() == frMenu->screen()->availableGeometry();
         },
         [&] {
             clickOn("lblViagens");
             // Hosted means a child of the content panel, not a window of its own; the result is
             // kept for the check after the run.
             searchHosted = frPesquisarViagem != nullptr && frPesquisarViagem->isVisible() &&
                            frPesquisarViagem->parentWidget() ==
                                frMenu->findChild<QWidget*>(QStringLiteral("pnlForms"));

             // Queued from inside the step and before the click, because the click blocks in the
             // geolocation window's loop, and that is where this timer has to fire.
             once([] { return qobject_cast<TfrAtualizacao*>(QApplication::activeModalWidget()); },
                  [&] {
                      auto* window = qobject_cast<TfrAtualizacao*>(QApplication::activeModalWidget());
                      geolocationShown = true;
                      EXPECT_EQ(window->parentWidget(), frMenu);
                      EXPECT_EQ(window->frameGeometry().center(),
                                frMenu->frameGeometry().center());
                      QTest::mouseClick(window->findChild<QWidget*>(QStringLiteral("btnSalvar")),
                                        Qt::LeftButton);
                      EXPECT_EQ(window->Gauge().maximo(), 0) << "no customer to update";
                      // Nothing else in this step closes the window, so the clickOn() below
                      // returns because of this click.
                      QTest::mouseClick(window->findChild<QWidget*>(QStringLiteral("btnImprimir")),
                                        Qt::LeftButton);
                  });
             clickOn("lblLocalizacao"); // returns once the window has closed
             EXPECT_TRUE(frAtualizacao.isNull()) << "released when closed";
             // Reached only after the modal window is gone; it ends the main loop and with it
             // fRun().
             frMenu->close();
         });
    int status = -1;
    {
        TStartup startup;
        status = startup.fRun();
    }
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(searchHosted);
    EXPECT_TRUE(geolocationShown);
    EXPECT_TRUE(messages.messages().isEmpty());
}

// Settings that name no local database start nothing ahead.
TEST_F(StartupTest, TheWarmUpStartsNothingWithoutALocalDatabase) {
    // A path is present too, so this shows that the type decides: with "WEB" the path alone starts
    // nothing.
    Settings::write(Conexao, QStringLiteral("TIPO"), QStringLiteral("WEB"));
    Settings::write(Conexao, QStringLiteral("CAMINHO"), folder.file(QStringLiteral("x.fdb")));
    TStartup::pAquecerBanco();
    EXPECT_FALSE(Database::EngineWarmUp::running());
    // Second case: no settings file at all.
    QFile::remove(folder.configPath());
    TStartup::pAquecerBanco();
    EXPECT_FALSE(Database::EngineWarmUp::running());
}

TEST_F(StartupTest, WithoutAConnectionTheProgramEndsBeforeTheMainWindow) {
    // One way to fail: the settings to write, the error they must lead to, and whether the dialog
    // then opens with the server option marked.
    struct Case {
        const char* name;
        QList<std::pair<QString, QString>> settings;
        QString error;
        bool serverChecked;
    };
    // In the second case the host is written as "address,port", with a port that nobody listens
    // on, so the attempt is refused on this machine without needing a network.
    const Case cases[] = {
        {"wrong path, Cancelar",
         {{QStringLiteral("TIPO"), QStringLiteral("LOCAL")},
          {QStringLiteral("CAMINHO"), folder.file(QStringLiteral("nao-existe.fdb"))}},
         ConexaoMensagens::E5,
         false},
        {"unreachable web server, Cancelar",
         {{QStringLiteral("TIPO"), QStringLiteral("WEB")},
          {QStringLiteral("HOSTNAME"), QStringLiteral("127.0.0.1,%1").arg(closedPort())},
          {QStringLiteral("USUARIO"), QStringLiteral("sa")},
          {QStringLiteral("SENHA"), QStringLiteral("segredo")}},
         ConexaoMensagens::E3,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The passes share one fixture, so messages and settings are cleared; otherwise the
        // CAMINHO of the first case would still be there in the second.
        messages.clear();
        QFile::remove(folder.configPath());
        for (const auto& [key, value] : c.settings)
            Settings::write(Conexao, key, value);
        // Taken after the settings are written, so that the comparison at the end covers the whole
        // file, byte for byte.
        const QByteArray configBefore = folder.readConfig();

        bool dialogShown = false;
        once([] { return setupDialog() != nullptr; },
             [&] {
                 dialogShown = true;
                 QWidget* dialog = setupDialog();
                 // The dialog opens on its first tab whichever type is configured; only the marked
                 // option follows the settings.
                 EXPECT_EQ(child<QTabWidget>(dialog, "pgcConexao")->currentIndex(), 0);
                 EXPECT_EQ(child<QRadioButton>(dialog, "rbServer")->isChecked(), c.serverChecked);
                 click(dialog, "btnCancel");
             });

        // Had the main window shown, fRun would be in the message loop still.
        int status = 0;
        {
            TStartup startup;
            status = startup.fRun();
            // Has to be checked inside this scope, while the start-up object still keeps the main
            // window alive.
            EXPECT_FALSE(frMenu->isVisible());
            EXPECT_TRUE(startup.Terminated());
        }

        EXPECT_TRUE(dialogShown);
        // A status of its own, told apart from the 0 of a normal end.
        EXPECT_EQ(status, TStartup::ExitWithoutConnection);
        EXPECT_EQ(shown(), (QList<std::pair<MessageKind, QString>>{{MessageKind::Error, c.error}}));
        EXPECT_EQ(folder.readConfig(), configBefore) << "Cancelar saves nothing";
    }
}

// A failure that reaches an event handler is shown in the application's error box, and the
// program goes on.
TEST(ApplicationTest, AFailureInAnEventHandlerIsShownInTheErrorBox) {
    Testing::RecordingMessageService messages;
    QPushButton button;
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] {
        // The first click throws the program's own failure type and the second a standard
        // exception, so both routes to the error box are covered. Each one leaves the slot and has
        // to be caught by the application object.
        if (++clicks == 1)
            throw Platform::Failure(QStringLiteral("Falha na operação"));
        throw std::runtime_error("erro de outra biblioteca");
    });
    button.show();

    QTest::mouseClick(&button, Qt::LeftButton);
    QTest::mouseClick(&button, Qt::LeftButton);

    // The second click being counted shows that the first failure did not stop event handling.
    EXPECT_EQ(clicks, 2);
    ASSERT_EQ(messages.messages().size(), 2);
    EXPECT_EQ(messages.messages()[0].kind, MessageKind::Exception);
    EXPECT_EQ(messages.messages()[0].text, QStringLiteral("Falha na operação"));
    EXPECT_EQ(messages.messages()[1].text, QStringLiteral("erro de outra biblioteca"));
}

} // namespace
