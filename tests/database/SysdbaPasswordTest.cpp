// A Firebird server that refuses the stored SYSDBA password (the tests' own server): the
// start-up check asks for it, keeps asking after each refusal, and stores only the one that
// connected, protected; the administrator's tool names the setting instead.
#include "cli/CliProcess.h"
#include "config/Settings.h"
#include "database/uDmConexao.h"
#include "support/FirebirdFixture.h"
#include "support/RecordingMessageService.h"
#include "support/TestFolder.h"

#include <gtest/gtest.h>

namespace {

using namespace ConexaoMensagens;

const QString Conexao = QStringLiteral("CONEXAO");

class SysdbaPassword : public ::testing::Test {
protected:
    SysdbaPassword() {
        DmConexao = &module;
        folder.writeConfig("[CONEXAO]\nTIPO=LOCAL\nCAMINHO=" + database.path().toUtf8() +
                           "\nSENHA_SYSDBA=errada\n");
        setSetupDialogRunner([this] {
            ++setupDialogs;
            return false;
        });
    }
    ~SysdbaPassword() override {
        setSysdbaPasswordPrompt({});
        setSetupDialogRunner({});
        DmConexao = nullptr;
    }

    // The password dialog: answers in turn, and records what it was shown.
    void prompt(QList<std::optional<QString>> answers) {
        setSysdbaPasswordPrompt([this, answers](const QString& caminho, const QString& motivo) {
            asked << caminho;
            reasons << motivo;
            return answers.value(asked.size() - 1);
        });
    }

    Testing::FirebirdDatabase database{Testing::FirebirdEngine::Server};
    Testing::TestFolder folder;
    Testing::RecordingMessageService messages;
    TDmConexao module;
    QStringList asked;
    QStringList reasons;
    int setupDialogs = 0;
};

TEST_F(SysdbaPassword, TheStartUpAsksUntilItConnectsAndStoresThatPasswordProtected) {
    prompt({QStringLiteral("tambem-errada"), database.password()});
    EXPECT_TRUE(fConectaBD());
    EXPECT_TRUE(module.FBConnection.isOpen());
    EXPECT_EQ(asked, QStringList(2, database.path()));
    EXPECT_FALSE(reasons.constFirst().isEmpty());
    EXPECT_TRUE(messages.messages().isEmpty());
    EXPECT_EQ(setupDialogs, 0);

    EXPECT_EQ(Settings::read(Conexao, QStringLiteral("SENHA_SYSDBA")), database.password());
    EXPECT_FALSE(folder.readConfig().contains(database.password().toUtf8()));
    // The next start connects with it, asking nothing.
    module.FBConnection.close();
    EXPECT_TRUE(fConectaBD());
    EXPECT_EQ(asked.size(), 2);
}

TEST_F(SysdbaPassword, GivingUpNamesTheServerAndKeepsTheStoredPassword) {
    prompt({std::nullopt});
    EXPECT_FALSE(fConectaBD());
    EXPECT_EQ(asked.size(), 1);
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages().constFirst().text, E5Servidor.arg(database.path()));
    EXPECT_EQ(setupDialogs, 1);
    EXPECT_TRUE(module.FBConnection.loginRefused());
    EXPECT_EQ(Settings::read(Conexao, QStringLiteral("SENHA_SYSDBA")), QStringLiteral("errada"));
}

TEST_F(SysdbaPassword, CheckSaysWhichSettingToSet) {
    // The tool asks nobody: its line names the server, the server's reason and the setting.
    const Testing::CliResult refused = Testing::CliProcess(folder.path()).run({"check"});
    EXPECT_EQ(refused.exitCode, 1);
    const QString line = QString::fromLocal8Bit(refused.out);
    EXPECT_TRUE(line.startsWith(QStringLiteral("Não conectado: ") +
                                E5Servidor.arg(database.path()) + QStringLiteral(" (")))
        << line.toStdString();
    EXPECT_TRUE(line.endsWith(QStringLiteral(
        ") Grave a senha do SYSDBA do servidor com: integrador-cli config set CONEXAO "
        "SENHA_SYSDBA -\n")))
        << line.toStdString();

    Settings::write(Conexao, QStringLiteral("SENHA_SYSDBA"), database.password());
    const Testing::CliResult connected = Testing::CliProcess(folder.path()).run({"check"});
    EXPECT_EQ(connected.exitCode, 0) << connected.out.constData();
}

} // namespace
