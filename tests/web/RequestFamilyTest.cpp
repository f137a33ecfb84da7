#include "WebTest.h"

#include "platform/Failure.h"

using LocalHttp::Answer;
using Testing::qstr;
using Testing::str;

namespace {

enum class Op { Get, Post, Put, Delete, GetImg };

struct FamilyCase {
    const char* name;
    Op op;
    int status;
    const char* body;
    // What the operation gives back: its text, or "true"/"false" for fGetImg.
    const char* result;
    bool retorno;
    const char* retornoErro;
};

const char* const Before = "anterior";

class RequestFamily : public Testing::WebTest, public ::testing::WithParamInterface<FamilyCase> {};

TEST_P(RequestFamily, GivesTheAnswerAndSetsTheFieldsAsTheTableSays) {
    const FamilyCase& c = GetParam();
    Answer answer = Answer::text(c.status, c.body);
    if (c.status == 302)
        answer.headers.push_back({"Location", "/outro"});
    server.answerWith(answer);

    auto http = transport(server.baseUrl() + "/api", "recurso?x=1");
    // Start from the opposite of what fPost should leave, so that "unchanged" shows.
    http->Setretorno(c.op == Op::Post ? !c.retorno : true);
    http->fRetornoErro = QString::fromLatin1(Before);

    const QByteArray payload = QByteArrayLiteral("{\"a\":1}");
    QString result;
    switch (c.op) {
    case Op::Get:
        result = http->fGet();
        break;
    case Op::Post:
        result = http->fPost(payload);
        break;
    case Op::Put:
        result = http->fPut(payload);
        break;
    case Op::Delete:
        result = http->fDelete();
        break;
    case Op::GetImg:
        result = http->fGetImg() ? QStringLiteral("true") : QStringLiteral("false");
        break;
    }

    EXPECT_EQ(str(result), c.result);
    EXPECT_EQ(http->retorno(), c.retorno);
    EXPECT_EQ(str(http->fRetornoErro), c.retornoErro);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u) << "a redirection is never followed";
    const char* methods[] = {"GET", "POST", "PUT", "DELETE", "GET"};
    EXPECT_EQ(requests[0].method, methods[int(c.op)]);
    EXPECT_EQ(requests[0].target, c.op == Op::GetImg ? "/api" : "/api/recurso?x=1");
    const bool sendsBody = c.op == Op::Post || c.op == Op::Put;
    EXPECT_EQ(requests[0].body, sendsBody ? std::string("{\"a\":1}") : std::string());
    if (c.op == Op::GetImg) {
        EXPECT_EQ(http->Arq()->data().toStdString(), std::string(c.result) == "true" ? c.body : "");
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, RequestFamily, ::testing::Values(
    FamilyCase{"get_200",        Op::Get,    200, "ok",        "ok",        true,  Before},
    FamilyCase{"get_404",        Op::Get,    404, "sem rota",  "sem rota",  true,  Before},
    FamilyCase{"get_500",        Op::Get,    500, "quebrou",   "quebrou",   true,  Before},
    FamilyCase{"get_302",        Op::Get,    302, "movido",    "movido",    true,  Before},
    FamilyCase{"get_empty",      Op::Get,    500, "",          "",          true,  Before},
    FamilyCase{"post_201",       Op::Post,   201, "criado",    "criado",    true,  Before},
    FamilyCase{"post_404",       Op::Post,   404, "sem rota",  "sem rota",  false, "sem rota"},
    FamilyCase{"post_500",       Op::Post,   500, "quebrou",   "quebrou",   false, "quebrou"},
    FamilyCase{"post_302",       Op::Post,   302, "movido",    "movido",    false, "movido"},
    FamilyCase{"post_empty",     Op::Post,   500, "",          "",          false, ""},
    FamilyCase{"put_200",        Op::Put,    200, "gravado",   "gravado",   true,  Before},
    FamilyCase{"put_404",        Op::Put,    404, "sem rota",  "",          true,  "sem rota"},
    FamilyCase{"put_500",        Op::Put,    500, "quebrou",   "",          true,  "quebrou"},
    FamilyCase{"put_302",        Op::Put,    302, "movido",    "",          true,  "movido"},
    FamilyCase{"put_empty",      Op::Put,    500, "",          "",          true,  ""},
    FamilyCase{"delete_204",     Op::Delete, 204, "",          "",          true,  Before},
    FamilyCase{"delete_200",     Op::Delete, 200, "apagado",   "apagado",   true,  Before},
    FamilyCase{"delete_404",     Op::Delete, 404, "sem rota",  "sem rota",  true,  Before},
    FamilyCase{"delete_500",     Op::Delete, 500, "quebrou",   "quebrou",   true,  Before},
    FamilyCase{"delete_302",     Op::Delete, 302, "movido",    "movido",    true,  Before},
    FamilyCase{"delete_empty",   Op::Delete, 500, "",          "",          true,  Before},
    FamilyCase{"getimg_200",     Op::GetImg, 200, "\x89PNG..", "true",      true,  Before},
    FamilyCase{"getimg_404",     Op::GetImg, 404, "sem rota",  "false",     true,  Before},
    FamilyCase{"getimg_500",     Op::GetImg, 500, "quebrou",   "false",     true,  Before},
    FamilyCase{"getimg_302",     Op::GetImg, 302, "movido",    "false",     true,  Before},
    FamilyCase{"getimg_empty",   Op::GetImg, 500, "",          "false",     true,  Before}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

struct AddressCase {
    const char* name;
    const char* basePath; // appended to the server's address to make fUrl
    const char* enpoint;
    const char* target;
};

class RequestAddress : public Testing::WebTest,
                       public ::testing::WithParamInterface<AddressCase> {};

TEST_P(RequestAddress, IsBaseSlashPathWithNothingAddedOrEscaped) {
    const AddressCase& c = GetParam();
    transport(server.baseUrl() + c.basePath, QString::fromUtf8(c.enpoint))->fGet();
    EXPECT_EQ(server.lastRequest().target, c.target);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RequestAddress,
    ::testing::Values(AddressCase{"empty_path", "/api", "", "/api/"},
                      AddressCase{"duplicate_slash_kept", "/api/", "x", "/api//x"},
                      AddressCase{"dot_segments_and_escapes_kept", "/api", "a/../b?q=%20%C3%A7&r=1",
                                  "/api/a/../b?q=%20%C3%A7&r=1"},
                      AddressCase{"no_base_path", "", "geocode/json?address=Rua+A,10&key=k",
                                  "/geocode/json?address=Rua+A,10&key=k"}),
    [](const auto& info) { return std::string(info.param.name); });

using Transport = Testing::WebTest;

TEST_F(Transport, EmptyOrNonWebBaseUrlFailsAndLeavesTheFieldsAlone) {
    auto http = transport();
    http->fUrl.clear();
    http->fEnpoint = QStringLiteral("Trip/Trip/Insert");
    http->Setretorno(true);
    http->fRetornoErro = QStringLiteral("anterior");
    EXPECT_THROW(http->fPost("{}"), Platform::Failure);
    EXPECT_THROW(http->fGet(), Platform::Failure);
    EXPECT_TRUE(http->retorno());
    EXPECT_EQ(http->fRetornoErro, QStringLiteral("anterior"));
    EXPECT_TRUE(server.requests().empty());

    // Only web addresses: a base pointing at a file is not read.
    http->fUrl = QStringLiteral("file:///etc");
    http->fEnpoint = QStringLiteral("passwd");
    EXPECT_THROW(http->fGet(), Platform::Failure);
}

TEST_F(Transport, BodyGoesByteForByteWithoutWaitingForContinue) {
    QByteArray body;
    // NULs, CR/LF, bytes that are not UTF-8; past 1 MiB, where libcurl would start to ask for
    // a 100-continue.
    for (int round = 0; round < 5000; ++round)
        for (int byte = 0; byte < 256; ++byte)
            body.append(char(byte));
    auto http = transport(std::string(), QStringLiteral("carga"));
    http->fPost(body);
    http->fPut(body);
    http->fPost(QByteArray());

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(requests[i].body, body.toStdString());
        EXPECT_EQ(requests[i].header("Content-Length"), std::to_string(body.size()));
        EXPECT_FALSE(requests[i].hasHeader("Expect"));
        EXPECT_FALSE(requests[i].hasHeader("Transfer-Encoding"));
    }
    EXPECT_EQ(requests[2].body, "");
    EXPECT_EQ(requests[2].header("Content-Length"), "0");
}

TEST_F(Transport, GetImgWritesAtTheStreamsPositionAndKeepsWhatItHeld) {
    const std::string image("\x89PNG\r\n\x1a\n\0\0imagem", 17);
    server.on("GET", "/logo.png",
              [&](const LocalHttp::Request&) { return Answer::text(200, image, "image/png"); });
    server.answerWith(Answer::text(404, "sem imagem"));

    auto http = transport(server.baseUrl() + "/logo.png", QStringLiteral("ignorado"));
    http->Arq()->write("ABC");
    ASSERT_TRUE(http->fGetImg());
    ASSERT_TRUE(http->fGetImg());
    EXPECT_EQ(http->Arq()->data().toStdString(), "ABC" + image + image);
    EXPECT_EQ(server.lastRequest().target, "/logo.png") << "fEnpoint plays no part";

    http->fUrl = Testing::qstr(server.baseUrl() + "/nada.png");
    EXPECT_FALSE(http->fGetImg());
    EXPECT_EQ(http->Arq()->data().toStdString(), "ABC" + image + image);

    QBuffer mine;
    mine.open(QIODevice::ReadWrite);
    QBuffer* own = http->Arq();
    http->SetArq(&mine);
    http->fUrl = Testing::qstr(server.baseUrl() + "/logo.png");
    ASSERT_TRUE(http->fGetImg());
    EXPECT_EQ(mine.data().toStdString(), image);
    EXPECT_EQ(own->data().toStdString(), "ABC" + image + image);
}

TEST_F(Transport, CookiesAndTheConnectionCarryOverToTheNextObject) {
    server.on("POST", "/Login", [](const LocalHttp::Request&) {
        Answer answer = Answer::text(200, "{}");
        answer.headers.push_back({"Set-Cookie", "sessao=abc123; Path=/"});
        return answer;
    });
    transport(std::string(), QStringLiteral("Login"))->fPost(QByteArray());
    auto other = transport(std::string(), QStringLiteral("Trip/Trip/Insert"));
    other->fPost("[]");
    other->fGet();

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_FALSE(requests[0].hasHeader("Cookie"));
    EXPECT_EQ(requests[1].header("Cookie"), "sessao=abc123");
    EXPECT_EQ(requests[2].header("Cookie"), "sessao=abc123");
    EXPECT_EQ(server.connections(), 1);
}

TEST_F(Transport, WithoutTheModuleARequestFails) {
    auto http = transport();
    dmHTTP = nullptr;
    try {
        http->fGet();
        FAIL() << "no failure";
    } catch (const Platform::Failure& failure) {
        EXPECT_EQ(failure.text(), QStringLiteral("O módulo HTTP do sistema não foi criado."));
    }
    dmHTTP = module.get();
}

TEST_F(Transport, ObjectReadsItsBaseAndCredentialsFromTheSettings) {
    folder.writeConfig("[API]\nURL=http://127.0.0.1:9/base\nUSUARIO=ana\nSENHA=s3nh@\n");
    Thttp http;
    EXPECT_EQ(http.fUrl, QStringLiteral("http://127.0.0.1:9/base"));
    EXPECT_EQ(http.fUserName, QStringLiteral("ana"));
    EXPECT_EQ(http.fPassword, QStringLiteral("s3nh@"));
    EXPECT_FALSE(http.retorno());
    EXPECT_EQ(http.Arq()->size(), 0);
}

} // namespace
