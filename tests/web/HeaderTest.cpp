#include "WebTest.h"

#include "platform/Failure.h"

using LocalHttp::Answer;
using LocalHttp::Request;

namespace {

using Headers = Testing::WebTest;
using Strings = std::vector<std::string>;

const char* const DefaultAccept = "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";

TEST_F(Headers, FreshClientSendsOnlyTheStandingHeaders) {
    auto http = transport();
    http->fGet();
    http->fPost("x=1");
    for (const Request& request : server.requests()) {
        EXPECT_EQ(request.header("Accept"), DefaultAccept);
        EXPECT_EQ(request.header("User-Agent"), "Mozilla/3.0 (compatible; Indy Library)");
        EXPECT_FALSE(request.hasHeader("Content-Type")) << "no form type slipped in";
        EXPECT_FALSE(request.hasHeader("Authorization"));
        EXPECT_FALSE(request.hasHeader("Accept-Encoding"));
        EXPECT_FALSE(request.hasHeader("Accept-Language"));
    }
}

TEST_F(Headers, MontarHeaderAddsJsonTheStoredKeyAndTheDecompressor) {
    folder.writeConfig("[API]\nCHAVE=chave-123 sem esquema\n");
    auto http = transport();
    http->pLimparHeader();
    http->pMontarHeader();
    http->fGet();
    const Request request = server.lastRequest();
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.headerValues("Authorization"), Strings{"chave-123 sem esquema"});
    EXPECT_EQ(request.header("Accept-Encoding"), "deflate, gzip, identity");
}

TEST_F(Headers, NoAuthorizationWhenTheKeyIsEmptyOrMissing) {
    for (const char* config : {"[API]\nCHAVE=\n", "[API]\nURL=x\n", ""}) {
        folder.writeConfig(config);
        auto http = transport();
        http->pLimparHeader();
        http->pMontarHeader();
        http->fGet();
        EXPECT_FALSE(server.lastRequest().hasHeader("Authorization")) << config;
    }
}

TEST_F(Headers, CustomHeadersFollowTheOrderOfTheCallsAndRepeatedNamesAreAllSent) {
    folder.writeConfig("[API]\nCHAVE=da-configuracao\n");
    auto http = transport();
    http->pLimparHeader();
    http->pAddHeader("Authorization", "token-1");
    http->pAddHeader("X-Vazio", "");
    http->pAddHeader("", "sem nome");
    http->pMontarHeader();
    http->pAddHeader("Authorization", "token-2");
    http->pMontarHeader(); // twice without clearing: the key goes twice
    http->fPost("{}");
    EXPECT_EQ(server.lastRequest().headerValues("Authorization"),
              (Strings{"token-1", "da-configuracao", "token-2", "da-configuracao"}));
    EXPECT_FALSE(server.lastRequest().hasHeader("X-Vazio"));

    http->pLimparHeader();
    http->pAddHeader("Authorization", "token-3");
    http->fPost("{}");
    EXPECT_EQ(server.lastRequest().headerValues("Authorization"), Strings{"token-3"});
}

TEST_F(Headers, SettingsStayOnTheSharedClientForTheNextObject) {
    folder.writeConfig("[API]\nCHAVE=geo\n");
    {
        auto geocoder = transport();
        geocoder->pLimparHeader();
        geocoder->pMontarHeader();
        geocoder->pAddHeader("X-Consulta", "1");
        geocoder->fGet();
    }
    auto trips = transport();
    trips->fPost("{}"); // no header step at all: everything above still holds
    EXPECT_EQ(server.lastRequest().headerValues("X-Consulta"), Strings{"1"});
    trips->pLimparHeader(); // custom headers go; content type and decompressor stay
    trips->pAddHeader("Authorization", "token");
    trips->fPost("{}");
    const Request request = server.lastRequest();
    EXPECT_EQ(request.headerValues("Authorization"), Strings{"token"});
    EXPECT_FALSE(request.hasHeader("X-Consulta"));
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("Accept-Encoding"), "deflate, gzip, identity");
}

TEST_F(Headers, BasicPresetResetsStandardHeadersAndSendsTheCredentials) {
    folder.writeConfig("[API]\nUSUARIO=Tolmar\nSENHA=s3gr3do\n");
    auto http = transport();
    http->pAddHeader("X-Mantido", "sim");
    module->IdHTTP().request().accept = "text/plain";
    module->IdHTTP().request().userAgent = "outro";
    module->IdHTTP().request().ranges = "bytes=0-10";
    http->pMontarHeaderBasic();
    http->fGet();

    const Request request = server.lastRequest();
    EXPECT_EQ(request.header("Accept"), DefaultAccept);
    EXPECT_EQ(request.header("User-Agent"), "Mozilla/3.0 (compatible; Indy Library)");
    EXPECT_FALSE(request.hasHeader("Range"));
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("Accept-Language"), "pt-BR");
    EXPECT_EQ(request.header("Authorization"), "Basic VG9sbWFyOnMzZ3IzZG8="); // Tolmar:s3gr3do
    EXPECT_EQ(request.header("X-Mantido"), "sim");
    EXPECT_EQ(module->IdHTTP().connectTimeout(), std::chrono::milliseconds(10000));
}

TEST_F(Headers, LineBreaksCannotSmuggleHeadersIn) {
    auto http = transport();
    EXPECT_THROW(http->pAddHeader("X-Nome", "valor\r\nInjetado: 1"), Platform::Failure);
    EXPECT_THROW(http->pAddHeader("X-Nome\n", "valor"), Platform::Failure);
    EXPECT_THROW(http->pAddHeader("Injetado: 1\r\nX", "valor"), Platform::Failure);
    http->fGet();
    EXPECT_FALSE(server.lastRequest().hasHeader("Injetado"));
    EXPECT_FALSE(server.lastRequest().hasHeader("X-Nome"));
}

struct EncodingCase {
    const char* name;
    Answer::Encoding encoding;
};

class Decompressor : public Testing::WebTest, public ::testing::WithParamInterface<EncodingCase> {};

TEST_P(Decompressor, DecodesCompressedAnswersOnceInstalled) {
    const std::string text = "{\"status\":\"OK\",\"cidade\":\"São Paulo\"}";
    Answer answer = Answer::text(200, text, "application/json; charset=utf-8");
    answer.encoding = GetParam().encoding;
    server.answerWith(answer);

    auto http = transport();
    EXPECT_NE(Testing::str(http->fGet()), text) << "without the decompressor the bytes stay packed";
    http->pMontarHeader();
    EXPECT_EQ(Testing::str(http->fGet()), text);
    http->pLimparHeader();
    EXPECT_EQ(Testing::str(http->fGet()), text) << "clearing the headers keeps the decompressor";
}

INSTANTIATE_TEST_SUITE_P(Cases, Decompressor,
                         ::testing::Values(EncodingCase{"gzip", Answer::Encoding::Gzip},
                                           EncodingCase{"deflate", Answer::Encoding::Deflate}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
