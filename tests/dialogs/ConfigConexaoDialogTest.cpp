/*
 * Drives the real connection dialog with simulated clicks and keys and checks its widgets,
 * messages, saved settings and database connection. Each test prepares settings, opens the dialog,
 * which loads them on show, and then acts on it. The outside world is replaced: files live in a
 * temporary folder, the file chooser returns a prepared name, messages are recorded and the lookup
 * talks to a local server. The dialog works through the global data module, so that pointer has to
 * be set before a dialog opens and cleared afterwards. Several tests open a fresh dialog for each
 * case while folder and module carry over.
 */
#include "dialogs/uFrConfigConexao.h"

#include "config/Settings.h"
#include "database/uDmConexao.h"
#include "dialogs/LookupTesting.h"
#include "platform/ExecutablePath.h"
#include "platform/Failure.h"
#include "platform/FileChooser.h"
#include "support/RecordingMessageService.h"
#include "support/SilentListener.h"
#include "support/TestFolder.h"

#include <QAction>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Platform::MessageKind;

const QString Conexao = QStringLiteral("CONEXAO");

class ConfigConexaoDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        Platform::setExecutableDirectoryForTests(folder.path());
        DmConexao = &dm;
        // Answers at once with chosenFile and records the filter, so no file window opens to block
        // the test.
        Platform::FileChooser::install([this](QWidget*, const QString& filter) {
            chooserFilter = filter;
            return chosenFile;
        });
    }
    void TearDown() override {
        // The installed function holds a pointer to this fixture and must not outlive it; the same
        // goes for the global module pointer below.
        Platform::FileChooser::install(nullptr);
        DmConexao = nullptr;
        Platform::setExecutableDirectoryForTests(QString());
    }

    void set(const QString& key, const QString& value) { Settings::write(Conexao, key, value); }

    // A Firebird database file of this test's own.
    QString createDatabase() {
        const QString path = folder.file(QStringLiteral("base.fdb"));
        Database::createFirebirdDatabase(path, QStringLiteral("SYSDBA"), QString());
        return path;
    }

    // Finds a widget by its object name, which ties these tests to the names in the form. A
    // missing one is reported by name, but null is still returned, as a fatal check is not
    // possible in a function with a result.
    template <class T> T* child(const char* name) {
        T* widget = dialog->findChild<T*>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QRadioButton* rbLocal() { return child<QRadioButton>("rbLocal"); }
    QRadioButton* rbServer() { return child<QRadioButton>("rbServer"); }
    QLineEdit* edit(const char* name) { return child<QLineEdit>(name); }
    // An action, not a button, so tests trigger it instead of clicking.
    QAction* btnCaminho() { return child<QAction>("btnCaminho"); }
    QTabWidget* tabs() { return child<QTabWidget>("pgcConexao"); }

    void open() {
        // Replaces the dialog of an earlier case. The new one is built first and the old one
        // destroyed on assignment, so both exist for a moment.
        dialog = std::make_unique<TfrConfigConexao>();
        // show returns at once, unlike exec, so the test can go on to operate the dialog.
        dialog->show();
    }
    // Clicks as the user does: the radio button's tab comes to the front first.
    void click(QAbstractButton* button) {
        // The two radio buttons sit on different tabs, and a widget on a tab that is not in front
        // is hidden and cannot be clicked by a user.
        for (int i = 0; i < tabs()->count(); ++i)
            if (tabs()->widget(i)->isAncestorOf(button))
                tabs()->setCurrentIndex(i);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    Testing::TestFolder folder;
    Testing::RecordingMessageService messages;
    TDmConexao dm;
    // What the replaced file chooser returns; empty means that the user cancelled.
    QString chosenFile;
    QString chooserFilter;
    // Declared last and therefore destroyed first, while the module, the message recorder and the
    // folder still exist.
    std::unique_ptr<TfrConfigConexao> dialog;
};

TEST_F(ConfigConexaoDialogTest, OnShowTheKindPicksTheRadioAndTheEnabledEdits) {
    struct Case {
        const char* tipo;
        bool local, server, caminhoEnabled, serverEditsEnabled;
    };
    // The kind is compared exactly: "LOCAL" selects the local side, but "local" selects neither
    // and leaves the fields of both sides disabled.
    const Case cases[] = {
        {"WEB", false, true, false, true},
        {"LOCAL", true, false, true, false},
        {"", false, false, false, false},
        {"local", false, false, false, false},
    };
    set(QStringLiteral("CAMINHO"), QStringLiteral("/dados/base.fdb"));
    set(QStringLiteral("HOSTNAME"), QStringLiteral("srv"));
    set(QStringLiteral("USUARIO"), QStringLiteral("sa"));
    set(QStringLiteral("SENHA"), QStringLiteral("segredo"));
    set(QStringLiteral("GETDRIVERFUNC"), QStringLiteral("getSQLDriverMSSQL"));
    set(QStringLiteral("DATABASE"), QStringLiteral("corvana"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tipo);
        set(QStringLiteral("TIPO"), QLatin1String(c.tipo));
        // Opened again for each case, since the stored kind is applied when the dialog is shown.
        open();
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Configurando a Conexão"));
        // The first tab is in front whatever the kind, even when the server side is selected.
        EXPECT_EQ(tabs()->currentIndex(), 0);
        EXPECT_EQ(rbLocal()->isChecked(), c.local);
        EXPECT_EQ(rbServer()->isChecked(), c.server);
        EXPECT_EQ(edit("edtCaminho")->isEnabled(), c.caminhoEnabled);
        EXPECT_EQ(btnCaminho()->isEnabled(), c.caminhoEnabled);
        for (const char* name : {"edtHost", "edtSenha", "edtUsuario"})
            EXPECT_EQ(edit(name)->isEnabled(), c.serverEditsEnabled) << name;
        // These two fields and the lookup button do not depend on the kind.
        EXPECT_TRUE(edit("edtDataBase")->isEnabled());
        EXPECT_TRUE(edit("edtGetDriver")->isEnabled());
        EXPECT_TRUE(child<QPushButton>("btnBuscaConexao")->isEnabled());

        // The stored texts are loaded in every case, including into fields that are disabled.
        EXPECT_EQ(edit("edtCaminho")->text(), QStringLiteral("/dados/base.fdb"));
        EXPECT_EQ(edit("edtHost")->text(), QStringLiteral("srv"));
        EXPECT_EQ(edit("edtUsuario")->text(), QStringLiteral("sa"));
        EXPECT_EQ(edit("edtSenha")->text(), QStringLiteral("segredo"));
        EXPECT_EQ(edit("edtGetDriver")->text(), QStringLiteral("getSQLDriverMSSQL"));
        EXPECT_EQ(edit("edtDataBase")->text(), QStringLiteral("corvana"));
    }
}

TEST_F(ConfigConexaoDialogTest, TheTwoRadioButtonsStayExclusiveAcrossTheTabs) {
    struct Step {
        const char* radio;
        bool local, server;
    };
    // All steps act on one dialog, each starting from the state left by the one before. Qt's
    // automatic exclusion works only among buttons with the same parent, so buttons on separate
    // tabs need the dialog to keep them exclusive.
    const Step steps[] = {
        {"rbServer", false, true}, {"rbLocal", true, false},
        {"rbLocal", true, false}, // a checked radio button stays checked
        {"rbServer", false, true}, {"rbServer", false, true},
    };
    open();
    for (const Step& step : steps) {
        click(child<QRadioButton>(step.radio));
        SCOPED_TRACE(step.radio);
        EXPECT_EQ(rbLocal()->isChecked(), step.local);
        EXPECT_EQ(rbServer()->isChecked(), step.server);
        EXPECT_EQ(edit("edtCaminho")->isEnabled(), step.local);
        EXPECT_EQ(btnCaminho()->isEnabled(), step.local);
        for (const char* name : {"edtHost", "edtSenha", "edtUsuario"})
            EXPECT_EQ(edit(name)->isEnabled(), step.server) << name;
    }
}

TEST_F(ConfigConexaoDialogTest, TheFileButtonPutsTheConvertedChoiceIntoThePath) {
    set(QStringLiteral("TIPO"), QStringLiteral("LOCAL"));
    set(QStringLiteral("CAMINHO"), QStringLiteral("antes"));
    open();

    // The share named C gains its colon and the file name turns to upper case before the path
    // reaches the field.
    chosenFile = QStringLiteral(R"(\\SRV\C\DADOS\base.fdb)");
    btnCaminho()->trigger();
    EXPECT_EQ(chooserFilter, QStringLiteral("Banco de Dados Tolmar|*.fdb"));
    EXPECT_EQ(edit("edtCaminho")->text(), QStringLiteral(R"(\\SRV\C:\DADOS\BASE.FDB)"));

    // An empty choice must leave the path from the first round as it was.
    chosenFile.clear(); // the user cancels
    btnCaminho()->trigger();
    EXPECT_EQ(edit("edtCaminho")->text(), QStringLiteral(R"(\\SRV\C:\DADOS\BASE.FDB)"));
}

TEST_F(ConfigConexaoDialogTest, ConectarChecksInOrderAndKeepsTheDialogOpen) {
    struct Case {
        const char* radio; // nullptr: none checked
        const char* caminho;
        const char* host;
        const char* usuario;
        const char* senha;
        const char* warning;
        const char* focus;
    };
    // The rows follow the order of the checks: kind first, then host, user and password for the
    // server, or the path for the local side. Only the selected side is checked, so the server
    // rows warn about their own fields although the path is empty. The last local row passes the
    // checks and fails on connecting, which gives a warning without a field to focus.
    const Case cases[] = {
        {nullptr, "x.fdb", "h", "u", "s", "Você deve marcar e configurar um tipo de conexão.",
         nullptr},
        {"rbServer", "", "", "u", "s", "Informe o HOST.", "edtHost"},
        {"rbServer", "", "h", "", "", "Informe o nome do usuário.", "edtUsuario"},
        {"rbServer", "", "h", "u", "", "Informe a senha de acesso.", "edtSenha"},
        // Blanks pass the emptiness test and fail in the connection.
        {"rbServer", "", "   ", "u", "s",
         "Não foi possível conectar ao servidor WEB. Verifique as configurações.", nullptr},
        {"rbLocal", "", "h", "u", "s", "Informe o caminho do Banco de Dados.", "edtCaminho"},
        {"rbLocal", "/nao/existe/base.fdb", "", "", "",
         "Não foi possível conectar ao servidor LOCAL. Verifique as configurações.", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning);
        messages.clear();
        open();
        if (c.radio)
            click(child<QRadioButton>(c.radio));
        // Starts from the first tab, so the check further down shows that the dialog itself
        // brought forward the tab with the field to correct.
        tabs()->setCurrentIndex(0);
        edit("edtCaminho")->setText(QString::fromUtf8(c.caminho));
        edit("edtHost")->setText(QString::fromUtf8(c.host));
        edit("edtUsuario")->setText(QString::fromUtf8(c.usuario));
        edit("edtSenha")->setText(QString::fromUtf8(c.senha));
        QTest::mouseClick(child<QPushButton>("btnConectar"), Qt::LeftButton);

        ASSERT_EQ(messages.messages().size(), 1);
        EXPECT_EQ(messages.messages()[0].kind, MessageKind::Warning);
        EXPECT_EQ(messages.messages()[0].text, QString::fromUtf8(c.warning));
        if (c.focus) {
            // Asks the dialog for its focus widget rather than the application, which would need
            // the window to be active.
            EXPECT_EQ(dialog->focusWidget(), edit(c.focus));
            EXPECT_TRUE(tabs()->currentWidget()->isAncestorOf(edit(c.focus)));
        }
        EXPECT_FALSE(dialog->wConectado);
        EXPECT_TRUE(dialog->isVisible());
        // This test stores no settings itself, so the mere existence of the file would mean that
        // the dialog had saved something.
        EXPECT_FALSE(QFile::exists(folder.configPath())) << "nothing may be saved";
    }
}

TEST_F(ConfigConexaoDialogTest, ALocalConnectionSavesThePathThenTheKindAndCloses) {
    const QString path = createDatabase();
    open();
    click(rbLocal());
    edit("edtCaminho")->setText(path);
    QTest::mouseClick(child<QPushButton>("btnConectar"), Qt::LeftButton);

    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].kind, MessageKind::Information);
    EXPECT_EQ(messages.messages()[0].text, QStringLiteral("Conexão feita com sucesso."));
    EXPECT_TRUE(dialog->wConectado);
    EXPECT_FALSE(dialog->isVisible());
    // Accepted, and the program is not ended: the dialog closed because it succeeded.
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_FALSE(dialog->fEncerrouAplicacao());
    EXPECT_TRUE(dm.FBConnection.isOpen());

    const QByteArray config = folder.readConfig();
    EXPECT_EQ(Settings::read(Conexao, QStringLiteral("CAMINHO")), path);
    EXPECT_EQ(Settings::read(Conexao, QStringLiteral("TIPO")), QStringLiteral("LOCAL"));
    // The keys stand in the file in the order they were written, so the path was saved before the
    // kind. The two reads above have established that both are there; a missing key would give -1
    // and make this comparison meaningless.
    EXPECT_LT(config.indexOf("CAMINHO="), config.indexOf("TIPO=")) << config.constData();
    // A local connection leaves the server's settings out of the file.
    EXPECT_FALSE(config.contains("HOSTNAME")) << config.constData();
}

TEST_F(ConfigConexaoDialogTest, ClosingWithoutAWorkingConnectionEndsTheApplication) {
    // Each way of closing is paired with a name for the trace, and all of them must behave alike.
    const std::pair<const char*, std::function<void(TfrConfigConexao&)>> means[] = {
        {"Cancelar",
         [this](TfrConfigConexao&) {
             QTest::mouseClick(child<QPushButton>("btnCancel"), Qt::LeftButton);
         }},
        {"close box", [](TfrConfigConexao& d) { d.close(); }},
        {"Esc", [](TfrConfigConexao& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
    };
    const QString path = createDatabase();
    // The order matters: the module is shared by all rounds, and once connected it stays so. The
    // three closings without a connection therefore have to come first.
    for (const bool working : {false, true}) {
        if (working) {
            ASSERT_TRUE(dm.ConectaLocal(path));
        }
        for (const auto& [name, close] : means) {
            SCOPED_TRACE(std::string(name) + (working ? ", working" : ", no connection"));
            open();
            close(*dialog);
            EXPECT_FALSE(dialog->isVisible());
            // Closing ends the application only when no connection works. With one open the dialog
            // just goes away, and wConectado stays false because the connection was not made
            // through it.
            EXPECT_EQ(dialog->fEncerrouAplicacao(), !working);
            EXPECT_FALSE(dialog->wConectado);
            // Closing the dialog neither opens nor drops the module's connection.
            EXPECT_EQ(dm.FBConnection.isOpen(), working);
        }
    }
    EXPECT_TRUE(messages.messages().isEmpty());
    EXPECT_FALSE(QFile::exists(folder.configPath()));
}

// "Cancelar" after a server that never answered: the connection failed as it stands, so the
// closing test would only wait the whole time-out again before ending the program.
TEST_F(ConfigConexaoDialogTest, CancelarAfterASilentServerEndsWithoutWaitingAgain) {
    // Accepts the connection attempt but never answers, so only the two-second limit set below
    // ends the wait.
    Testing::SilentListener silent;
    set(QStringLiteral("TEMPO_CONEXAO"), QStringLiteral("2"));
    set(QStringLiteral("TIPO"), QStringLiteral("LOCAL"));
    set(QStringLiteral("CAMINHO"), silent.firebirdDatabase());
    open();
    QElapsedTimer timer;
    timer.start();
    QTest::mouseClick(child<QPushButton>("btnConectar"), Qt::LeftButton);
    // Slightly under two seconds to allow for timer tolerance, yet long enough to show that the
    // attempt really ran into its limit.
    EXPECT_GE(timer.elapsed(), 1900);
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages().constFirst().text,
              QStringLiteral(
                  "Não foi possível conectar ao servidor LOCAL. Verifique as configurações."));

    timer.restart();
    QTest::mouseClick(child<QPushButton>("btnCancel"), Qt::LeftButton);
    // Half the time limit: a second attempt at the silent server would take about two seconds and
    // fail here.
    EXPECT_LT(timer.elapsed(), 1000);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(dialog->fEncerrouAplicacao());
}

TEST_F(ConfigConexaoDialogTest, TheLookupFillsThePathOrSaysTheAnswerIsUnusable) {
    struct Case {
        int status;
        const char* body;
        const char* path; // nullptr: "Erro no JSON"
    };
    // The status plays no part: a 500 with a usable path fills the field, and a 200 without one is
    // rejected.
    const Case cases[] = {
        {200, R"({"caminho":" SRV:C:-DADOS-BASE.FDB "})", R"(SRV:C:\DADOS\BASE.FDB)"},
        {500, R"({"caminho":"SRV2:D:-BASE.FDB"})", R"(SRV2:D:\BASE.FDB)"},
        {200, R"({"mensagem":"CNPJ sem cadastro"})", nullptr},
        {500, "<html>erro interno</html>", nullptr},
    };
    Settings::write(QStringLiteral("EMPRESA"), QStringLiteral("CNPJ"),
                    QStringLiteral("12.345.678/0001-90"));
    Settings::write(QStringLiteral("EMPRESA"), QStringLiteral("SENHA_CONEXAO"),
                    QStringLiteral("abcdefghijk"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // A new server for every case, so the address setting has to be written again before the
        // dialog is used.
        LocalHttp::Server server;
        server.answerWith(Testing::jsonAnswer(c.status, c.body));
        Settings::write(QStringLiteral("EMPRESA"), QStringLiteral("URL_CONEXAO"),
                        Testing::baseUrlOf(server));
        messages.clear();
        open();
        // A marker: it must be replaced by a usable answer and survive an unusable one.
        edit("edtCaminho")->setText(QStringLiteral("antes"));
        QTest::mouseClick(child<QPushButton>("btnBuscaConexao"), Qt::LeftButton);

        // The number comes from the EMPRESA/CNPJ setting and is sent with its punctuation, the
        // slash escaped as %2F.
        EXPECT_EQ(server.lastRequest().target, "/ConexaoServidor?cnpj=12.345.678%2F0001-90");
        if (c.path) {
            EXPECT_EQ(edit("edtCaminho")->text(), QLatin1String(c.path));
            EXPECT_TRUE(messages.messages().isEmpty());
        } else {
            EXPECT_EQ(edit("edtCaminho")->text(), QStringLiteral("antes"));
            ASSERT_EQ(messages.messages().size(), 1);
            EXPECT_EQ(messages.messages()[0].kind, MessageKind::Plain);
            EXPECT_EQ(messages.messages()[0].text, QStringLiteral("Erro no JSON"));
        }
        // Nothing saved, no connection tried: the user still presses "Conectar".
        EXPECT_TRUE(Settings::read(Conexao, QStringLiteral("CAMINHO")).isEmpty());
        EXPECT_FALSE(dm.FBConnection.isOpen());
        EXPECT_TRUE(dialog->isVisible());
    }

    // A refused connection reaches the application's error box; the dialog stays open.
    Settings::write(QStringLiteral("EMPRESA"), QStringLiteral("URL_CONEXAO"),
                    Testing::closedAddress());
    open();
    // Called directly rather than by a click, because Qt does not support exceptions passing
    // through its event handling; this way the failure reaches the test.
    EXPECT_THROW(dialog->pBuscarConexao(), Platform::Failure);
    EXPECT_TRUE(dialog->isVisible());
}

} // namespace
