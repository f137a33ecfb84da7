#include "cli/CliProcess.h"
#include "config/Settings.h"
#include "support/TestFolder.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

TEST(CliConfig, SetAndGetThroughARealProcess)
{
    Testing::TestFolder folder;
    Testing::CliProcess cli(folder.path());

    auto missing = cli.run({"config", "get", "VIAGEM", "USUARIO"});
    EXPECT_EQ(missing.exitCode, 0);
    EXPECT_EQ(missing.out, QByteArray("\n"));

    EXPECT_EQ(cli.run({"config", "set", "VIAGEM", "USUARIO", "motorista"}).exitCode, 0);
    EXPECT_EQ(cli.run({"config", "set", "API", "SENHA", "p@ss & word"}).exitCode, 0);
    EXPECT_EQ(cli.run({"config", "get", "viagem", "usuario"}).out, QByteArray("motorista\n"));
    EXPECT_EQ(cli.run({"config", "get", "API", "SENHA"}).out, QByteArray("p@ss & word\n"));

    const QByteArray file = folder.readConfig();
    EXPECT_TRUE(file.contains("USUARIO=motorista"));
    EXPECT_FALSE(file.contains("p@ss")) << "secrets never reach the file in clear";
    // The program's own reader sees what the tool wrote.
    EXPECT_EQ(Settings::read("API", "SENHA"), QStringLiteral("p@ss & word"));
}

TEST(CliConfig, FailuresGiveOneLineOnStderrAndNonZeroStatus)
{
    Testing::TestFolder folder;
    Testing::CliProcess cli(folder.path());
    QDir(folder.path()).mkdir("config.ini");

    const auto failed = cli.run({"config", "get", "CONEXAO", "TIPO"});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_TRUE(failed.out.isEmpty());
    EXPECT_EQ(failed.err.count('\n'), 1);
    EXPECT_TRUE(failed.err.startsWith("integrador-cli: "));

    EXPECT_NE(cli.run({"config", "set", "CONEXAO"}).exitCode, 0);
    EXPECT_NE(cli.run({"desconhecido"}).exitCode, 0);
    EXPECT_NE(cli.run({}).exitCode, 0);
}

} // namespace
