/*
 * Checks where config.ini lives, which values are stored protected and how read and write errors
 * reach the user. A test makes a TestFolder, which plays the executable's folder, and saves
 * through fGravaINI or Settings::write or types the file by hand. It then compares the stored
 * text, seen through readConfig or IniProfile, with the plain value that the readers return. A
 * RecordingMessageService has to exist before the call whose messages it collects. The working
 * directory, XDG_CONFIG_HOME and the writability check belong to the whole process, so the test
 * that changes one puts it back.
 */
#include "config/Settings.h"
#include "config/uConfigIni.h"
#include "config/uController.ArquivoIni.h"
#include "platform/DataProtection.h"
#include "platform/IniProfile.h"
#include "support/RecordingMessageService.h"
#include "support/TestFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using Platform::MessageKind;

namespace {

TEST(Settings, FileLivesBesideTheExecutableWhateverTheWorkingDirectory)
{
    Testing::TestFolder folder;
    folder.writeConfig("[CONEXAO]\nTIPO=LOCAL\n");
    const QString saved = QDir::currentPath();
    // From another directory a path relative to the working directory would miss the file just
    // written.
    QDir::setCurrent(QDir::tempPath());
    EXPECT_EQ(fConfigINI("CONEXAO", "TIPO"), QStringLiteral("LOCAL"));
    QDir::setCurrent(saved);
    EXPECT_EQ(Settings::filePath(), folder.configPath());
}

TEST(Settings, SecretsAreStoredProtectedAndReadPlain)
{
    Testing::TestFolder folder;
    folder.writeConfig("[VIAGEM]\nSENHA=digitada a mao\nUSUARIO=joao\n");
    // A value without the PROTEGIDO: mark is returned as it stands, so an administrator can type a
    // password by hand.
    EXPECT_EQ(fConfigINI("VIAGEM", "SENHA"), QStringLiteral("digitada a mao"));

    fGravaINI("VIAGEM", "SENHA", "nova senha");
    fGravaINI("VIAGEM", "USUARIO", "maria");
    const QByteArray file = folder.readConfig();
    EXPECT_FALSE(file.contains("nova senha"));
    EXPECT_TRUE(file.contains("USUARIO=maria")) << "plain keys stay plain";
    EXPECT_TRUE(file.contains("SENHA=PROTEGIDO:"));
    EXPECT_EQ(fConfigINI("VIAGEM", "SENHA"), QStringLiteral("nova senha"));
    // TArquivoIni is a second way into the same file and must undo the protection too.
    EXPECT_EQ(TArquivoIni().fConfigINI("VIAGEM", "SENHA"), QStringLiteral("nova senha"));
}

TEST(Settings, HandTypedSecretsAreProtectedByTheNextSaveOfAnyKey)
{
    Testing::TestFolder folder;
    folder.writeConfig("[CONEXAO]\nSENHA=digitada\nTIPO=LOCAL\n[VIAGEM]\nAPP=codigo app\n"
                       "USUARIO=joao\n[API]\nCHAVE=nao e segredo\n");
    // The saved key is no secret itself: the save protects SENHA in its own section and APP in
    // another one on the way.
    fGravaINI("CONEXAO", "TIPO", "WEB");
    const QByteArray file = folder.readConfig();
    EXPECT_FALSE(file.contains("digitada"));
    EXPECT_FALSE(file.contains("codigo app"));
    EXPECT_TRUE(file.contains("CHAVE=nao e segredo\n")) << "plain keys stay as typed";
    EXPECT_TRUE(file.contains("USUARIO=joao\n"));
    EXPECT_EQ(fConfigINI("CONEXAO", "SENHA"), QStringLiteral("digitada"));
    EXPECT_EQ(fConfigINI("VIAGEM", "APP"), QStringLiteral("codigo app"));
    EXPECT_EQ(fConfigINI("CONEXAO", "TIPO"), QStringLiteral("WEB"));
}

TEST(Settings, EverySecretKeyIsProtected)
{
    Testing::TestFolder folder;
    // The loop checks just these pairs, so a key newly made secret needs a row here.
    const std::pair<const char*, const char*> secrets[] = {
        {"CONEXAO", "SENHA"}, {"CONEXAO", "SENHA_SYSDBA"}, {"VIAGEM", "SENHA"},
        {"VIAGEM", "APP"},    {"EMPRESA", "SENHA_CONEXAO"}, {"API", "SENHA"},
        {"GEOLOCALIZACAO", "CHAVE"}};
    for (const auto& [section, key] : secrets) {
        Settings::write(section, key, "valor secreto");
        // IniProfile gives the text as stored. Settings::read returns the plain value either way,
        // so it could not show that the protection happened.
        const QString raw = Platform::IniProfile(folder.configPath()).read(section, key);
        EXPECT_TRUE(Platform::DataProtection::isProtected(raw)) << section << "/" << key;
        EXPECT_EQ(Settings::read(section, key), QStringLiteral("valor secreto"));
    }
    // Section and key decide together: CHAVE is a secret under GEOLOCALIZACAO but not under API.
    EXPECT_FALSE(Settings::isSecret("API", "CHAVE"));
}

TEST(Settings, ForeignProtectedValueIsAReadErrorNeverTheCiphertext)
{
    Testing::TestFolder folder;
    Testing::RecordingMessageService messages;
    folder.writeConfig("[CONEXAO]\nSENHA=PROTEGIDO:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\n");
    // The mark says protected, yet the rest cannot be opened here. The caller gets an empty value
    // and the user one message, so the stored text is not mistaken for a password.
    EXPECT_EQ(fConfigINI("CONEXAO", "SENHA"), QString());
    // ASSERT stops the test here when the count is wrong, before the list is indexed.
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].kind, MessageKind::Plain);
    EXPECT_TRUE(messages.messages()[0].text.startsWith(
        QStringLiteral("Erro na função [ConfigINI]:  Valor protegido ilegível")));
}

TEST(Settings, ReadAndWriteErrorsAreShownAndTheCallerGoesOn)
{
    Testing::TestFolder folder;
    Testing::RecordingMessageService messages;
    QDir(folder.path()).mkdir("config.ini"); // neither readable nor writable as a file

    EXPECT_EQ(fConfigINI("CONEXAO", "TIPO"), QString());
    fGravaINI("CONEXAO", "TIPO", "LOCAL");
    TArquivoIni().fGravaINI("CONEXAO", "TIPO", "LOCAL");

    // One message for each of the three calls, in call order: the read, the free fGravaINI, then
    // the one of TArquivoIni.
    ASSERT_EQ(messages.messages().size(), 3);
    EXPECT_EQ(messages.messages()[0].kind, MessageKind::Plain);
    EXPECT_TRUE(messages.messages()[0].text.startsWith("Erro na função [ConfigINI]:  "));
    // The two writers differ on purpose of this check: the free function gives a titled warning,
    // the TArquivoIni method a plain message with the same text start.
    EXPECT_EQ(messages.messages()[1].kind, MessageKind::Warning);
    EXPECT_EQ(messages.messages()[1].title, QStringLiteral("Atenção"));
    EXPECT_TRUE(messages.messages()[1].text.startsWith("Erro na função [GravaINI]:  "));
    EXPECT_EQ(messages.messages()[2].kind, MessageKind::Plain);
    EXPECT_TRUE(messages.messages()[2].text.startsWith("Erro na função [GravaINI]:  "));
}

// Where config.ini lives: beside the executable while a file is there or the folder takes
// writes (a portable copy, the build tree), else in the user's folder, made on the first save.
// The read-only folder is made so with its mode bits; root writes anyway, so for root the
// program's writability check is told the answer a user would get.
TEST(SettingsLocation, BesideTheExecutableOrInTheUserFolder)
{
    // One situation and the place expected for it: beside the executable when either a file is
    // there or the folder is writable, so one true flag is enough.
    struct Case {
        const char* name;
        bool fileBeside;
        bool folderWritable;
        bool expectBeside;
    };
    const Case cases[] = {
        {"file beside, read-only folder", true, false, true},
        {"no file, writable folder", false, true, true},
        {"no file, read-only folder", false, false, false},
    };
    const QByteArray savedHome = qgetenv("XDG_CONFIG_HOME");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Testing::TestFolder folder;
        QTemporaryDir user;
        const QString configHome = user.filePath("config-home"); // absent until the first save
        // Set anew in each round, because every case has its own temporary user folder.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome));
        const QString userFile = configHome + "/IntegradorCorvana/config.ini";
        // This must precede the chmod below: creating a file needs write permission on the folder,
        // which mode 0555 takes away.
        if (c.fileBeside)
            folder.writeConfig("[EMPRESA]\nCNPJ=12345678000199\n");
        if (!c.folderWritable) {
            ::chmod(QFile::encodeName(folder.path()).constData(), 0555);
            if (::geteuid() == 0)
                Settings::setFolderWritableForTests([](const QString&) { return false; });
        }

        const QString expected = c.expectBeside ? folder.configPath() : userFile;
        EXPECT_EQ(Settings::filePath(), expected);
        if (c.fileBeside) {
            EXPECT_EQ(fConfigINI("EMPRESA", "CNPJ"), QStringLiteral("12345678000199"));
        }
        EXPECT_EQ(fConfigINI("VIAGEM", "USUARIO"), QString());
        EXPECT_FALSE(QFileInfo::exists(configHome)) << "reading creates nothing";

        // The case with a file in a read-only folder is left out here; it covers reading alone.
        if (!c.fileBeside) {
            Testing::RecordingMessageService messages;
            fGravaINI("VIAGEM", "USUARIO", "maria");
            // The second save finds the file and folder that the first one made, so both creating
            // and updating are covered.
            fGravaINI("VIAGEM", "SENHA", "segredo");
            EXPECT_TRUE(messages.messages().isEmpty());
            // Reading the expected path directly shows which file took the value; fConfigINI would
            // find it wherever it went.
            EXPECT_EQ(Platform::IniProfile(expected).read("VIAGEM", "USUARIO"), QStringLiteral("maria"));
            EXPECT_EQ(fConfigINI("VIAGEM", "SENHA"), QStringLiteral("segredo"));
            // With the user folder in use, no second config.ini may appear beside the executable,
            // since that one would win from then on.
            EXPECT_EQ(QFileInfo::exists(folder.configPath()), c.expectBeside);
            if (!c.expectBeside) {
                struct stat info {};
                ASSERT_EQ(::stat(QFile::encodeName(configHome + "/IntegradorCorvana").constData(), &info), 0);
                // The mask drops the file type and keeps the permission bits: a directory with
                // st_mode 040700 gives 0700, access for the owner alone.
                EXPECT_EQ(info.st_mode & 07777, 0700u);
            }
        }
        // An empty function removes the override, so the next case meets the real check. Mode 0700
        // then gives back the write permission without which the folder's entries cannot be
        // deleted.
        Settings::setFolderWritableForTests({});
        ::chmod(QFile::encodeName(folder.path()).constData(), 0700);
    }
    qputenv("XDG_CONFIG_HOME", savedHome);
}

} // namespace
