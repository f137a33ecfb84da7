#include "cli/CliProcess.h"
#include "database/uDmConexao.h"
#include "support/FirebirdFixture.h"
#include "support/TestFolder.h"

#include <gtest/gtest.h>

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

} // namespace
