// Reading the trip service's answers into TToken and TError.
#include "trips/Error.Controller.h"
#include "trips/Token.Controller.h"

#include "platform/Failure.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// Text that does not parse gives an empty object, so a slip in a test's JSON shows up as missing
// values, not as a parse error.
QJsonObject object(const char* json) {
    return QJsonDocument::fromJson(json).object();
}

TEST(TripAnswer, TokenKeysMatchInAnyLetterCaseAndUnknownOnesAreIgnored) {
    // The expiry comes as text and still reads as 120; the object under Scope does no harm.
    const TToken token = TToken::fromJson(
        QStringLiteral(R"({"ACCESSTOKEN":"abc","expiresIn":"120","Scope":{"x":1}})"));
    EXPECT_EQ(token.AccessToken(), QStringLiteral("abc"));
    EXPECT_EQ(token.ExpiresIn(), 120);

    const TToken empty = TToken::fromJson(QStringLiteral("{}"));
    EXPECT_TRUE(empty.AccessToken().isEmpty());
    EXPECT_EQ(empty.ExpiresIn(), 0);

    // The exact spelling wins over another one.
    EXPECT_EQ(
        TToken::fromJson(QStringLiteral(R"({"accesstoken":"b","AccessToken":"a"})")).AccessToken(),
        QStringLiteral("a"));
}

TEST(TripAnswer, AnythingButATokenObjectIsRefused) {
    // The answers fail in different ways: broken JSON, valid JSON that is no object, and members
    // of the wrong type or range. The last number is 2^32, which would pass as 0 if it were cut to
    // 32 bits.
    for (const char* answer :
         {"", "null", "[]", "\"abc\"", "12", "<html></html>", "{\"a\":", R"({"AccessToken":["x"]})",
          R"({"ExpiresIn":1.5})", R"({"ExpiresIn":"muito"})", R"({"ExpiresIn":4294967296})"})
        EXPECT_THROW(TToken::fromJson(QString::fromUtf8(answer)), Platform::Failure) << answer;
}

TEST(TripAnswer, ResultEntriesReadTheirTextsAndMakeTheirLine) {
    const TError entry = TError::fromJson(object(
        R"({"tripvehicleintegrationcode":"ABC1D23","RESULTDESCRIPTION":"Sem coordenadas",)"
        R"("ServiceOrderNumber":12345,"TripAppIntegrationCode":null,"tripCode":"7","x":[]})"));
    EXPECT_EQ(entry.TripVehicleIntegrationCode(), QStringLiteral("ABC1D23"));
    // A number is read as its text, while the null below it gives an empty one.
    EXPECT_EQ(entry.ServiceOrderNumber(), QStringLiteral("12345"));
    EXPECT_TRUE(entry.TripAppIntegrationCode().isEmpty());
    EXPECT_EQ(entry.TripCode(), QStringLiteral("7"));
    EXPECT_FALSE(entry.fProcessado());
    EXPECT_EQ(entry.fLinhaResultado(), QStringLiteral("Nr\u00BAPedido 12345 Sem coordenadas"));

    EXPECT_TRUE(TError::fromJson(object(R"({"ResultDescription":"Processado"})")).fProcessado());
    // Keys match in any letter case, but this value must match exactly, blanks included.
    for (const char* description : {"processado", "Processado ", " Processado", "PROCESSADO"})
        EXPECT_FALSE(
            TError::fromJson(QJsonObject{{QStringLiteral("ResultDescription"), description}})
                .fProcessado())
            << description;
    EXPECT_THROW(TError::fromJson(object(R"({"ServiceOrderNumber":{"n":1}})")), Platform::Failure);
}

// Only what the program reads must be valid: a number out of the double range or nesting of
// any depth in a member it does not read leaves the answer readable.
TEST(TripAnswer, MembersNobodyReadsAreNotLookedInto) {
    // 5000 nested arrays are more than the 1024 levels QJsonDocument accepts, and 1e400 is past
    // the largest double, about 1.8e308. Handing the whole answer to Qt's parser would therefore
    // refuse it.
    const QByteArray deep = QByteArray(5000, '[') + QByteArray(5000, ']');
    const QByteArray insert = R"([{"ResultDescription":"Processado","Extra":1e400,)"
                              R"("ServiceOrderNumber":"P1","Fundo":)" + deep + "}]";
    const auto entries = TError::fLista(insert);
    ASSERT_TRUE(entries.has_value());
    ASSERT_EQ(entries->size(), 1u);
    EXPECT_TRUE((*entries)[0].fProcessado());
    EXPECT_EQ((*entries)[0].ServiceOrderNumber(), QStringLiteral("P1"));

    const TToken token = TToken::fromJson(QString::fromUtf8(
        R"({"Perfil":)" + deep + R"(,"AccessToken":"abc","Limite":-2e999})"));
    EXPECT_EQ(token.AccessToken(), QStringLiteral("abc"));

    // What is read must still be valid, and the whole must still be JSON.
    EXPECT_THROW(TToken::fromJson(QStringLiteral(R"({"ExpiresIn":1e400})")), Platform::Failure);
    // Four ways to spoil a list: bad syntax inside a member nobody reads, text after the end, an
    // object in place of the list, and an entry that is no object. One bad entry refuses the whole
    // list, and fLista says so with an empty optional, where fromJson throws.
    EXPECT_FALSE(TError::fLista(R"([{"ServiceOrderNumber":"P1","X":[1,}])").has_value());
    EXPECT_FALSE(TError::fLista(R"([{"ServiceOrderNumber":"P1"}] x)").has_value());
    EXPECT_FALSE(TError::fLista(R"({"ServiceOrderNumber":"P1"})").has_value());
    EXPECT_FALSE(TError::fLista(R"([{"ServiceOrderNumber":"P1"},2])").has_value());
}

} // namespace
