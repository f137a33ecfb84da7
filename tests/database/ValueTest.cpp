/*
 * Checks the exact decimal type and the value type that carries database fields, without a
 * database. A decimal is a 64-bit count of units plus a scale, and the tests follow it from text
 * or double through rescaling and comparison back to text, including the points where 64 bits run
 * out. The value tests then cover conversions between field types and the reading of edited cells,
 * where the column's type decides how the text is understood.
 */
#include "database/Value.h"
#include "platform/Failure.h"

#include <gtest/gtest.h>

using Database::Decimal;
using Database::Value;
using Database::ValueType;

namespace {

struct DecimalCase {
    const char* text;
    // The number with its point removed: "12.340" is 12340 units at scale 3, so trailing zeros
    // count.
    qint64 units;
    int scale;
    // Differs from the input where blanks, a plus sign or surplus zeros are dropped.
    const char* printed;
};

class DecimalText : public ::testing::TestWithParam<DecimalCase> {};

TEST_P(DecimalText, ParsesAndPrintsEveryDigit) {
    const DecimalCase& c = GetParam();
    const Decimal d = Decimal::fromString(QString::fromLatin1(c.text));
    EXPECT_EQ(d.units, c.units);
    EXPECT_EQ(d.scale, c.scale);
    EXPECT_EQ(d.toString(), QString::fromLatin1(c.printed));
}

// Zeros beyond what fits are dropped: 1.5 stops at scale 18, but 9.5 at 17, since
// 9500000000000000000 exceeds the 64-bit limit. The smallest value is written as a subtraction
// because its positive counterpart does not fit a long long literal.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecimalText,
    ::testing::Values(
        DecimalCase{"0", 0, 0, "0"}, DecimalCase{"-0.5", -5, 1, "-0.5"},
        DecimalCase{"12.340", 12340, 3, "12.340"}, DecimalCase{" +7 ", 7, 0, "7"},
        DecimalCase{"0.000000000001", 1, 12, "0.000000000001"},
        DecimalCase{"9223372.036854775807", 9223372036854775807LL, 12, "9223372.036854775807"},
        DecimalCase{"-9223372.036854775808", (-9223372036854775807LL - 1), 12,
                    "-9223372.036854775808"},
        DecimalCase{"1.5000000000000000000000", 1500000000000000000LL, 18, "1.500000000000000000"},
        DecimalCase{"9.50000000000000000000", 950000000000000000LL, 17, "9.50000000000000000"}));

TEST(Decimal, RejectsWhatIsNoNumberOrTooLarge) {
    // 9223372036854775808 is one above the limit. The long fraction has a non-zero digit past the
    // 18th decimal, which cannot be dropped like a zero. The last entry uses full-width digits,
    // which Unicode calls digits but the parser refuses.
    for (const char* text :
         {"", "-", "1.2.3", "1e5", "12a", "9223372036854775808", "0.0000000000000000001", "１２"}) {
        EXPECT_THROW(Decimal::fromString(QString::fromUtf8(text)), Platform::Failure) << text;
    }
}

TEST(Decimal, RescalesRoundingHalfAwayFromZero) {
    EXPECT_EQ(Decimal::fromString(QStringLiteral("2.345")).rescaled(2).toString(), "2.35");
    EXPECT_EQ(Decimal::fromString(QStringLiteral("-2.345")).rescaled(2).toString(), "-2.35");
    EXPECT_EQ(Decimal::fromString(QStringLiteral("2.344")).rescaled(2).toString(), "2.34");
    EXPECT_EQ(Decimal::fromString(QStringLiteral("7")).rescaled(3).toString(), "7.000");
    // 9300000 at scale 12 needs 9.3 × 10^18 units, more than 64 bits hold, so rescaling throws.
    EXPECT_THROW(Decimal::fromString(QStringLiteral("9300000")).rescaled(12), Platform::Failure);
    // Equality compares the number, not its form: 150 units at scale 2 equal 15 at scale 1.
    EXPECT_TRUE(Decimal::fromString(QStringLiteral("1.50")) == Decimal::fromString("1.5"));
    EXPECT_FALSE(Decimal::fromString(QStringLiteral("1.51")) == Decimal::fromString("1.5"));
}

TEST(Decimal, TakesADoubleByItsShortestText) {
    EXPECT_EQ(Decimal::fromDouble(0.1, 12).toString(), "0.100000000000");
    EXPECT_EQ(Decimal::fromDouble(-23.5505199, 12).toString(), "-23.550519900000");
    EXPECT_EQ(Decimal::fromDouble(2.675, 2).toString(), "2.68"); // the double is 2.67499999...
    EXPECT_DOUBLE_EQ(Decimal::fromString(QStringLiteral("-46.633308800000")).toDouble(),
                     -46.6333088);
}

TEST(Value, ConvertsLikeADatasetField) {
    EXPECT_TRUE(Value().isNull());
    // Null converts to a neutral result instead of throwing.
    EXPECT_EQ(Value().asInt(), 0);
    EXPECT_EQ(Value().asString(), QString());
    EXPECT_FALSE(Value().asDate().isValid());
    EXPECT_EQ(Value(QStringLiteral(" 42 ")).asInt(), 42);
    EXPECT_EQ(Value(Decimal{1200, 2}).asInt(), 12);
    // 1200 at scale 2 is exactly 12, but 1250 is 12.50, and a fraction is refused rather than cut
    // off.
    EXPECT_THROW(Value(Decimal{1250, 2}).asInt(), Platform::Failure);
    EXPECT_THROW(Value(QStringLiteral("")).asInt(), Platform::Failure);
    // The units have fewer digits than the scale, so zeros are filled in and the sign goes before
    // them.
    EXPECT_EQ(Value(Decimal{-5, 3}).asString(), "-0.005");
    EXPECT_EQ(Value(QDate(2024, 2, 29)).asString(), "2024-02-29");
    EXPECT_EQ(Value(0.25).asDecimal().toString(), "0.25");
}

TEST(Value, FromAnEditedCellTakesTheColumnsType) {
    EXPECT_EQ(Value::fromVariant(QStringLiteral("15"), ValueType::Integer), Value(15));
    // A blank cell in a number column means null, while text such as "abc" throws.
    EXPECT_TRUE(Value::fromVariant(QStringLiteral(" "), ValueType::Integer).isNull());
    EXPECT_EQ(Value::fromVariant(QStringLiteral(""), ValueType::Text), Value(QString()));
    EXPECT_EQ(Value::fromVariant(QStringLiteral("1.25"), ValueType::Decimal).asString(), "1.25");
    EXPECT_EQ(Value::fromVariant(QDate(2024, 1, 2), ValueType::Date), Value(QDate(2024, 1, 2)));
    EXPECT_THROW(Value::fromVariant(QStringLiteral("abc"), ValueType::Integer), Platform::Failure);
}

} // namespace
