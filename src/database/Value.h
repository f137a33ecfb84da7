#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QTime>
#include <QVariant>

#include <variant>

namespace Database {

// An exact decimal number: units / 10^scale. NUMERIC and DECIMAL columns travel as this, so
// that a value with 12 decimals (coordinates) or a large total never passes through a double.
struct Decimal {
    qint64 units = 0;
    int scale = 0; // 0..18 digits after the point

    // "-12.345000", "7", "0.5" (a point; no exponent). Throws Platform::Failure when the text is
    // no number or does not fit 18 digits.
    static Decimal fromString(const QString& text);
    // The nearest decimal with the given number of digits after the point; doubles are read by
    // their shortest exact text first, so 0.1 becomes 0.1 and not 0.1000000000000000055.
    static Decimal fromDouble(double value, int scale);

    // The same number with another scale, rounding half away from zero; throws
    // Platform::Failure when it does not fit 64 bits.
    Decimal rescaled(int newScale) const;
    double toDouble() const;
    QString toString() const;                    // every digit of the scale: "1.500"
    bool operator==(const Decimal& other) const; // by value: 1.50 == 1.5
};

enum class ValueType { Null, Integer, Decimal, Double, Text, Date, Time, DateTime, Boolean, Bytes };

// One field value as it comes from or goes to the database. Copies are cheap.
class Value {
public:
    Value() = default; // null
    Value(std::nullptr_t) {}
    Value(int v) : m_data(qint64(v)) {}
    Value(qint64 v) : m_data(v) {}
    Value(Decimal v) : m_data(v) {}
    Value(double v) : m_data(v) {}
    Value(const QString& v) : m_data(v) {}
    Value(const char* utf8) : m_data(QString::fromUtf8(utf8)) {}
    Value(QDate v) : m_data(v) {}
    Value(QTime v) : m_data(v) {}
    Value(const QDateTime& v) : m_data(v) {}
    Value(bool v) : m_data(v) {}
    Value(const QByteArray& v) : m_data(v) {}

    ValueType type() const { return ValueType(m_data.index()); }
    bool isNull() const { return type() == ValueType::Null; }

    // Conversions in the spirit of a dataset field: null gives 0, "" or an invalid date.
    // A text that is no number, or a decimal with a fraction asked as an integer, throws
    // Platform::Failure.
    qint64 asInt() const;
    QString asString() const; // decimals with all their digits, dates as yyyy-MM-dd
    double asDouble() const;
    Decimal asDecimal() const;
    QDate asDate() const;
    QTime asTime() const;
    QDateTime asDateTime() const;
    bool asBool() const;
    QByteArray asBytes() const;

    // For item models and debugging; a decimal becomes its double, null an invalid QVariant.
    QVariant toVariant() const;
    // From a QVariant edited in a view, converted to the type that the column holds.
    static Value fromVariant(const QVariant& variant, ValueType columnType);

    bool operator==(const Value& other) const { return m_data == other.m_data; }

private:
    std::variant<std::monostate, qint64, Decimal, double, QString, QDate, QTime, QDateTime, bool,
                 QByteArray>
        m_data;
};

using Row = QList<Value>;
using Params = QList<Value>; // positional parameters, one per "?" in the statement text

} // namespace Database
