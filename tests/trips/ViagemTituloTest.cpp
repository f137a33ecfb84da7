#include "platform/Clock.h"
#include "platform/Failure.h"
#include "trips/ViagemTitulo.Controller.h"

#include <gtest/gtest.h>

namespace {

class FixedClock {
public:
    explicit FixedClock(const QDateTime& now) {
        Platform::Clock::install([now] { return now; });
    }
    ~FixedClock() { Platform::Clock::install({}); }
};

struct TimesCase {
    QTime now;
    const char* start;
    const char* end;
};

class ExpectedTimes : public testing::TestWithParam<TimesCase> {};

TEST_P(ExpectedTimes, TakeTheDatesGivenAndTheLocalTimeOfDay) {
    // The clock's own date is neither of the trip's dates.
    FixedClock clock(QDateTime(QDate(2030, 1, 1), GetParam().now));
    TViagemHeader stop;
    stop.pDefineHorariosPrevistos(QDate(2024, 3, 15), QDate(2024, 3, 16));

    EXPECT_EQ(stop.TripExpectedStartDate(), QLatin1StringView(GetParam().start));
    EXPECT_EQ(stop.TripExpectedEndDate(), QLatin1StringView(GetParam().end));
}

INSTANTIATE_TEST_SUITE_P(
    TViagemHeader, ExpectedTimes,
    testing::Values(
        TimesCase{QTime(8, 5, 9, 7), "2024-03-15T08:05:09.007Z", "2024-03-16T09:05:09.007Z"},
        // One hour after 23:30 wraps to 00:30 and keeps the arrival date.
        TimesCase{QTime(23, 30, 0), "2024-03-15T23:30:00.000Z", "2024-03-16T00:30:00.000Z"},
        TimesCase{QTime(0, 0, 0), "2024-03-15T00:00:00.000Z", "2024-03-16T01:00:00.000Z"}));

TEST(TViagemHeader, ExpectedTimeRefusesAnInvalidDateAndKeepsTheStop) {
    FixedClock clock(QDateTime(QDate(2024, 3, 15), QTime(10, 0)));
    TViagemHeader stop;
    stop.SetTripExpectedStartDate(QStringLiteral("antes"));
    EXPECT_THROW(stop.pDefineHorariosPrevistos(QDate(2024, 3, 15), QDate()), Platform::Failure);
    EXPECT_THROW(stop.pDefineHorariosPrevistos(QDate(), QDate(2024, 3, 15)), Platform::Failure);
    EXPECT_EQ(stop.TripExpectedStartDate(), QStringLiteral("antes"));
}

TEST(TViagemTitulo, CriaArrayTripsSetsTheNumberOfStops) {
    TViagemTitulo batch;
    batch.pCriaArrayTrips(3);
    ASSERT_EQ(batch.Trips().size(), 3u);
    batch.Trip(1).SetOrderNumber(QStringLiteral("77"));

    batch.pCriaArrayTrips(2);
    ASSERT_EQ(batch.Trips().size(), 2u);
    EXPECT_EQ(batch.Trips()[1].OrderNumber(), QStringLiteral("77"));
    EXPECT_TRUE(batch.Trips()[0].OrderNumber().isEmpty());

    batch.pCriaArrayTrips(0);
    EXPECT_TRUE(batch.Trips().empty());
}

TEST(TViagemTitulo, RefusesANegativeLengthAndAStopOutsideTheSequence) {
    TViagemTitulo batch;
    batch.pCriaArrayTrips(2);
    EXPECT_THROW(batch.pCriaArrayTrips(-1), Platform::Failure);
    EXPECT_EQ(batch.Trips().size(), 2u);
    EXPECT_THROW(batch.Trip(2), Platform::Failure);
    EXPECT_THROW(batch.Trip(-1), Platform::Failure);
}

} // namespace
