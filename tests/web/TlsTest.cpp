#include "WebTest.h"

#include "platform/Failure.h"

#include <openssl/ssl.h>

using LocalHttp::Answer;

namespace {

// A bare OpenSSL client that offers exactly the versions given (at security level 0, so old
// versions are possible at all): proves that a server our client refuses does speak TLS.
bool handshakes(int port, int minVersion, int maxVersion) {
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_security_level(context, 0);
    SSL_CTX_set_cipher_list(context, "DEFAULT:@SECLEVEL=0");
    SSL_CTX_set_min_proto_version(context, minVersion);
    SSL_CTX_set_max_proto_version(context, maxVersion);
    SSL_CTX_set_verify(context, SSL_VERIFY_NONE, nullptr);
    BIO* bio = BIO_new_ssl_connect(context);
    BIO_set_conn_hostname(bio, ("127.0.0.1:" + std::to_string(port)).c_str());
    const bool ok = BIO_do_connect(bio) > 0 && BIO_do_handshake(bio) > 0;
    BIO_free_all(bio);
    SSL_CTX_free(context);
    return ok;
}

struct TlsCase {
    const char* name;
    const char* certifiedName; // the name the server's certificate carries
    bool issuedByTrustedCa;
    int minVersion;
    int maxVersion;
    int securityLevel;
    bool accepted;
};

class Tls : public Testing::WebTest, public ::testing::WithParamInterface<TlsCase> {
protected:
    Tls() { restartModule("[API]\nCERTIFICADOS=ca.pem\nTEMPO_CONEXAO=2\nTEMPO_LIMITE=5\n"); }
    ~Tls() override { module.reset(); }

    std::unique_ptr<LocalHttp::Server> tlsServer;
};

TEST_P(Tls, OnlyTls12WithAVerifiedCertificateForTheHostGetsThrough) {
    const TlsCase& c = GetParam();
    LocalHttp::CertificateAuthority trusted;
    LocalHttp::CertificateAuthority stranger("Outra CA");
    trusted.writeCertificate(Testing::str(folder.file("ca.pem")));

    LocalHttp::TlsOptions options;
    options.identity = (c.issuedByTrustedCa ? trusted : stranger).issue({c.certifiedName});
    options.minVersion = c.minVersion;
    options.maxVersion = c.maxVersion;
    options.securityLevel = c.securityLevel;
    tlsServer = std::make_unique<LocalHttp::Server>(options);
    tlsServer->answerWith(Answer::text(200, "seguro"));

    auto http = transport(tlsServer->baseUrl(), QStringLiteral("ping"));
    if (c.accepted) {
        EXPECT_EQ(http->fGet(), QStringLiteral("seguro"));
        EXPECT_EQ(tlsServer->requests().size(), 1u);
        return;
    }
    try {
        http->fGet();
        ADD_FAILURE() << "the connection was accepted";
    } catch (const Platform::Failure& failure) {
        EXPECT_TRUE(failure.text().startsWith(QStringLiteral("Falha na requisição GET")))
            << Testing::str(failure.text());
    }
    EXPECT_TRUE(tlsServer->requests().empty());
    if (c.minVersion != 0) {
        EXPECT_TRUE(handshakes(tlsServer->port(), c.minVersion, c.maxVersion))
            << "the server does speak the versions it was given";
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, Tls, ::testing::Values(
    TlsCase{"trusted_right_host",    "127.0.0.1",     true,  0,              0,              -1, true},
    TlsCase{"server_tls12_only",     "127.0.0.1",     true,  TLS1_2_VERSION, TLS1_2_VERSION, -1, true},
    TlsCase{"untrusted_certificate", "127.0.0.1",     false, 0,              0,              -1, false},
    TlsCase{"wrong_host_name",       "outro.exemplo", true,  0,              0,              -1, false},
    TlsCase{"server_tls13_only",     "127.0.0.1",     true,  TLS1_3_VERSION, TLS1_3_VERSION, -1, false},
    TlsCase{"server_tls10_11_only",  "127.0.0.1",     true,  TLS1_VERSION,   TLS1_1_VERSION,  0, false}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(TlsBundle, RelativeBundleIsTakenFromTheExecutablesFolder) {
    Testing::TestFolder folder;
    folder.writeConfig("[API]\nCERTIFICADOS=certs/ca.pem\n");
    TdmHTTP module;
    EXPECT_EQ(module.IdSSLIOHandlerSocketOpenSSL1().caBundle, folder.file("certs/ca.pem"));
    folder.writeConfig("");
    TdmHTTP system;
    EXPECT_TRUE(system.IdSSLIOHandlerSocketOpenSSL1().caBundle.isEmpty());
}

} // namespace
