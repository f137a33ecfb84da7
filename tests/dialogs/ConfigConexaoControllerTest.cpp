/*
 * Exercises the logic behind the connection dialog without opening a window. One group of tests
 * turns a chosen file name into the path to be stored, another extracts a path from the lookup
 * service's JSON, and the rest send the lookup itself to a local HTTP server. The lookup takes its
 * address and password from the settings and returns the body untouched, so judging the answer is
 * a separate step. The fixture points the program's directory at a temporary folder before any
 * setting is written.
 */
#include "dialogs/ConfigConexao.Controller.h"

#include "config/Settings.h"
#include "dialogs/LookupTesting.h"
#include "platform/ExecutablePath.h"
#include "platform/Failure.h"
#include "support/RecordingMessageService.h"
#include "support/TestFolder.h"

#include <gtest/gtest.h>
#include <openssl/ssl.h>

using ConfigConexao::fCaminhoDaResposta;
using ConfigConexao::fCaminhoEscolhido;
using ConfigConexao::TBuscaConexao;

namespace {

struct PathCase {
    const char* chosen;
    const char* expected;
};

TEST(CaminhoEscolhido, UpperCasesAndNamesNetworkDrives) {
    // In network paths the single-letter folders C, D, E and G gain a colon, and several in a row
    // each get one, but H does not. The same letter inside a local path stays a plain folder.
    const PathCase cases[] = {
        // A share named after a drive becomes the drive with its colon.
        {R"(\\SRV\C\DADOS\base.fdb)", R"(\\SRV\C:\DADOS\BASE.FDB)"},
        {R"(\\srv\g\dados\base.fdb)", R"(\\SRV\G:\DADOS\BASE.FDB)"},
        {R"(\\SRV\D\E\base.fdb)", R"(\\SRV\D:\E:\BASE.FDB)"},
        // Other shares and local paths are only upper-cased.
        {R"(\\srv\h\dados\base.fdb)", R"(\\SRV\H\DADOS\BASE.FDB)"},
        {R"(c:\dados\base.fdb)", R"(C:\DADOS\BASE.FDB)"},
        {R"(d:\c\base.fdb)", R"(D:\C\BASE.FDB)"},
        // Only a to z change case.
        {"c:\\ação\\ñandu.fdb", "C:\\AçãO\\ñANDU.FDB"},
        // This machine's own file names are case-sensitive: kept as chosen.
        {"/work/demo/Demo.fdb", "/work/demo/Demo.fdb"},
    };
    // The texts are decoded as UTF-8 because the accented rows would otherwise turn into other
    // characters.
    for (const PathCase& c : cases)
        EXPECT_EQ(fCaminhoEscolhido(QString::fromUtf8(c.chosen)), QString::fromUtf8(c.expected))
            << c.chosen;
}

TEST(CaminhoDaResposta, ReadsTheTrimmedPathOrNothing) {
    struct Case {
        const char* answer;
        std::optional<QString> expected;
    };
    // Hyphens in the answer stand for backslashes, so "C:-DADOS-BASE.FDB" becomes
    // "C:\DADOS\BASE.FDB", and surrounding blanks, tabs and line ends are removed. nullopt marks
    // an answer with no text under "caminho": another key, a number, an array or no JSON at all.
    const Case cases[] = {
        {R"({"caminho":"SRV:C:-DADOS-BASE.FDB"})", QStringLiteral(R"(SRV:C:\DADOS\BASE.FDB)")},
        {"{\"caminho\":\" \\t\\nSRV:C:-BASE.FDB\\r\\n \",\"outro\":1}",
         QStringLiteral(R"(SRV:C:\BASE.FDB)")},
        {R"({"caminho":""})", QString()},
        {R"({"path":"SRV:C:-BASE.FDB"})", std::nullopt},
        {R"({"caminho":42})", std::nullopt},
        {R"(["SRV:C:-BASE.FDB"])", std::nullopt},
        {"<html>Internal Server Error</html>", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fCaminhoDaResposta(QByteArray(c.answer)), c.expected) << c.answer;
}

class BuscaConexaoTest : public ::testing::Test {
protected:
    void SetUp() override { Platform::setExecutableDirectoryForTests(folder.path()); }
    // Runs before the fixture's members are destroyed, so the override is gone by the time the
    // folder is.
    void TearDown() override { Platform::setExecutableDirectoryForTests(QString()); }

    void configure(const QString& url) {
        Settings::write(QStringLiteral("EMPRESA"), QStringLiteral("URL_CONEXAO"), url);
        Settings::write(QStringLiteral("EMPRESA"), QStringLiteral("SENHA_CONEXAO"),
                        QStringLiteral("s3nh@Tolm4r"));
    }

    Testing::TestFolder folder;
    Testing::RecordingMessageService messages;
};

TEST_F(BuscaConexaoTest, SendsTheQueryCredentialsAndHeaders) {
    LocalHttp::Server server;
    server.answerWith(Testing::jsonAnswer(200, R"({"caminho":"SRV:C:-DADOS-BASE.FDB"})"));
    // The address ends in a slash here, yet the target expected below starts with just one.
    configure(Testing::baseUrlOf(server) + QStringLiteral("/"));

    const QByteArray answer = TBuscaConexao().fBuscar(QStringLiteral("12.345.678/0001-90 &ç"));

    EXPECT_EQ(answer, QByteArray(R"({"caminho":"SRV:C:-DADOS-BASE.FDB"})"));
    const LocalHttp::Request received = server.lastRequest();
    // The slash, blank and ampersand are escaped; a bare "&" would start another parameter. ç is
    // sent as its two UTF-8 bytes, C3 A7, while dots and hyphens need no escaping.
    EXPECT_EQ(received.target, "/ConexaoServidor?cnpj=12.345.678%2F0001-90%20%26%C3%A7");
    // Basic authentication is the Base64 form of user name and password joined by a colon.
    EXPECT_EQ(received.header("Authorization"),
              "Basic " + QByteArray("Tolmar:s3nh@Tolm4r").toBase64().toStdString());
    EXPECT_EQ(received.header("Accept"), "application/json, text/plain; q=0.9, text/html;q=0.8,");
    EXPECT_EQ(received.header("Accept-Charset"), "utf-8, *;q=0.8");
    EXPECT_TRUE(messages.messages().isEmpty());
}

TEST_F(BuscaConexaoTest, AnErrorStatusIsReadLikeAnyAnswer) {
    LocalHttp::Server server;
    // The status is not turned into an exception: the body comes back as with 200, and its content
    // decides later whether it is usable.
    server.answerWith(Testing::jsonAnswer(500, R"({"erro":"banco fora do ar"})"));
    configure(Testing::baseUrlOf(server));

    EXPECT_EQ(TBuscaConexao().fBuscar(QStringLiteral("1")),
              QByteArray(R"({"erro":"banco fora do ar"})"));
    EXPECT_EQ(server.lastRequest().target, "/ConexaoServidor?cnpj=1");
}

TEST_F(BuscaConexaoTest, TransportFailuresCarryTheTransportsText) {
    // Nothing accepts connections at this address, so the failure comes from the transport and
    // must keep its wording.
    configure(Testing::closedAddress());
    try {
        TBuscaConexao().fBuscar(QStringLiteral("1"));
        FAIL() << "a refused connection must fail";
    } catch (const Platform::Failure& failure) {
        EXPECT_TRUE(failure.text().contains(QLatin1String("Couldn't connect to server")))
            << failure.what();
    }

    // With no address configured the failure names the section and key to fill in.
    configure(QString());
    try {
        TBuscaConexao().fBuscar(QStringLiteral("1"));
        FAIL() << "no address must fail";
    } catch (const Platform::Failure& failure) {
        EXPECT_TRUE(failure.text().contains(QLatin1String("EMPRESA/URL_CONEXAO")));
    }
}

// Over https the lookup trusts the system's authorities or API/CERTIFICADOS, and speaks TLS 1.2
// only.
TEST_F(BuscaConexaoTest, HttpsNeedsATrustedCertificateAndTls12) {
    struct Case {
        const char* name;
        bool trustTheCa;
        int maxVersion;
        bool answers;
    };
    const Case cases[] = {
        {"trusted, TLS 1.2", true, TLS1_2_VERSION, true},
        {"unknown authority", false, TLS1_2_VERSION, false},
        {"trusted, TLS 1.3 only", true, TLS1_3_VERSION, false},
    };
    LocalHttp::CertificateAuthority authority;
    // Written once and shared by the cases; whether a case trusts it depends only on the setting
    // made in the loop.
    authority.writeCertificate(folder.file(QStringLiteral("ca.pem")).toStdString());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalHttp::TlsOptions tls;
        tls.identity = authority.issue({"127.0.0.1"});
        // The same lower and upper bound pins the server to one version, so the TLS 1.3 case
        // leaves no common version even though its certificate is trusted.
        tls.minVersion = c.maxVersion;
        tls.maxVersion = c.maxVersion;
        LocalHttp::Server server(tls);
        server.answerWith(Testing::jsonAnswer(200, R"({"caminho":"X"})"));
        configure(Testing::baseUrlOf(server));
        // Written in each round because the settings outlast it: otherwise the second case would
        // still trust the authority set by the first.
        Settings::write(QStringLiteral("API"), QStringLiteral("CERTIFICADOS"),
                        c.trustTheCa ? folder.file(QStringLiteral("ca.pem")) : QString());
        if (c.answers) {
            EXPECT_EQ(TBuscaConexao().fBuscar(QStringLiteral("1")),
                      QByteArray(R"({"caminho":"X"})"));
        } else {
            EXPECT_THROW(TBuscaConexao().fBuscar(QStringLiteral("1")), Platform::Failure);
        }
    }
}

} // namespace
