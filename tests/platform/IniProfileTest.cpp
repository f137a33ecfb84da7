#include "platform/Failure.h"
#include "platform/IniProfile.h"
#include "support/TestFolder.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using Platform::IniProfile;

namespace {

struct ReadCase {
    const char* name;
    const char* file;
    const char* section;
    const char* key;
    const char* expected;
};

class IniRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(IniRead, ReadsAsTheProfileReaderDoes)
{
    Testing::TestFolder folder;
    folder.writeConfig(GetParam().file);
    IniProfile ini(folder.configPath());
    EXPECT_EQ(ini.read(QString::fromUtf8(GetParam().section), QString::fromUtf8(GetParam().key)),
              QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IniRead,
    ::testing::Values(
        ReadCase{"plain", "[CONEXAO]\nTIPO=LOCAL\n", "CONEXAO", "TIPO", "LOCAL"},
        ReadCase{"case_insensitive_names", "[conexao]\nTipo=WEB\n", "CONEXAO", "TIPO", "WEB"},
        ReadCase{"missing_key", "[CONEXAO]\nTIPO=LOCAL\n", "CONEXAO", "CAMINHO", ""},
        ReadCase{"missing_section", "[CONEXAO]\nTIPO=LOCAL\n", "VIAGEM", "TIPO", ""},
        ReadCase{"same_key_other_section", "[A]\nX=1\n[B]\nX=2\n", "B", "X", "2"},
        ReadCase{"blanks_around_hand_typed", "[A]\n  X =  valor  \n", "A", "X", "valor"},
        ReadCase{"quoted_value_keeps_blanks", "[A]\nX=\"  valor \"\n", "A", "X", "  valor "},
        ReadCase{"crlf_file", "[A]\r\nX=1\r\nY=2\r\n", "A", "Y", "2"},
        ReadCase{"comment_is_not_a_key", "[A]\n;X=1\nX=2\n", "A", "X", "2"},
        ReadCase{"equals_in_value", "[A]\nX=a=b\n", "A", "X", "a=b"},
        ReadCase{"utf8_value", "[A]\nX=São Paulo\n", "A", "X", "São Paulo"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IniProfile, MissingFileReadsEmptyAndCreatesNothing)
{
    Testing::TestFolder folder;
    IniProfile ini(folder.configPath());
    EXPECT_EQ(ini.read("CONEXAO", "TIPO"), QString());
    EXPECT_FALSE(QFile::exists(folder.configPath()));
}

TEST(IniProfile, ValuesAreCutAt2047Characters)
{
    Testing::TestFolder folder;
    IniProfile ini(folder.configPath());
    const QString whole(2047, QLatin1Char('a'));
    ini.write("A", "WHOLE", whole);
    ini.write("A", "LONG", whole + QLatin1Char('b'));
    EXPECT_EQ(ini.read("A", "WHOLE"), whole);
    EXPECT_EQ(ini.read("A", "LONG"), whole);
}

TEST(IniProfile, WriteReplacesTheOneLineAndKeepsEverythingElse)
{
    Testing::TestFolder folder;
    folder.writeConfig("; comentário do administrador\n"
                       "[CONEXAO]\n"
                       "TIPO=WEB\n"
                       "\n"
                       "; outro comentário\n"
                       "CAMINHO=antigo\n"
                       "[VIAGEM]\n"
                       "USUARIO=joao\n");
    IniProfile ini(folder.configPath());
    ini.write("conexao", "caminho", "/dados/base.fdb");
    ini.write("VIAGEM", "SENHA", "x");
    ini.write("EMPRESA", "CNPJ", "123");
    EXPECT_EQ(folder.readConfig().toStdString(), std::string("; comentário do administrador\n"
                                              "[CONEXAO]\n"
                                              "TIPO=WEB\n"
                                              "\n"
                                              "; outro comentário\n"
                                              "CAMINHO=/dados/base.fdb\n"
                                              "[VIAGEM]\n"
                                              "USUARIO=joao\n"
                                              "SENHA=x\n"
                                              "\n"
                                              "[EMPRESA]\n"
                                              "CNPJ=123\n"));
}

TEST(IniProfile, FirstWriteCreatesFileAndSectionAndRoundTripsAwkwardValues)
{
    Testing::TestFolder folder;
    IniProfile ini(folder.configPath());
    for (const QString& value : {QStringLiteral("  com brancos "), QStringLiteral("\"aspas\""),
                                QStringLiteral("a;b#c"), QString()}) {
        ini.write("VIAGEM", "USUARIO", value);
        EXPECT_EQ(ini.read("VIAGEM", "USUARIO"), value);
    }
    EXPECT_THROW(ini.write("VIAGEM", "USUARIO", "linha\nquebrada"), Platform::Failure);
    EXPECT_EQ(ini.read("VIAGEM", "USUARIO"), QString());
}

TEST(IniProfile, WriteKeepsPermissionsAndLeavesNoTemporaryFile)
{
    Testing::TestFolder folder;
    folder.writeConfig("[A]\nX=1\n");
    ::chmod(QFile::encodeName(folder.configPath()).constData(), 0640);
    IniProfile(folder.configPath()).write("A", "X", "2");
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(folder.configPath()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"config.ini"});
}

// Root writes into any folder, so as root the write runs in a child that drops to "nobody".
TEST(IniProfile, UnwritableFolderFailsAndKeepsTheOldFile)
{
    Testing::TestFolder folder;
    folder.writeConfig("[A]\nX=1\n");
    const QByteArray dir = QFile::encodeName(folder.path());
    ::chmod(dir.constData(), 0755);
    ::chmod(QFile::encodeName(folder.configPath()).constData(), 0666);
    auto tryWrite = [&] {
        try {
            IniProfile(folder.configPath()).write("A", "X", "2");
            return false;
        } catch (const Platform::Failure& failure) {
            return failure.text().contains(QStringLiteral("Permission denied"));
        }
    };
    if (::geteuid() != 0) {
        ::chmod(dir.constData(), 0555);
        EXPECT_TRUE(tryWrite());
    } else {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(2);
            ::_exit(tryWrite() ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the write must fail with the system's text";
    }
    ::chmod(dir.constData(), 0700);
    EXPECT_EQ(folder.readConfig(), QByteArray("[A]\nX=1\n"));
}

TEST(IniProfile, UnreadableFileIsAnError)
{
    Testing::TestFolder folder;
    QDir(folder.path()).mkdir("config.ini"); // a folder where the file should be
    EXPECT_THROW(IniProfile(folder.configPath()).read("A", "X"), Platform::Failure);
    EXPECT_THROW(IniProfile(folder.configPath()).write("A", "X", "1"), Platform::Failure);
}

} // namespace
