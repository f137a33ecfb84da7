#include "WebTest.h"

#include "platform/Failure.h"

#include <QElapsedTimer>

using LocalHttp::Answer;
using Testing::str;

namespace {

class Faults : public Testing::WebTest {
protected:
    Faults() : WebTest("[API]\nTEMPO_CONEXAO=1\nTEMPO_LIMITE=1\n") {}

    // The text of the failure that call throws; fails the test when it throws none.
    template <typename Call> QString failureOf(Call call) {
        try {
            call();
        } catch (const Platform::Failure& failure) {
            return failure.text();
        }
        ADD_FAILURE() << "no failure";
        return QString();
    }
};

TEST_F(Faults, RefusedConnectionReachesTheCallerAndLeavesTheFieldsAlone) {
    int closedPort = 0;
    {
        LocalHttp::Server gone;
        closedPort = gone.port();
    }
    auto http = transport("http://127.0.0.1:" + std::to_string(closedPort),
                          QStringLiteral("Login?Username=joao&Password=segredo"));
    http->Setretorno(true);
    http->fRetornoErro = QStringLiteral("anterior");
    const QString text = failureOf([&] { http->fPost("{}"); });
    EXPECT_TRUE(text.startsWith(QStringLiteral("Falha na requisição POST a \"http://127.0.0.1:")))
        << str(text);
    EXPECT_TRUE(text.contains(QStringLiteral("conexão recusada"))) << str(text);
    EXPECT_FALSE(text.contains(QStringLiteral("segredo"))) << "the query never shows";
    EXPECT_TRUE(http->retorno());
    EXPECT_EQ(http->fRetornoErro, QStringLiteral("anterior"));
}

TEST_F(Faults, SilentServerFailsWithinTheTimeLimitAndSlowOneWithinItAnswers) {
    Answer slow = Answer::text(200, "devagar");
    slow.delay = std::chrono::milliseconds(300);
    server.on("GET", "/devagar", [slow](const LocalHttp::Request&) { return slow; });
    Answer never;
    never.silent = true;
    server.answerWith(never);

    EXPECT_EQ(transport(std::string(), QStringLiteral("devagar"))->fGet(),
              QStringLiteral("devagar"));

    QElapsedTimer clock;
    clock.start();
    const QString text =
        failureOf([&] { transport(std::string(), QStringLiteral("mudo"))->fGet(); });
    EXPECT_GE(clock.elapsed(), 900);
    EXPECT_LT(clock.elapsed(), 4000);
    EXPECT_TRUE(text.contains(QStringLiteral("tempo esgotado"))) << str(text);
}

TEST_F(Faults, ConnectionDroppedInTheMiddleOfTheBodyFailsAndTheClientRecovers) {
    Answer dropped = Answer::text(200, std::string(5000, 'x'));
    dropped.dropAfter = 100;
    server.on("GET", "/cortado", [dropped](const LocalHttp::Request&) { return dropped; });
    server.answerWith(Answer::text(200, "inteiro"));

    auto http = transport(std::string(), QStringLiteral("cortado"));
    const QString text = failureOf([&] { http->fGet(); });
    EXPECT_TRUE(text.contains(QStringLiteral("a conexão foi interrompida"))) << str(text);
    http->fEnpoint = QStringLiteral("depois");
    EXPECT_EQ(http->fGet(), QStringLiteral("inteiro"));
}

// A server that answers without end must not fill the memory: over API/LIMITE_RESPOSTA the
// request fails, whether the size is announced or only found while decoding.
TEST(AnswerLimit, AnAnswerOverTheLimitIsRefusedWithAClearMessage) {
    struct Case {
        const char* name;
        std::size_t size;
        Answer::Encoding encoding;
        bool refused;
    };
    Testing::TestFolder folder;
    folder.writeConfig("[API]\nLIMITE_RESPOSTA=1\n");
    LocalHttp::Server server;
    TdmHTTP module;
    dmHTTP = &module;
    EXPECT_EQ(module.IdHTTP().answerLimit(), 1024 * 1024);
    for (const Case& c : {Case{"announced", 3u << 20, Answer::Encoding::Identity, true},
                          Case{"decoded", 3u << 20, Answer::Encoding::Gzip, true},
                          Case{"under", 1000000, Answer::Encoding::Gzip, false}}) {
        Answer big = Answer::text(200, std::string(c.size, 'x'));
        big.encoding = c.encoding;
        server.answerWith(big);
        Thttp http;
        http.pMontarHeader(); // the decompressor
        http.fUrl = Testing::qstr(server.baseUrl());
        http.fEnpoint = QStringLiteral("grande?chave=segredo");
        try {
            const QString text = http.fGet();
            EXPECT_FALSE(c.refused) << c.name;
            EXPECT_EQ(text.size(), qsizetype(c.size)) << c.name;
        } catch (const Platform::Failure& failure) {
            EXPECT_TRUE(c.refused) << c.name << ": " << str(failure.text());
            EXPECT_TRUE(failure.text().contains(QStringLiteral("passou do limite de 1 MiB")))
                << str(failure.text());
            EXPECT_TRUE(failure.text().contains(QStringLiteral("API/LIMITE_RESPOSTA")));
            EXPECT_FALSE(failure.text().contains(QStringLiteral("segredo")));
        }
    }
    dmHTTP = nullptr;
}

// Every message that names an address shows it without user information, query or fragment.
TEST(ShownAddress, LeavesCredentialsAndQueryOut) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://user:secret@host/path?x=1", "http://host/path"},
        {"https://user@host:8443/a/b", "https://host:8443/a/b"},
        {"http://u:p@ss@host", "http://host"},
        {"http://host/Login?Username=a&Password=s", "http://host/Login"},
        {"http://host/a#frag", "http://host/a"},
        {"user:secret@host/x", "host/x"},
        {"http://host/a@b", "http://host/a@b"},
        {"http://host", "http://host"}};
    for (const auto& [url, shown] : cases)
        EXPECT_EQ(Web::shownAddress(QString::fromUtf8(url)), QString::fromUtf8(shown)) << url;
}

TEST_F(Faults, AFailedRequestNeverShowsTheAddressCredentials) {
    int closedPort = 0;
    {
        LocalHttp::Server gone;
        closedPort = gone.port();
    }
    auto http = transport("http://joao:s3gr3d0@127.0.0.1:" + std::to_string(closedPort),
                          QStringLiteral("x?Password=outro"));
    const QString text = failureOf([&] { http->fGet(); });
    EXPECT_TRUE(text.contains(QStringLiteral("\"http://127.0.0.1:"))) << str(text);
    for (const char* secret : {"joao", "s3gr3d0", "outro"})
        EXPECT_FALSE(text.contains(QLatin1String(secret))) << str(text);
}

struct TimeoutCase {
    const char* name;
    const char* value;
    long long connectMs;
    long long transferMs;
};

class TimeoutSetting : public ::testing::TestWithParam<TimeoutCase> {};

TEST_P(TimeoutSetting, IsReadInSecondsAndNeverLeftUnlimited) {
    Testing::TestFolder folder;
    const std::string value = GetParam().value;
    folder.writeConfig(QByteArray::fromStdString("[API]\nTEMPO_CONEXAO=" + value +
                                                 "\nTEMPO_LIMITE=" + value + "\n"));
    TdmHTTP module;
    EXPECT_EQ(module.IdHTTP().connectTimeout().count(), GetParam().connectMs);
    EXPECT_EQ(module.IdHTTP().transferTimeout().count(), GetParam().transferMs);
}

INSTANTIATE_TEST_SUITE_P(Cases, TimeoutSetting,
                         ::testing::Values(TimeoutCase{"whole", "5", 5000, 5000},
                                           TimeoutCase{"fraction", "2.5", 2500, 2500},
                                           TimeoutCase{"empty", "", 10000, 60000},
                                           TimeoutCase{"zero", "0", 10000, 60000},
                                           TimeoutCase{"negative", "-3", 10000, 60000},
                                           TimeoutCase{"text", "dez", 10000, 60000}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
