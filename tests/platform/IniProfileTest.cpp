/*
 * Checks reading and writing of single values in an INI file that people also edit by hand. A test
 * usually puts a starting config.ini in its own temporary folder, runs IniProfile on that path,
 * and compares the value read or the whole file. Reads must forgive loose typing, while writes
 * must touch one line and leave comments, spacing, encoding, permissions and links alone. Writes
 * that cannot be done must throw Platform::Failure instead of losing data quietly.
 */
#include "platform/Failure.h"
#include "platform/IniProfile.h"
#include "support/TestFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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
    // Empty for a missing key or section as well: read() gives the caller no way to tell absent
    // from blank.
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

// Blanks around a bare value are trimmed, but one pair of quotes is taken off and what it held is
// kept, so X="  valor " gives two blanks, valor and one blank. The split is at the first equals
// sign, so X=a=b gives a=b. In the CRLF case a carriage return left on the line would turn 2 into
// another value.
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
    // A file that does not exist is an ordinary empty answer, unlike one that exists and cannot be
    // read, which throws.
    EXPECT_EQ(ini.read("CONEXAO", "TIPO"), QString());
    EXPECT_FALSE(QFile::exists(folder.configPath()));
}

TEST(IniProfile, ValuesAreCutAt2047Characters)
{
    Testing::TestFolder folder;
    IniProfile ini(folder.configPath());
    const QString whole(2047, QLatin1Char('a'));
    ini.write("A", "WHOLE", whole);
    // This value has 2048 characters. It loses just the final b and no failure is raised, so the
    // caller gets no sign of the cut.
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
    // Names match without regard to case, and the line keeps the file's own spelling: CAMINHO
    // stays in capitals.
    ini.write("conexao", "caminho", "/dados/base.fdb");
    // A key the section lacks goes in at the end of that section.
    ini.write("VIAGEM", "SENHA", "x");
    // A section the file lacks is added at the end, after one blank line.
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
    // Each value would be spoilt if written bare: the outer blanks trimmed, the quotes taken off,
    // or the rest after ; or # taken for a comment. The first pass also creates the file and the
    // section.
    for (const QString& value : {QStringLiteral("  com brancos "), QStringLiteral("\"aspas\""),
                                QStringLiteral("a;b#c"), QString()}) {
        ini.write("VIAGEM", "USUARIO", value);
        EXPECT_EQ(ini.read("VIAGEM", "USUARIO"), value);
    }
    // A line break would turn one value into two lines of the file, so it is refused.
    EXPECT_THROW(ini.write("VIAGEM", "USUARIO", "linha\nquebrada"), Platform::Failure);
    // Empty is what the last pass of the loop stored, so the refused write changed nothing.
    EXPECT_EQ(ini.read("VIAGEM", "USUARIO"), QString());
}

TEST(IniProfile, WriteKeepsPermissionsAndLeavesNoTemporaryFile)
{
    Testing::TestFolder folder;
    // The mode 0640 is set explicitly so that a file replaced with ordinary creation permissions
    // would show.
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
    // The file is writable by everyone, so the refusal can come only from the folder: write() has
    // to create something there and does not just overwrite the file.
    const QByteArray dir = QFile::encodeName(folder.path());
    ::chmod(dir.constData(), 0755);
    ::chmod(QFile::encodeName(folder.configPath()).constData(), 0666);
    // True only for a failure that carries the system's text; a write that succeeds and a failure
    // for another reason both give false.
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
            // Status 2 means that root could not be given up, to tell it from 1, a write with the
            // wrong outcome.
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

// A file saved on Windows in its ANSI code page, a UTF-8 one with and without a byte-order
// mark, CRLF or not: the value reads right, and a save of another key keeps every other byte.
struct EncodingCase {
    const char* name;
    // Raw bytes, since the ANSI cases are not valid UTF-8.
    QByteArray file;
    QString caminho;      // what CONEXAO/CAMINHO reads
    QString written;      // the value then saved to VIAGEM/USUARIO
    QByteArray expected;  // the whole file after that save
};

class IniEncoding : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(IniEncoding, ReadsTheFilesOwnEncodingAndKeepsUntouchedLinesByteForByte)
{
    Testing::TestFolder folder;
    folder.writeConfig(GetParam().file);
    IniProfile ini(folder.configPath());
    EXPECT_EQ(ini.read("CONEXAO", "CAMINHO"), GetParam().caminho);
    ini.write("VIAGEM", "USUARIO", GetParam().written);
    // Compared as bytes, so a lost byte-order mark, a changed line break or a re-encoded comment
    // fails here even if both values still read right.
    EXPECT_EQ(folder.readConfig(), GetParam().expected);
    EXPECT_EQ(ini.read("VIAGEM", "USUARIO"), GetParam().written);
    EXPECT_EQ(ini.read("CONEXAO", "CAMINHO"), GetParam().caminho);
}

// In the ansi case the byte \xe3 before a plain o is not valid UTF-8, so the file counts as
// Windows-1252 and the euro sign is saved as \x80. In the next case the last line has no break, so
// one is added in the file's own CRLF style before USUARIO, and \x81\x9d, which that code page
// leaves undefined, survive. With odd spacing, CAMINHO reads trimmed while its line keeps the
// blanks and the tab.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniEncoding,
    ::testing::Values(
        EncodingCase{"ansi", QByteArray("; Jo\xe3o\n[CONEXAO]\nCAMINHO=C:\\Jo\xe3o\\base.fdb\n"
                                        "[VIAGEM]\nUSUARIO=x\n"),
                     QStringLiteral("C:\\João\\base.fdb"), QStringLiteral("Conceição €"),
                     QByteArray("; Jo\xe3o\n[CONEXAO]\nCAMINHO=C:\\Jo\xe3o\\base.fdb\n"
                                "[VIAGEM]\nUSUARIO=Concei\xe7\xe3o \x80\n")},
        EncodingCase{"ansi_crlf_without_final_break",
                     QByteArray("[CONEXAO]\r\nCAMINHO=Jos\xe9\r\n[VIAGEM]\r\nSENHA=\x81\x9d"),
                     QStringLiteral("José"), QStringLiteral("ação"),
                     QByteArray("[CONEXAO]\r\nCAMINHO=Jos\xe9\r\n[VIAGEM]\r\nSENHA=\x81\x9d\r\n"
                                "USUARIO=a\xe7\xe3o\r\n")},
        EncodingCase{"utf8_bom", QByteArray("\xEF\xBB\xBF[CONEXAO]\nCAMINHO=São\n"),
                     QStringLiteral("São"), QStringLiteral("Ωmega"),
                     QByteArray("\xEF\xBB\xBF[CONEXAO]\nCAMINHO=São\n\n[VIAGEM]\nUSUARIO=Ωmega\n")},
        EncodingCase{"utf8_keeps_odd_spacing",
                     QByteArray("[CONEXAO]\n  CAMINHO =  /dados/ação.fdb \t\n[VIAGEM]\nUSUARIO=a\n"),
                     QStringLiteral("/dados/ação.fdb"), QStringLiteral("b"),
                     QByteArray("[CONEXAO]\n  CAMINHO =  /dados/ação.fdb \t\n[VIAGEM]\nUSUARIO=b\n")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IniProfile, ACharacterTheAnsiFileCannotHoldIsRefusedAndNothingIsWritten)
{
    Testing::TestFolder folder;
    const QByteArray ansi("[CONEXAO]\nCAMINHO=Jo\xe3o\n");
    folder.writeConfig(ansi);
    try {
        // The same value is accepted by the utf8_bom case above; here the lone \xe3 makes the file
        // Windows-1252, which has no Ω.
        IniProfile(folder.configPath()).write("VIAGEM", "USUARIO", QStringLiteral("Ωmega"));
        FAIL() << "no failure";
    } catch (const Platform::Failure& failure) {
        EXPECT_TRUE(failure.text().contains(QStringLiteral("Windows-1252"))) << failure.text().toStdString();
        // Only the character at fault is quoted, not the whole value, so the user can see what to
        // change.
        EXPECT_TRUE(failure.text().contains(QStringLiteral("\"Ω\""))) << failure.text().toStdString();
    }
    EXPECT_EQ(folder.readConfig(), ansi);
}

TEST(IniProfile, ASymbolicLinkIsWrittenThroughAndStays)
{
    Testing::TestFolder folder;
    QDir(folder.path()).mkdir("compartilhado");
    const QString shared = folder.file("compartilhado/config.ini");
    QFile target(shared);
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write("[A]\nX=1\n");
    target.close();
    // A relative link, as an administrator makes one.
    ASSERT_EQ(::symlink("compartilhado/config.ini", QFile::encodeName(folder.configPath()).constData()), 0);

    // Renaming a new file over this path would replace the link with a plain file and leave the
    // shared one old, so the link has to be followed first.
    IniProfile(folder.configPath()).write("A", "X", "2");
    EXPECT_TRUE(QFileInfo(folder.configPath()).isSymLink());
    // Read through the link, so this is the content of the shared file.
    EXPECT_EQ(folder.readConfig(), QByteArray("[A]\nX=2\n"));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::System),
              QStringList{"config.ini"}) << "no temporary file left beside the link";
}

TEST(IniProfile, UnreadableFileIsAnError)
{
    Testing::TestFolder folder;
    // The path exists but cannot be read as a file, so it must not pass for a missing one with
    // blank settings.
    QDir(folder.path()).mkdir("config.ini"); // a folder where the file should be
    EXPECT_THROW(IniProfile(folder.configPath()).read("A", "X"), Platform::Failure);
    EXPECT_THROW(IniProfile(folder.configPath()).write("A", "X", "1"), Platform::Failure);
}

} // namespace
