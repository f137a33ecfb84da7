// Whole sends of the trip-service client against the sandbox service, on a real Firebird file.
#include "ClientFixture.h"

#include "trips/http.controller.Motorista.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using Testing::ClientTest;
using Testing::SandboxService;

const QString Plate = QStringLiteral("ABC1D23");

// For "P002" and "Sem coordenadas" this gives "NrºPedido P002 Sem coordenadas". The result is read
// as UTF-8 since the service's texts may carry accents.
QString line(const char* order, const char* result) {
    return QStringLiteral("Nr\u00BAPedido ") + QLatin1String(order) + u' ' +
           QString::fromUtf8(result);
}

// Keeps the order of the stops, on which the expected memo lines depend. A document that cannot be
// parsed gives an empty list, which the caller's count then catches.
QStringList ordersOf(const QByteArray& document) {
    QStringList orders;
    const QJsonArray stops = QJsonDocument::fromJson(document).object()[u"Trips"].toArray();
    for (const QJsonValue& stop : stops)
        orders << stop[u"ServiceOrderNumber"].toString();
    return orders;
}

TEST_F(ClientTest, AWholeSendPostsTheDocumentAttachesTheAcceptedOrdersAndMarksTheTrip) {
    // Built before the send, because sending attaches orders to the trip and would change what a
    // later document contains. The fixed clock makes both documents equal to the byte.
    const QByteArray expected = documentFor(10, Plate);
    selectTrip(10, Plate);

    const Testing::SendOutcome outcome = send(10, Plate);
    ASSERT_TRUE(outcome.ok) << outcome.falha.toStdString();
    EXPECT_TRUE(outcome.falha.isEmpty());

    const auto requests = m_service->server.requests();
    // One login and one insert. The check is fatal because both are taken by index below.
    ASSERT_EQ(requests.size(), 2u);
    // The password is "a&b=c+d %é". Sent raw, its "&" would end the value after "a"; escaped, the
    // "&" becomes %26 and the "é" becomes its two UTF-8 bytes, %C3%A9.
    const LocalHttp::Request& login = requests[0];
    EXPECT_EQ(login.method, "POST");
    // Every reserved character of the password travels escaped, and the service reads it back.
    EXPECT_EQ(login.target, "/Login?Username=motorista&Password=a%26b%3Dc%2Bd%20%25%C3%A9");
    // There is no token yet at this point; this request is the one that obtains it.
    EXPECT_FALSE(login.hasHeader("Authorization"));
    EXPECT_EQ(login.header("Content-Type"), "application/json");
    EXPECT_TRUE(login.body.empty());

    const LocalHttp::Request& insert = requests[1];
    EXPECT_EQ(insert.method, "POST");
    EXPECT_EQ(insert.target, "/Trip/Trip/Insert");
    // Comparing the list of values shows that the header was sent once and holds the bare token,
    // with no scheme word before it.
    EXPECT_EQ(insert.headerValues("Authorization"),
              std::vector<std::string>{SandboxService::Token.toStdString()});
    EXPECT_EQ(insert.header("Content-Type"), "application/json");
    const QByteArray body = QByteArray::fromStdString(insert.body);
    EXPECT_EQ(body, expected);

    // The file that the sandbox kept is compared too, so the document is known to have survived
    // the whole way and not merely to have left the client.
    const QStringList kept = m_service->sandbox.documents();
    ASSERT_EQ(kept.size(), 1);
    QFile file(kept.first());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), body);

    // One line per stop, in the order of the document; only the accepted orders join the trip.
    const QStringList orders = ordersOf(body);
    // Three stops, including P002: the client posts the order without coordinates and leaves it to
    // the service to refuse it.
    ASSERT_EQ(orders.size(), 3);
    QStringList lines;
    for (const QString& order : orders)
        lines << line(order.toLatin1().constData(),
                      order == QLatin1String("P002") ? "Sem coordenadas" : "Processado");
    EXPECT_EQ(outcome.lines, lines);

    const Database::Value trip = tripId(10);
    EXPECT_EQ(tripOfOrder("P001"), trip);
    EXPECT_EQ(tripOfOrder("P003"), trip);
    // P002 was in the document but refused, and P004 was not in it; neither may get a trip.
    EXPECT_TRUE(tripOfOrder("P002").isNull());
    EXPECT_TRUE(tripOfOrder("P004").isNull());
    EXPECT_EQ(enviado(10), "S");
    EXPECT_EQ(enviado(20), "N");
}

// Plate and route are checked before anything goes out.
struct InvalidInput {
    const char* name;
    const char* placa;
    int rota;
    // Expected both as the failure and as the only line of the memo.
    QString failure;
};

void PrintTo(const InvalidInput& input, std::ostream* out) {
    *out << input.name;
}

class ClientValidationTest : public ClientTest,
                             public ::testing::WithParamInterface<InvalidInput> {};

TEST_P(ClientValidationTest, EndsTheSendBeforeAnyRequest) {
    const InvalidInput& input = GetParam();
    // No row is selected first, because the send must end before the trip list matters.
    const Testing::SendOutcome outcome = send(input.rota, QString::fromUtf8(input.placa));
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.lines, QStringList{input.failure});
    EXPECT_EQ(outcome.falha, input.failure);
    // Not even a login may go out for input that cannot lead to a trip.
    EXPECT_TRUE(m_service->server.requests().empty());
    EXPECT_EQ(enviado(10), "N");
}

// A negative route is refused like zero. With both values missing, the plate is reported and the
// route is not mentioned, which fixes the order of the two checks.
INSTANTIATE_TEST_SUITE_P(
    Inputs, ClientValidationTest,
    ::testing::Values(InvalidInput{"EmptyPlate", "", 10, THttpMotorista::PlacaVazia},
                      InvalidInput{"ZeroRoute", "ABC1D23", 0, THttpMotorista::RotaVazia},
                      InvalidInput{"NegativeRoute", "ABC1D23", -1, THttpMotorista::RotaVazia},
                      InvalidInput{"BothMissingPlateFirst", "", 0, THttpMotorista::PlacaVazia}),
    [](const auto& info) { return std::string(info.param.name); });

// The insert answered as scripted here, after a login that the sandbox accepts.
struct InsertAnswer {
    const char* name;
    int status;
    const char* body;
    // Tells whether the answer could be read as a list of results, not whether any order was
    // accepted.
    bool ok;
    QStringList lines;
    QStringList attached; // orders that end up in the trip
    // The mark of the trip afterwards. It is "S" for each readable answer here, even one that
    // attaches nothing.
    const char* enviado;
};

void PrintTo(const InsertAnswer& answer, std::ostream* out) {
    *out << answer.name;
}

class ClientInsertAnswerTest : public ClientTest,
                               public ::testing::WithParamInterface<InsertAnswer> {};

TEST_P(ClientInsertAnswerTest, RecordsAndMarksAsTheAnswerSays) {
    const InsertAnswer& answer = GetParam();
    // The parameter outlives the test body, so the handler can hold it by reference. An answer
    // that starts with "<" is sent as HTML, so the error pages arrive with the type a web server
    // would give them.
    m_service->server.on("POST", "/Trip/Trip/Insert", [&answer](const LocalHttp::Request&) {
        return LocalHttp::Answer::text(answer.status, answer.body,
                                       answer.body[0] == '<' ? "text/html; charset=utf-8"
                                                             : "application/json");
    });
    selectTrip(10, Plate);

    const Testing::SendOutcome outcome = send(10, Plate);
    EXPECT_EQ(outcome.ok, answer.ok) << outcome.falha.toStdString();
    // The whole memo is compared, so an error page shown to the user would be noticed as an extra
    // or different line.
    EXPECT_EQ(outcome.lines, answer.lines);
    if (answer.status != 200) {
        // The service's error page stays with the client and is not shown.
        EXPECT_EQ(outcome.retornoErro, QString::fromUtf8(answer.body));
    }
    for (const char* order : {"P001", "P002", "P003"}) {
        // Compares in both directions: an order listed in attached must have a trip, and one not
        // listed must have none.
        EXPECT_EQ(answer.attached.contains(QLatin1String(order)), !tripOfOrder(order).isNull())
            << order;
        if (!tripOfOrder(order).isNull()) {
            EXPECT_EQ(tripOfOrder(order), tripId(10));
        }
    }
    EXPECT_EQ(enviado(10), answer.enviado);
}

const char* const HtmlPage = "<html><body><h1>Erro interno</h1></body></html>";

// The letter case is ignored in the keys but counts in the value: "processado" is shown and not
// attached. A 7 among the entries voids the whole answer, so the valid P001 before it is not
// recorded either. A repeated P003 gives two lines and one attachment, and an empty list still
// marks the trip.
INSTANTIATE_TEST_SUITE_P(
    Answers, ClientInsertAnswerTest,
    ::testing::Values(
        InsertAnswer{"EmptyArrayStillMarksTheTrip", 200, "[]", true, {}, {}, "S"},
        InsertAnswer{"KeysInAnyLetterCaseUnknownKeysIgnored",
                     200,
                     R"([{"resultdescription":"Processado","SERVICEORDERNUMBER":"P001",)"
                     R"("Outra":[1,{"a":2}],"TripCode":7}])",
                     true,
                     {line("P001", "Processado")},
                     {"P001"},
                     "S"},
        InsertAnswer{"LowerCaseProcessadoIsNotAccepted",
                     200,
                     R"([{"ResultDescription":"processado","ServiceOrderNumber":"P001"}])",
                     true,
                     {line("P001", "processado")},
                     {},
                     "S"},
        InsertAnswer{"TwoEntriesForOneOrder",
                     200,
                     R"([{"ResultDescription":"Processado","ServiceOrderNumber":"P003"},)"
                     R"({"ResultDescription":"Processado","ServiceOrderNumber":"P003"}])",
                     true,
                     {line("P003", "Processado"), line("P003", "Processado")},
                     {"P003"},
                     "S"},
        InsertAnswer{"SingleObjectRecordsNothing",
                     200,
                     R"({"ResultDescription":"Processado","ServiceOrderNumber":"P001"})",
                     false,
                     {THttpMotorista::RetornoInvalido},
                     {},
                     "N"},
        InsertAnswer{"AnElementThatIsNoObjectRecordsNothing",
                     200,
                     R"([{"ResultDescription":"Processado","ServiceOrderNumber":"P001"},7])",
                     false,
                     {THttpMotorista::RetornoInvalido},
                     {},
                     "N"},
        InsertAnswer{"HtmlErrorPage", 500, HtmlPage, false, {THttpMotorista::EnvioFalhou}, {}, "N"},
        InsertAnswer{"HtmlPageWithSuccessStatus",
                     200,
                     HtmlPage,
                     false,
                     {THttpMotorista::RetornoInvalido},
                     {},
                     "N"},
        InsertAnswer{"CutJson",
                     200,
                     R"([{"ResultDescription":)",
                     false,
                     {THttpMotorista::RetornoInvalido},
                     {},
                     "N"}),
    [](const auto& info) { return std::string(info.param.name); });

// The login answered as scripted here; the insert goes to the sandbox.
struct LoginAnswer {
    const char* name;
    int status;
    const char* body;
    bool inserted;         // whether an insert request was posted
    bool insertAuthorized; // whether it carried an Authorization header
    // With a reason in brackets where the login itself failed, so that the causes can be told
    // apart.
    QString failure;       // the memo's last line; empty when the send completes
};

void PrintTo(const LoginAnswer& answer, std::ostream* out) {
    *out << answer.name;
}

class ClientLoginTest : public ClientTest, public ::testing::WithParamInterface<LoginAnswer> {};

TEST_P(ClientLoginTest, OnlyATokenObjectLetsTheInsertGoWithIt) {
    const LoginAnswer& answer = GetParam();
    // Takes over the login alone. The sandbox still judges the insert, so a token that it does not
    // know would be refused there.
    m_service->server.on("POST", "/Login", [&answer](const LocalHttp::Request&) {
        return LocalHttp::Answer::text(answer.status, answer.body, "application/json");
    });
    selectTrip(10, Plate);

    const Testing::SendOutcome outcome = send(10, Plate);
    EXPECT_EQ(outcome.ok, answer.failure.isEmpty());
    EXPECT_EQ(outcome.falha, answer.failure);
    if (!answer.failure.isEmpty()) {
        // value() gives an empty string for an empty memo, so a missing line shows up as a failed
        // comparison and not as a crash.
        EXPECT_EQ(outcome.lines.value(outcome.lines.size() - 1), answer.failure);
    }

    const auto requests = m_service->server.requests();
    // A failed login must stop the send after one request. Fatal, because the second request is
    // read next.
    ASSERT_EQ(requests.size(), answer.inserted ? 2u : 1u);
    if (answer.inserted) {
        EXPECT_EQ(requests[1].hasHeader("Authorization"), answer.insertAuthorized);
    }
    if (answer.status != 200) {
        // The body of the refusal is kept in the client for diagnosis, while the memo names just
        // the status.
        EXPECT_EQ(outcome.retornoErro, QString::fromUtf8(answer.body));
    }
    // The checks below are for sends that failed, which must leave both trip and order untouched.
    if (outcome.ok)
        return;
    EXPECT_EQ(enviado(10), "N");
    EXPECT_TRUE(tripOfOrder("P001").isNull());
}

// An empty or HTML body is no JSON, while null, a list or a plain text is JSON of the wrong kind,
// and the two get different reasons. An object without a token counts as a login: the insert goes
// out without the header, the sandbox refuses it, and the failure is that of the insert. ExpiresIn
// may be text or a number.
INSTANTIATE_TEST_SUITE_P(
    Answers, ClientLoginTest,
    ::testing::Values(
        LoginAnswer{"Unauthorized", 401, R"({"Message":"Usuário ou senha inválidos."})", false,
                    false, THttpMotorista::LoginFalhou + " (HTTP 401)"},
        LoginAnswer{"EmptyAnswer", 200, "", false, false,
                    THttpMotorista::LoginFalhou + " (resposta não é JSON)"},
        LoginAnswer{"HtmlAnswer", 200, "<html>erro</html>", false, false,
                    THttpMotorista::LoginFalhou + " (resposta não é JSON)"},
        LoginAnswer{"NullAnswer", 200, "null", false, false,
                    THttpMotorista::LoginFalhou + " (resposta não é um objeto JSON)"},
        LoginAnswer{"ArrayAnswer", 200, R"([{"AccessToken":"tok-123"}])", false, false,
                    THttpMotorista::LoginFalhou + " (resposta não é um objeto JSON)"},
        LoginAnswer{"TextAnswer", 200, R"("tok-123")", false, false,
                    THttpMotorista::LoginFalhou + " (resposta não é um objeto JSON)"},
        LoginAnswer{"KeysInAnyLetterCase", 200, R"({"accesstoken":"tok-123","EXPIRESIN":"60"})",
                    true, true, QString()},
        LoginAnswer{"NoAccessTokenSendsNoAuthorization", 200, R"({"ExpiresIn":3600})", true, false,
                    THttpMotorista::EnvioFalhou}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
