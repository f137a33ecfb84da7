// The geocoding client against the sandbox geocoder and scripted answers on a local server.
#include "GeoFixture.h"

#include "config/Settings.h"
#include "geolocation/Http.Controller.Geolocalizacao.h"

namespace {

using Testing::GeoKey;

class GeocodingClient : public Testing::GeoTest {
protected:
    // The query string of the one request the sandbox received.
    std::string onlyQuery() {
        const auto requests = server.requests();
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? std::string() : requests.back().query();
    }
    // The next request gets this answer instead of the sandbox's.
    void script(LocalHttp::Answer answer) {
        server.setHandler([answer](const LocalHttp::Request&) { return answer; });
    }
};

struct QueryCase {
    const char* name;
    QString street, number, district, state;
    const char* key; // nullptr: GeoKey
    std::string expected;
};

TEST_F(GeocodingClient, TheAddressGoesEscapedIntoTheQuery) {
    const QueryCase cases[] = {
        {"blanks to plus, number trimmed", "Rua das Flores", "12   ", "Vila Nova", "SP", nullptr,
         "address=Rua+das+Flores,12,Vila+Nova,SP&key="},
        {"empty number", "Rua das Flores", "", "Vila Nova", "SP", nullptr,
         "address=Rua+das+Flores,,Vila+Nova,SP&key="},
        {"inner blank of the number", "Rua B", " 12 A ", "Centro", "MG", nullptr,
         "address=Rua+B,12%20A,Centro,MG&key="},
        {"ampersand, number sign, accents", "Rua São João & Filhos #2", "1", "Água Branca", "SP",
         nullptr,
         "address=Rua+S%C3%A3o+Jo%C3%A3o+%26+Filhos+%232,1,%C3%81gua+Branca,SP&key="},
        {"one-letter state and its blank", "Rua C", "5", "Centro", "S ", nullptr,
         "address=Rua+C,5,Centro,S+&key="},
        {"comma and slash of the street", "Av. 7, Qd/3", "", "Setor-Sul_~", "GO", nullptr,
         "address=Av.+7%2C+Qd%2F3,,Setor-Sul_~,GO&key="},
        {"no key", "Rua D", "9", "Centro", "RJ", "", "address=Rua+D,9,Centro,RJ&key="},
    };
    for (const QueryCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString key = c.key ? QString::fromUtf8(c.key) : GeoKey;
        Settings::write(QStringLiteral("GEOLOCALIZACAO"), QStringLiteral("CHAVE"), key);
        server.clearRequests();
        THttpGeolocalizacao client;
        client.Setlogradouro(c.street);
        client.Setnumero(c.number);
        client.Setbairro(c.district);
        client.Setuf(c.state);
        EXPECT_TRUE(client.FConsumir()) << client.falha().toStdString();
        EXPECT_EQ(onlyQuery(), c.expected + key.toStdString());
        EXPECT_EQ(server.requests().back().path(), "/geocode/json");
        ASSERT_NE(client.FGeo, nullptr);
        // The sandbox read back the whole address: nothing was cut at a "&" or "#".
        const GeoSandbox::Query received = sandbox.queries().back();
        EXPECT_EQ(received.key, key);
        if (key.isEmpty()) {
            // Without a key the answer has no result, and the lookup still counts as made.
            EXPECT_EQ(client.FGeo->status(), "REQUEST_DENIED");
            EXPECT_TRUE(client.FGeo->results().empty());
        } else {
            EXPECT_TRUE(received.address.startsWith(c.street)) << received.address.toStdString();
            EXPECT_EQ(client.FGeo->status(), "OK");
            ASSERT_EQ(client.FGeo->results().size(), 1u);
            const auto expected = GeoSandbox::coordinatesFor(received.address);
            EXPECT_EQ(client.FGeo->results()[0].geometry().location().lat(), expected.first);
            EXPECT_EQ(client.FGeo->results()[0].geometry().location().lng(), expected.second);
        }
    }
}

TEST_F(GeocodingClient, AnAddressWithoutStreetDistrictOrStateIsNotLookedUp) {
    const QString parts[][3] = {
        {"", "Centro", "SP"}, {"Rua A", "", "SP"}, {"Rua A", "Centro", ""}, {"Rua A", "Centro", "\t"}};
    for (const auto& part : parts) {
        THttpGeolocalizacao client;
        client.Setlogradouro(part[0]);
        client.Setbairro(part[1]);
        client.Setuf(part[2]);
        client.Setnumero(QStringLiteral("10"));
        EXPECT_FALSE(client.FConsumir());
        EXPECT_EQ(client.FGeo, nullptr);
        EXPECT_FALSE(client.falha().isEmpty());
    }
    EXPECT_TRUE(server.requests().empty());
}

struct AnswerCase {
    const char* name;
    int status;
    std::string body;
    bool obtained;
    int results; // -1: no answer object
};

TEST_F(GeocodingClient, TheAnswerIsReadAsAnObjectOrNotAtAll) {
    const AnswerCase cases[] = {
        {"empty body", 200, "", true, -1},
        {"blank body", 200, "  \n", true, -1},
        {"null", 200, "null", true, -1},
        {"no results member", 200, R"({"status":"OK"})", true, 0},
        {"two results, other members ignored", 200,
         R"({"results":[{"geometry":{"location":{"lat":-1.5,"lng":-2.5},"viewport":{}},"x":1},
                        {"geometry":{"location":{"lat":3,"lng":4}}}],"status":"OK","y":[]})",
         true, 2},
        {"error status with an object", 500, R"({"results":[],"status":"UNKNOWN_ERROR"})", true,
         0},
        {"array", 200, "[]", false, -1},
        {"number", 200, "42", false, -1},
        {"HTML error page", 502, "<html><body>Bad Gateway</body></html>", false, -1},
        {"broken JSON", 200, R"({"results":[)", false, -1},
        {"results not a list", 200, R"({"results":{}})", false, -1},
        {"lat not a number", 200, R"({"results":[{"geometry":{"location":{"lat":"x"}}}]})", false,
         -1},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        script(LocalHttp::Answer::text(c.status, c.body, "application/json"));
        THttpGeolocalizacao client;
        client.Setlogradouro(QStringLiteral("Rua A"));
        client.Setbairro(QStringLiteral("Centro"));
        client.Setuf(QStringLiteral("SP"));
        // A previous answer, which a failed lookup leaves in place.
        client.FGeo = std::make_unique<TGeolocalizacaoResult>();
        client.FGeo->Fstatus = QStringLiteral("ANTERIOR");
        EXPECT_EQ(client.FConsumir(), c.obtained);
        if (!c.obtained) {
            ASSERT_NE(client.FGeo, nullptr);
            EXPECT_EQ(client.FGeo->status(), "ANTERIOR");
            EXPECT_FALSE(client.falha().isEmpty());
        } else if (c.results < 0) {
            EXPECT_EQ(client.FGeo, nullptr);
        } else {
            ASSERT_NE(client.FGeo, nullptr);
            EXPECT_EQ(int(client.FGeo->results().size()), c.results);
        }
    }
    // The two results, in order.
    script(LocalHttp::Answer::text(200, cases[4].body, "application/json"));
    THttpGeolocalizacao client;
    client.Setlogradouro(QStringLiteral("Rua A"));
    client.Setbairro(QStringLiteral("Centro"));
    client.Setuf(QStringLiteral("SP"));
    ASSERT_TRUE(client.FConsumir());
    EXPECT_EQ(client.FGeo->results()[0].geometry().location().lat(), -1.5);
    EXPECT_EQ(client.FGeo->results()[1].geometry().location().lng(), 4.0);
}

TEST_F(GeocodingClient, GooglesRefusalIsReadWithItsReason) {
    Settings::write(QStringLiteral("GEOLOCALIZACAO"), QStringLiteral("CHAVE"),
                    QStringLiteral("chave-errada"));
    THttpGeolocalizacao client;
    client.Setlogradouro(QStringLiteral("Rua A"));
    client.Setbairro(QStringLiteral("Centro"));
    client.Setuf(QStringLiteral("SP"));
    ASSERT_TRUE(client.FConsumir());
    EXPECT_EQ(client.FGeo->status(), "REQUEST_DENIED");
    EXPECT_EQ(client.FGeo->error_message(), "The provided API key is invalid. ");
    EXPECT_TRUE(client.FGeo->results().empty());
}

TEST_F(GeocodingClient, BaseAddressHeadersAndTransportFailure) {
    // Google's address when none is set; a trailing "/" is not doubled.
    Settings::write(QStringLiteral("GEOLOCALIZACAO"), QStringLiteral("URL"), QString());
    EXPECT_EQ(THttpGeolocalizacao::fUrlServico(), "https://maps.googleapis.com/maps/api");
    Settings::write(QStringLiteral("GEOLOCALIZACAO"), QStringLiteral("URL"),
                    QString::fromStdString(server.baseUrl()) + QStringLiteral("/"));
    Settings::write(QStringLiteral("API"), QStringLiteral("CHAVE"), QStringLiteral("Bearer x"));

    THttpGeolocalizacao client;
    client.Setlogradouro(QStringLiteral("Rua A"));
    client.Setbairro(QStringLiteral("Centro"));
    client.Setuf(QStringLiteral("SP"));
    ASSERT_TRUE(client.FConsumir());
    ASSERT_TRUE(client.FConsumir());
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].target.rfind("/geocode/json?address=", 0), 0u) << requests[1].target;
    EXPECT_EQ(requests[1].headerValues("Authorization"), std::vector<std::string>{"Bearer x"})
        << "the headers are cleared before each lookup";
    EXPECT_EQ(requests[1].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[1].header("Accept-Encoding"), "deflate, gzip, identity");

    server.stop();
    EXPECT_FALSE(client.FConsumir());
    EXPECT_FALSE(client.falha().isEmpty());
    EXPECT_EQ(client.FGeo->status(), "OK") << "the previous answer stays";
}

} // namespace
