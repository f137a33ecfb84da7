// The trip-planning service stand-in: its login, its strict reading of the trip document, and
// its per-stop answers.
#include "TripSandbox.h"
#include "support/TestFolder.h"
#include "trips/TripDocument.h"
#include "trips/ViagemTitulo.Controller.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Three stops: P1 with coordinates, P2 without, P3 with coordinates but an order the sandbox is
// told to reject.
QByteArray threeStops() {
    // GMTOffset is not set here, yet the document still carries it: one of the flaws below
    // consists of removing it.
    TViagemTitulo batch;
    batch.SetOptimizeRoute(true);
    batch.SetGenerateLatlng(true);
    batch.SetFinalizePlanning(true);
    // The stops must exist before Trip(i) can hand out references to them, so the array is sized
    // first.
    batch.pCriaArrayTrips(3);
    const char* orders[] = {"P1", "P2", "P3"};
    for (int i = 0; i < 3; ++i) {
        TViagemHeader& stop = batch.Trip(i);
        stop.SetTripCode(QStringLiteral("7"));
        stop.SetTripVehicleIntegrationCode(QStringLiteral("ABC1D23"));
        stop.SetServiceOrderNumber(QLatin1String(orders[i]));
        stop.SetClientCompanyName(QStringLiteral("Padaria São João"));
        // Only index 1, P2, goes without latitude and longitude, which the sandbox later answers
        // with "Sem coordenadas".
        if (i != 1) {
            stop.SetServiceAddressLatitude(-23.55);
            stop.SetServiceAddressLongitude(-46.63);
        }
    }
    return TripDocument::toBytes(batch);
}

using Mutation = std::function<void(QJsonObject& root)>;

// Qt's JSON values are copies: toArray and toObject return new objects, not views into root. The
// caller therefore supplies the storage, gets a reference to its own stop, and has to write both
// levels back.
QJsonObject& firstStop(QJsonObject& root, QJsonArray& stops, QJsonObject& stop) {
    stops = root[u"Trips"].toArray();
    stop = stops[0].toObject();
    return stop;
}

// Changes the first stop and puts it back.
Mutation onStop(std::function<void(QJsonObject&)> change) {
    // The change is captured by value because the returned mutation outlives this call, kept in
    // the parameter list until its test runs.
    return [change](QJsonObject& root) {
        QJsonArray stops;
        QJsonObject stop;
        change(firstStop(root, stops, stop));
        // Written back from the inside out, stop into array and then array into root. Without
        // either step the root would keep its unchanged stop.
        stops[0] = stop;
        root[u"Trips"] = stops;
    };
}

// One way to spoil a document. The name becomes part of the test's name, so it must be unique and
// hold only letters, digits and underscores.
struct Flaw {
    const char* name;
    Mutation mutation;
};

// Lets GoogleTest print the flaw's name instead of the raw bytes of the struct. It is found by
// argument-dependent lookup, so it has to stay in the namespace of Flaw.
void PrintTo(const Flaw& flaw, std::ostream* out) {
    *out << flaw.name;
}

class SandboxDocumentTest : public ::testing::TestWithParam<Flaw> {};

TEST_P(SandboxDocumentTest, RefusesADocumentWithAFlaw) {
    QJsonObject root = QJsonDocument::fromJson(threeStops()).object();
    GetParam().mutation(root);
    // validate reports through its result: an empty text means the document is accepted, and other
    // text is the fault.
    const QString fault = TripSandbox::validate(QJsonDocument(root).toJson());
    EXPECT_FALSE(fault.isEmpty());
}

// The flaws cover a missing member, a wrong JSON type, an unknown key and a bad root. In
// MisspeltKey the document's real key is ClientAddresName, with one s at the end of Addres; the
// usual spelling is the one refused. TextAsNull keeps its key with a null value, which differs
// from removing it.
INSTANTIATE_TEST_SUITE_P(
    Flaws, SandboxDocumentTest,
    ::testing::Values(
        Flaw{"StopMemberMissing", onStop([](QJsonObject& s) { s.remove(u"tripEmployees"); })},
        Flaw{"IntegerAsText", onStop([](QJsonObject& s) { s[u"ClientType"] = "2"; })},
        Flaw{"NumberAsText", onStop([](QJsonObject& s) { s[u"OrderPrice"] = "150"; })},
        Flaw{"IntegerWithFraction", onStop([](QJsonObject& s) { s[u"WaypointOrder"] = 1.5; })},
        Flaw{"TextAsNumber", onStop([](QJsonObject& s) { s[u"TripCode"] = 7; })},
        Flaw{"TextAsNull", onStop([](QJsonObject& s) { s[u"ServiceOrderNote"] = QJsonValue(); })},
        Flaw{"EmployeeNotText",
             onStop([](QJsonObject& s) { s[u"tripEmployees"] = QJsonArray{1}; })},
        Flaw{"UnknownStopMember", onStop([](QJsonObject& s) { s[u"Extra"] = ""; })},
        Flaw{"MisspeltKey",
             onStop([](QJsonObject& s) { s[u"ClientAddressName"] = s.take(u"ClientAddresName"); })},
        Flaw{"RootFlagMissing", [](QJsonObject& r) { r.remove(u"GMTOffset"); }},
        Flaw{"RootFlagNotBoolean", [](QJsonObject& r) { r[u"OptimizeRoute"] = 1; }},
        Flaw{"TripsNotArray", [](QJsonObject& r) { r[u"Trips"] = QJsonObject(); }},
        Flaw{"StopNotObject", [](QJsonObject& r) { r[u"Trips"] = QJsonArray{3}; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SandboxDocument, TakesOurDocumentAndRefusesWhatIsNoDocument) {
    EXPECT_EQ(TripSandbox::validate(threeStops()), QString());
    // A batch without stops still makes a valid document.
    TViagemTitulo empty;
    EXPECT_EQ(TripSandbox::validate(TripDocument::toBytes(empty)), QString());

    // No bytes, an array as root, JSON cut short, and a raw UTF-8 letter where the document writes
    // an escape. The last is valid JSON, but the sandbox takes the escaped form only.
    for (const QByteArray& bytes : {QByteArray(), QByteArray("[]"), QByteArray("{\"Trips\":"),
                                    QByteArray(threeStops()).replace("S\\u00e3o", "S\xc3\xa3o")})
        EXPECT_FALSE(TripSandbox::validate(bytes).isEmpty()) << bytes.left(40).constData();
}

// Calls the sandbox's handle directly, with no HTTP server between, so each reply can be checked
// against exactly the method, path and headers given.
class SandboxServiceTest : public ::testing::Test {
protected:
    TripSandbox::Reply call(const char* method, const char* path, QMap<QString, QString> query,
                            const QByteArray& authorization = {}, const QByteArray& body = {},
                            const QByteArray& contentType = "application/json") {
        return m_sandbox.handle(
            {method, QLatin1String(path), query, authorization, contentType, body});
    }

    // Defaults to what a good insert carries, the bare token and a JSON content type, so a test
    // names only the part it spoils.
    TripSandbox::Reply insert(const QByteArray& body, const QByteArray& authorization = "tok",
                              const QByteArray& contentType = "application/json") {
        return call("POST", "/Trip/Trip/Insert", {}, authorization, body, contentType);
    }

    // Must be declared before m_sandbox, whose initialiser asks it for the path of docs; members
    // are built in declaration order.
    Testing::TestFolder m_folder;
    TripSandbox m_sandbox{{QStringLiteral("u"),
                           QStringLiteral("s&=+ %"),
                           m_folder.file(QStringLiteral("docs")),
                           QStringLiteral("tok"),
                           {{QStringLiteral("P3"), QStringLiteral("Cliente bloqueado")}}}};
};

TEST_F(SandboxServiceTest, LogsInOnlyItsOwnUser) {
    const auto ok = call("POST", "/Login", {{"Username", "u"}, {"Password", "s&=+ %"}});
    EXPECT_EQ(ok.status, 200);
    const QJsonObject token = QJsonDocument::fromJson(ok.body).object();
    EXPECT_EQ(token[u"AccessToken"].toString(), QStringLiteral("tok"));
    EXPECT_EQ(token[u"ExpiresIn"].toInt(), 3600);

    // One change per call from the good login: a shortened password and a user in the wrong case
    // give 401, a missing password 400, the wrong method 405, and an unknown path 404.
    EXPECT_EQ(call("POST", "/Login", {{"Username", "u"}, {"Password", "s&=+"}}).status, 401);
    EXPECT_EQ(call("POST", "/Login", {{"Username", "U"}, {"Password", "s&=+ %"}}).status, 401);
    EXPECT_EQ(call("POST", "/Login", {{"Username", "u"}}).status, 400);
    EXPECT_EQ(call("GET", "/Login", {{"Username", "u"}, {"Password", "s&=+ %"}}).status, 405);
    EXPECT_EQ(call("POST", "/Trip/Insert", {}).status, 404);
}

TEST_F(SandboxServiceTest, AnswersEachStopAndKeepsTheDocument) {
    const QByteArray document = threeStops();
    const auto reply = insert(document);
    ASSERT_EQ(reply.status, 200) << reply.body.constData();

    QStringList results;
    const QJsonArray entries = QJsonDocument::fromJson(reply.body).array();
    // The whole request gets 200 although two of its three stops are turned down; the outcome of
    // each order is in its own entry, in the order of the document. Trip code and plate are
    // repeated in each entry.
    for (const QJsonValue& entry : entries) {
        results << entry[u"ServiceOrderNumber"].toString() + u'=' +
                       entry[u"ResultDescription"].toString();
        EXPECT_EQ(entry[u"TripCode"].toString(), QStringLiteral("7"));
        EXPECT_EQ(entry[u"TripVehicleIntegrationCode"].toString(), QStringLiteral("ABC1D23"));
    }
    EXPECT_EQ(results,
              QStringList({"P1=Processado", "P2=Sem coordenadas", "P3=Cliente bloqueado"}));

    ASSERT_EQ(m_sandbox.documents().size(), 1);
    QFile kept(m_sandbox.documents().first());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // Compared as bytes, not as parsed JSON, so even a change of spacing or escaping would show.
    EXPECT_EQ(kept.readAll(), document);
}

TEST_F(SandboxServiceTest, RefusesInsertsWithoutTheTokenOrAProperDocument) {
    const QByteArray document = threeStops();
    EXPECT_EQ(insert(document, "").status, 401);
    // The header must hold the token alone; a Bearer prefix makes it a different text and gives
    // 401.
    EXPECT_EQ(insert(document, "Bearer tok").status, 401);
    EXPECT_TRUE(m_sandbox.documents().isEmpty()) << "nothing is kept without the token";

    EXPECT_EQ(insert(document, "tok", "text/plain").status, 415);
    const auto refused = insert("{}");
    EXPECT_EQ(refused.status, 400);
    EXPECT_TRUE(QJsonDocument::fromJson(refused.body)
                    .object()[u"Message"]
                    .toString()
                    .contains(QStringLiteral("OptimizeRoute")));
    // The two 401 calls kept nothing, while the 415 and the 400 each kept their document, hence
    // two. The second is the "{}" one, and its file name marks it as refused.
    const QStringList kept = m_sandbox.documents();
    ASSERT_EQ(kept.size(), 2);
    EXPECT_TRUE(kept[1].endsWith(QStringLiteral("-recusada.json")));
}

} // namespace
