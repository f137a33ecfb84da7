#include "trips/TripDocument.h"
#include "platform/Failure.h"
#include "trips/ViagemTitulo.Controller.h"

#include <QFile>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

QByteArray fixture(const char* name) {
    QFile file(qEnvironmentVariable("CORVANA_SOURCE_DIR") +
               QStringLiteral("/tests/fixtures/trips/") + QLatin1StringView(name));
    if (!file.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "missing fixture " << name;
    return file.readAll();
}

// A stop as the assembly fills it, with a name and an address that need escapes.
TViagemHeader realisticStop() {
    TViagemHeader s;
    const QString name = QStringLiteral("Padaria São João \"Filial\" \\ Centro");
    const QString address = QStringLiteral("Rua Açaí, 10/B");
    s.SetTripCode(QStringLiteral("12"));
    s.SetTripName(QStringLiteral("ROTA CENTRO/SUL"));
    s.SetTripExpectedStartDate(QStringLiteral("2024-03-15T08:05:09.007Z"));
    s.SetTripExpectedEndDate(QStringLiteral("2024-03-16T09:05:09.007Z"));
    s.SetTripAppIntegrationCode(QStringLiteral("APP01"));
    s.SetTripVehicleIntegrationCode(QStringLiteral("ABC1D23"));
    s.SetClientIntegrationCode(QStringLiteral("345"));
    s.SetClientCompanyName(name);
    s.SetClientType(2);
    s.SetClientTradingName(name);
    s.SetClientDocumentNumber(QStringLiteral("12345678000195"));
    s.SetClientRegisterNumber(QStringLiteral("110042490114"));
    s.SetOrderNumber(QStringLiteral("000987"));
    s.SetOrderDocument(QStringLiteral("000987"));
    s.SetOrderPrice(100.00);
    s.SetServiceIntegrationCode(QStringLiteral("1"));
    s.SetClientAddresIntegrationCode(QStringLiteral("110.042.490.114"));
    s.SetClientAddresName(address);
    s.SetServiceAddressCountry(29);
    s.SetServiceAddressState(QStringLiteral("SP"));
    s.SetServiceAddressCity(QStringLiteral("São Paulo"));
    s.SetServiceAddressDistrict(QStringLiteral("Centro"));
    s.SetServiceAddress(address);
    s.SetServiceAddressNumber(QStringLiteral("10"));
    s.SetServiceAddressZipCode(QStringLiteral("01310-100"));
    s.SetServiceAddressLatitude(-23.55);
    s.SetServiceAddressLongitude(-46.633308);
    s.SetWaypointOrder(3);
    s.SetServiceOrderNumber(QStringLiteral("000987"));
    return s;
}

// Every member set to a value of its own (its position in the stop), so a setter that fills the
// wrong member or a member written out of place shows in the document.
TViagemHeader distinctStop() {
    TViagemHeader s;
    s.SetTripCode(QStringLiteral("v01"));
    s.SetTripName(QStringLiteral("v02"));
    s.SetTripExpectedStartDate(QStringLiteral("v03"));
    s.SetTripExpectedEndDate(QStringLiteral("v04"));
    s.SetTripToleranceToAnticipateOpening(5);
    s.SetTripToleranceToDelayOpening(6);
    s.SetTripMaximumTime(7);
    s.SetTripAppIntegrationCode(QStringLiteral("v08"));
    s.SetTripOrganizationalUnitIntegration(QStringLiteral("v09"));
    s.SetTripVehicleIntegrationCode(QStringLiteral("v10"));
    s.SetTripIdColor(11);
    s.SetTripInitialAreaIntegrationCode(QStringLiteral("v12"));
    s.SetTripEndAreaIntegrationCode(QStringLiteral("v13"));
    s.SetClientIntegrationCode(QStringLiteral("v14"));
    s.SetClientCompanyName(QStringLiteral("v15"));
    s.SetClientType(16);
    s.SetClientTradingName(QStringLiteral("v17"));
    s.SetClientDocumentNumber(QStringLiteral("v18"));
    s.SetClientRegisterNumber(QStringLiteral("v19"));
    s.SetOrderNumber(QStringLiteral("v20"));
    s.SetOrderDocument(QStringLiteral("v21"));
    s.SetOrderWeight(22.5);
    s.SetOrderVolume(23.75);
    s.SetOrderPrice(24.125);
    s.SetOrderSalesmanIntegrationCode(QStringLiteral("v25"));
    s.SetOrderContactPersonIntegrationCode(QStringLiteral("v26"));
    s.SetOrderContactName(QStringLiteral("v27"));
    s.SetOrderContactDDICelPhone(28);
    s.SetOrderContactDDDCelPhone(29);
    s.SetServiceIntegrationCode(QStringLiteral("v30"));
    s.SetClientAddresIntegrationCode(QStringLiteral("v32"));
    s.SetClientAddresName(QStringLiteral("v33"));
    s.SetServiceAddressCountry(34);
    s.SetServiceAddressState(QStringLiteral("v35"));
    s.SetServiceAddressCity(QStringLiteral("v36"));
    s.SetServiceAddressDistrict(QStringLiteral("v37"));
    s.SetServiceAddress(QStringLiteral("v38"));
    s.SetServiceAddressComplement(QStringLiteral("v39"));
    s.SetServiceAddressNumber(QStringLiteral("v40"));
    s.SetServiceAddressZipCode(QStringLiteral("v41"));
    s.SetServiceAddressLatitude(42.5);
    s.SetServiceAddressLongitude(-43.25);
    s.SetWaypointOrder(44);
    s.SetWaypointEstimatedDuration(-45);
    s.SetServiceOrderNumber(QStringLiteral("v46"));
    s.SetServiceOrderNote(QStringLiteral("v47"));
    return s;
}

TEST(TripDocument, BatchOfTwoStopsIsWrittenByteForByte) {
    TViagemTitulo batch;
    batch.SetOptimizeRoute(true);
    batch.SetGenerateLatlng(true);
    batch.SetFinalizePlanning(true);
    batch.SetGMTOffset(0);
    batch.SetTrips({realisticStop(), distinctStop()});

    const QByteArray expected = fixture("batch-two-stops.json");
    EXPECT_EQ(TripDocument::toBytes(batch).toStdString(), expected.toStdString());
    EXPECT_EQ(TripDocument::toText(batch), QString::fromLatin1(expected));
}

TEST(TripDocument, BatchWithoutStopsWritesAnEmptyTripsArray) {
    TViagemTitulo batch;
    batch.SetOptimizeRoute(true);
    batch.SetFinalizePlanning(true);
    batch.SetGMTOffset(-3);

    EXPECT_EQ(TripDocument::toBytes(batch).toStdString(),
              fixture("batch-no-stops.json").toStdString());
}

TEST(TripDocument, NewStopWritesEveryMemberEmptyOrZero) {
    TViagemTitulo batch;
    batch.pCriaArrayTrips(1);
    const QList<QByteArray> lines = TripDocument::toBytes(batch).split('\n');

    int members = 0;
    for (QByteArray line : lines) {
        if (!line.startsWith("      \""))
            continue;
        line = line.trimmed();
        if (line.endsWith(','))
            line.chop(1);
        const QByteArray value = line.mid(line.indexOf("\":") + 2);
        ++members;
        if (line.startsWith("\"tripEmployees\""))
            EXPECT_EQ(value, QByteArray()) << "the list follows on its own lines";
        else
            EXPECT_TRUE(value == "\"\"" || value == "0") << line.toStdString();
    }
    EXPECT_EQ(members, 47);
    EXPECT_TRUE(lines.join('\n').contains("\"tripEmployees\":      \r\n      [\r\n      \r\n"
                                          "      ],\r\n"));
}

TEST(TripDocument, EmployeesAreWrittenOnePerLineInsideTheirBrackets) {
    TViagemHeader stop;
    stop.SettripEmployees({QStringLiteral("José"), QStringLiteral("Ana")});
    TViagemTitulo batch;
    batch.SetTrips({stop});

    EXPECT_TRUE(TripDocument::toBytes(batch).contains(
        "      \"tripEmployees\":      \r\n      [\r\n        \"Jos\\u00e9\",\r\n        \"Ana\""
        "      \r\n      ],\r\n      \"ClientAddresIntegrationCode\":\"\","));
}

struct NumberCase {
    double value;
    const char* text;
};

class NumberForm : public testing::TestWithParam<NumberCase> {};

TEST_P(NumberForm, HasFifteenSignificantDigitsAndTheExponentRule) {
    EXPECT_EQ(TripDocument::numberText(GetParam().value).toStdString(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    TripDocument, NumberForm,
    testing::Values(NumberCase{0.0, "0"}, NumberCase{-0.0, "0"}, NumberCase{150.0, "150"},
                    NumberCase{-23.5500, "-23.55"}, NumberCase{100.00, "100"},
                    NumberCase{1234.5678, "1234.5678"}, NumberCase{0.1 + 0.2, "0.3"},
                    NumberCase{2.0 / 3.0, "0.666666666666667"}, NumberCase{1E-6, "1E-6"},
                    NumberCase{0.00001, "0.00001"}, NumberCase{-0.0000123, "-0.0000123"},
                    // Rounds up to 0.00001, which is no longer below the threshold.
                    NumberCase{0.0000099999999999999995, "0.00001"}, NumberCase{1.5E-7, "1.5E-7"},
                    NumberCase{-2.5E-12, "-2.5E-12"},
                    NumberCase{999999999999999.0, "999999999999999"}, NumberCase{1E15, "1E15"},
                    NumberCase{123456789012345678.0, "1.23456789012346E17"},
                    // Rounded up, the largest doubles would read back as infinity: they stay
                    // at the largest 15-digit number below.
                    NumberCase{std::numeric_limits<double>::max(), "1.79769313486231E308"},
                    NumberCase{std::numeric_limits<double>::lowest(), "-1.79769313486231E308"},
                    NumberCase{std::numeric_limits<double>::min(), "2.2250738585072E-308"},
                    NumberCase{std::numeric_limits<double>::denorm_min(),
                               "4.94065645841247E-324"}));

class NumberJsonCannotCarry : public testing::TestWithParam<double> {};

TEST_P(NumberJsonCannotCarry, IsRefusedNamingTheMemberAndTheOrder) {
    EXPECT_THROW(TripDocument::numberText(GetParam()), Platform::Failure);

    TViagemTitulo batch;
    batch.SetTrips({realisticStop(), realisticStop()});
    batch.Trip(1).SetOrderNumber(QStringLiteral("4711"));
    batch.Trip(1).SetServiceAddressLatitude(GetParam());
    try {
        TripDocument::toBytes(batch);
        ADD_FAILURE() << "the document was written";
    } catch (const Platform::Failure& failure) {
        EXPECT_EQ(failure.text(),
                  QStringLiteral("Valor numérico inválido no campo "
                                 "ServiceAddressLatitude da parada 2 (pedido 4711)."));
    }
}

INSTANTIATE_TEST_SUITE_P(TripDocument, NumberJsonCannotCarry,
                         testing::Values(std::nan(""), std::numeric_limits<double>::infinity(),
                                         -std::numeric_limits<double>::infinity()));

struct TextCase {
    const char16_t* text;
    const char* json;
};

class TextEscape : public testing::TestWithParam<TextCase> {};

TEST_P(TextEscape, KeepsTheDocumentAscii) {
    EXPECT_EQ(TripDocument::quotedText(QStringView(GetParam().text)).toStdString(),
              GetParam().json);
}

INSTANTIATE_TEST_SUITE_P(
    TripDocument, TextEscape,
    testing::Values(TextCase{u"", R"("")"},
                    TextCase{u"Rua 7 de Setembro, 10/B ~", R"("Rua 7 de Setembro, 10/B ~")"},
                    TextCase{u"ç", R"("\u00e7")"}, TextCase{u"Ação", R"("A\u00e7\u00e3o")"},
                    TextCase{u"a\"b", R"("a\"b")"}, TextCase{u"a\\b", R"("a\\b")"},
                    TextCase{u"\b\t\n\f\r", R"("\b\t\n\f\r")"},
                    TextCase{u"\x01\x0b\x1f", R"("\u0001\u000b\u001f")"},
                    TextCase{u"\x7f", R"("\u007f")"},
                    TextCase{u"\u00a0\u20ac", R"("\u00a0\u20ac")"},
                    TextCase{u"\U0001F600", R"("\ud83d\ude00")"},
                    // A lone surrogate passes as its code unit, like any other.
                    TextCase{u"\xd800", R"("\ud800")"}));

TEST(TripDocument, NulCharacterIsEscaped) {
    const QChar nul(u'\0');
    EXPECT_EQ(TripDocument::quotedText(QStringView(&nul, 1)), QByteArray(R"("\u0000")"));
}

} // namespace
