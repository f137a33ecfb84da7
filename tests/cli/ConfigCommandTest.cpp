/*
 * Runs integrador-cli as a real process and checks what a shell user gets: exit status, standard
 * output, standard error and the contents of config.ini. A test makes a TestFolder, then a
 * CliProcess on its path, so the tool works on that folder's config.ini. Settings::read, called in
 * the test process, serves as a second reader of what the tool stored. Status 0 stands for
 * success, 1 for an operation that failed and 2 for a wrong command line.
 */
#include "cli/CliProcess.h"
#include "config/Settings.h"
#include "support/TestFolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

namespace {

TEST(CliConfig, SetAndGetThroughARealProcess)
{
    Testing::TestFolder folder;
    Testing::CliProcess cli(folder.path());

    // A key that is not there is no error: get prints an empty line and ends with 0.
    auto missing = cli.run({"config", "get", "VIAGEM", "USUARIO"});
    EXPECT_EQ(missing.exitCode, 0);
    EXPECT_EQ(missing.out, QByteArray("\n"));

    EXPECT_EQ(cli.run({"config", "set", "VIAGEM", "USUARIO", "motorista"}).exitCode, 0);
    // QProcess passes the value as one argument with no shell in between, so the blanks and the
    // ampersand must come back unchanged.
    EXPECT_EQ(cli.run({"config", "set", "API", "SENHA", "p@ss & word"}).exitCode, 0);
    // Section and key were written in capitals; reading them in small letters shows that the
    // lookup ignores case.
    EXPECT_EQ(cli.run({"config", "get", "viagem", "usuario"}).out, QByteArray("motorista\n"));
    EXPECT_EQ(cli.run({"config", "get", "API", "SENHA"}).out, QByteArray("p@ss & word\n"));

    const QByteArray file = folder.readConfig();
    EXPECT_TRUE(file.contains("USUARIO=motorista"));
    EXPECT_FALSE(file.contains("p@ss")) << "secrets never reach the file in clear";
    // The program's own reader sees what the tool wrote.
    EXPECT_EQ(Settings::read("API", "SENHA"), QStringLiteral("p@ss & word"));
}

TEST(CliConfig, ADashTakesTheValueFromStandardInput)
{
    Testing::TestFolder folder;
    Testing::CliProcess cli(folder.path());
    // The line break that ends the input is not part of the value, while the inner "=", the blanks
    // and the "-" are kept. The next call shows that input without a line break is taken whole.
    EXPECT_EQ(cli.run({"config", "set", "VIAGEM", "SENHA", "-"}, "s3nh@ & çõ = -x\n").exitCode, 0);
    EXPECT_EQ(cli.run({"config", "set", "VIAGEM", "USUARIO", "-"}, "sem quebra").exitCode, 0);
    EXPECT_EQ(Settings::read("VIAGEM", "SENHA"), QStringLiteral("s3nh@ & çõ = -x"));
    EXPECT_EQ(Settings::read("VIAGEM", "USUARIO"), QStringLiteral("sem quebra"));
    EXPECT_FALSE(folder.readConfig().contains("s3nh@"));
    // Two lines are no value of a plain settings line: refused, nothing stored.
    EXPECT_EQ(cli.run({"config", "set", "VIAGEM", "URL", "-"}, "a\nb\n").exitCode, 1);
    // QString() compares equal to an empty string, so this holds for an absent key and for an
    // empty value alike.
    EXPECT_EQ(Settings::read("VIAGEM", "URL"), QString());
}

// A secret stored under a key that cannot be read back would be lost: the tool says so and
// names the key file.
TEST(CliConfig, ASecretUnderAnUnusableKeyFailsNamingTheKeyFile)
{
    Testing::TestFolder folder;
    Testing::CliProcess cli(folder.path());
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    // The child process inherits this variable, so its per-user folder moves into the test folder.
    // It is put back right after the run, before the first check.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.path()));
    // A directory where the key file belongs cannot be read or written as a file, not even by
    // root, whom mode bits would not stop.
    QDir(folder.path()).mkpath("IntegradorCorvana/protecao.key");
    const auto failed = cli.run({"config", "set", "VIAGEM", "SENHA", "segredo"});
    qputenv("XDG_CONFIG_HOME", saved);
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_TRUE(failed.err.contains(
        QByteArray(QFile::encodeName(folder.path()) + "/IntegradorCorvana/protecao.key")))
        << failed.err.toStdString();
    // The failed save must not fall back to storing the secret in clear.
    EXPECT_FALSE(folder.readConfig().contains("segredo"));
}

// The tool holds plain secrets in memory: it runs with core files off.
TEST(CliConfig, RunsWithCoreDumpsOff)
{
    Testing::TestFolder folder;
    Testing::CliProcess cli(folder.path());
    // CliProcess::run closes the input and waits for the end, so QProcess is used directly: with
    // "-" the tool stays alive, waiting for its input, while its limits are read.
    QProcess process;
    process.start(cli.program(), {"config", "set", "VIAGEM", "SENHA", "-"});
    ASSERT_TRUE(process.waitForStarted(60000));
    QByteArray limits;
    // The limit is set first thing in main; wait until the process got there.
    const auto core = [&limits] {
        // simplified() reduces the column padding to single blanks, which gives "Max core file
        // size 0 0 bytes": soft limit, hard limit, unit.
        for (const QByteArray& line : limits.split('\n'))
            if (line.startsWith("Max core file size"))
                return line.simplified();
        return QByteArray();
    };
    // At most 1000 rounds of 10 ms, so about 10 seconds before the check below fails. Until main
    // has set the limit, the inherited one may show.
    for (int i = 0; i < 1000 && core() != "Max core file size 0 0 bytes"; ++i) {
        QThread::msleep(10);
        QFile file(QStringLiteral("/proc/%1/limits").arg(process.processId()));
        // When the file cannot be opened, limits keeps the last text read, which the failure
        // message then prints.
        if (file.open(QIODevice::ReadOnly))
            limits = file.readAll();
    }
    // End of input lets the tool finish, so this has to come after the limits were read.
    process.closeWriteChannel();
    process.waitForFinished(60000);
    EXPECT_EQ(core(), QByteArray("Max core file size 0 0 bytes")) << limits.toStdString();
}

TEST(CliConfig, FailuresGiveOneLineOnStderrAndNonZeroStatus)
{
    Testing::TestFolder folder;
    Testing::CliProcess cli(folder.path());
    // A directory named config.ini makes reading itself fail, unlike an absent key, which gives an
    // empty line and status 0.
    QDir(folder.path()).mkdir("config.ini");

    const auto failed = cli.run({"config", "get", "CONEXAO", "TIPO"});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_TRUE(failed.out.isEmpty());
    // One line break means one line: the reason must not spread over several.
    EXPECT_EQ(failed.err.count('\n'), 1);
    EXPECT_TRUE(failed.err.startsWith("integrador-cli: "));

    EXPECT_NE(cli.run({"config", "set", "CONEXAO"}).exitCode, 0);
    EXPECT_NE(cli.run({"desconhecido"}).exitCode, 0);
    EXPECT_NE(cli.run({}).exitCode, 0);
}

TEST(CliConfig, PathNamesTheFileTheToolUses)
{
    Testing::TestFolder folder;
    Testing::CliProcess cli(folder.path());
    // The folder takes writes: the file beside the executable, even before it exists.
    const auto path = cli.run({"config", "path"});
    EXPECT_EQ(path.exitCode, 0);
    EXPECT_EQ(path.out, folder.configPath().toLocal8Bit() + "\n");
    EXPECT_EQ(cli.run({"config", "path", "extra"}).exitCode, 2);
}

// --help, --version, help COMMAND and the exit statuses the man page documents.
TEST(CliHelp, ExplainsItselfWithDocumentedStatuses)
{
    Testing::TestFolder folder;
    Testing::CliProcess cli(folder.path());

    const auto help = cli.run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.err.isEmpty());
    for (const char* usage : {"integrador-cli check", "integrador-cli config get SECAO CHAVE",
                              "integrador-cli config set SECAO CHAVE VALOR", "integrador-cli config path",
                              "integrador-cli config set SECAO CHAVE -",
                              "integrador-cli send [--reenviar] DATA CHEGADA ROTA PLACA",
                              "integrador-cli document DATA CHEGADA ROTA PLACA",
                              "integrador-cli geocode", "integrador-cli journal [QUANTIDADE]"})
        EXPECT_TRUE(help.out.contains(usage)) << usage;
    // Both spellings must print the same text, byte for byte, so the usage lines are checked just
    // once.
    EXPECT_EQ(cli.run({"help"}).out, help.out);

    const auto version = cli.run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // CORVANA_VERSION is a string macro joined to its neighbours at compile time, so the tests
    // must be built with the same version as the tool.
    EXPECT_EQ(version.out, QByteArray("integrador-cli " CORVANA_VERSION "\n"));

    const auto config = cli.run({"help", "config"});
    EXPECT_EQ(config.exitCode, 0);
    EXPECT_TRUE(config.out.contains("integrador-cli config path"));
    EXPECT_FALSE(config.out.contains("integrador-cli send")) << "one command's help only";

    // A wrong command line and a piece of text that standard error must contain; the rest of the
    // message is left open.
    struct Misuse {
        QStringList arguments;
        const char* says;
    };
    const Misuse misuses[] = {
        {{}, "uso: integrador-cli"},
        {{"desconhecido"}, "comando desconhecido: desconhecido"},
        {{"help", "desconhecido"}, "comando desconhecido: desconhecido"},
        {{"check", "a-mais"}, "uso: integrador-cli check"},
    };
    for (const Misuse& misuse : misuses) {
        const auto result = cli.run(misuse.arguments);
        EXPECT_EQ(result.exitCode, 2) << misuse.arguments.join(' ').toStdString();
        // Nothing goes to standard output, so a script that captures it does not take a usage text
        // for a result.
        EXPECT_TRUE(result.out.isEmpty());
        EXPECT_TRUE(result.err.contains(misuse.says)) << result.err.toStdString();
    }
}

} // namespace
