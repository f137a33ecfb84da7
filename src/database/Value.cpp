/*
 * Converts field values between types and keeps decimals exact as scaled 64-bit integers. A Value
 * holds one alternative of a variant, and its conversions choose by type. Text becomes a decimal
 * through Decimal::fromString, and doubles take the same way after being written out as text,
 * while rescaled brings a result to the wanted number of digits. Numeric conversions throw
 * Platform::Failure for input they cannot represent, whereas date and time conversions return an
 * invalid value.
 */
#include "database/Value.h"

#include "platform/Failure.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace Database {

namespace {

constexpr int maxScale = 18;

// Exact for exponents 0 to maxScale: 10^18 is the highest power of ten below the qint64 limit of
// about 9.22 * 10^18, and 10^19 would overflow. rescaled keeps to this by passing the difference
// of two scales.
qint64 power10(int exponent) {
    qint64 result = 1;
    for (int i = 0; i < exponent; ++i)
        result *= 10;
    return result;
}

[[noreturn]] void tooLarge(const QString& text) {
    throw Platform::Failure(QStringLiteral("O número ") % text %
                            QStringLiteral(" não cabe em 18 dígitos."));
}

} // namespace

// Reads sign, digits and at most one point in a single pass. "-1.05" gives magnitude 105 and scale
// 2, so units is -105. "5." and ".5" are accepted, a lone sign or point is not.
Decimal Decimal::fromString(const QString& input) {
    const QString text = input.trimmed();
    bool negative = false;
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    // Digits as an unsigned magnitude, so that the most negative 64-bit value still fits.
    quint64 magnitude = 0;
    int scale = 0;
    int pendingZeros = 0; // fraction zeros not yet applied: trailing ones may not fit 64 bits
    bool point = false;
    bool digits = false;
    const auto push = [&](quint64 digit) {
        // Tested by division, since magnitude * 10 + digit could itself wrap around before being
        // compared.
        if (magnitude > (std::numeric_limits<quint64>::max() - digit) / 10)
            tooLarge(input);
        magnitude = magnitude * 10 + digit;
    };
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'.' && !point) {
            point = true;
            continue;
        }
        // isDigit() also accepts digits of other scripts, whose codes lie above '9' and would give
        // a wrong number once '0' is subtracted.
        if (!c.isDigit() || c.unicode() > '9')
            throw Platform::Failure(QStringLiteral("\"") % input %
                                    QStringLiteral("\" não é um número válido."));
        digits = true;
        const quint64 digit = quint64(c.unicode() - '0');
        if (!point) {
            push(digit);
        } else if (digit == 0) {
            ++pendingZeros;
        } else {
            // A nonzero digit makes the zeros before it significant. In "1.05" the 0 waits for the
            // 5: magnitude goes from 1 to 10 with scale 1, then to 105 with scale 2.
            for (; pendingZeros > 0; --pendingZeros, ++scale)
                push(0);
            push(digit);
            ++scale;
        }
    }
    if (!digits)
        throw Platform::Failure(QStringLiteral("\"") % input %
                                QStringLiteral("\" não é um número válido."));
    // Trailing zeros keep the scale that was written, as far as 18 digits and 64 bits allow.
    const quint64 limit = quint64(std::numeric_limits<qint64>::max()) + (negative ? 1 : 0);
    // "1.500" arrives here as 15 with scale 1 and two zeros pending, and leaves as 1500 with scale
    // 3. Zeros that no longer fit are dropped without an error, since the value stays the same.
    for (; pendingZeros > 0 && scale < maxScale && magnitude <= limit / 10; --pendingZeros, ++scale)
        magnitude *= 10;
    if (scale > maxScale || magnitude > limit)
        tooLarge(input);
    Decimal d;
    // Negating while unsigned wraps instead of overflowing, so a magnitude of 2^63 becomes the
    // lowest qint64.
    d.units = negative ? qint64(0 - magnitude) : qint64(magnitude);
    d.scale = scale;
    return d;
}

Decimal Decimal::fromDouble(double value, int scale) {
    if (!std::isfinite(value))
        throw Platform::Failure(QStringLiteral("O valor não é um número finito."));
    // Format 'f' because fromString takes no exponent. A finite double too large for 64 bits, such
    // as 1e20, is refused there.
    const QString shortest = QString::number(value, 'f', QLocale::FloatingPointShortest);
    // Shortest text may have more fraction digits than 64 bits allow; cut them by rounding
    // through the text itself rather than the double.
    const qsizetype dot = shortest.indexOf(u'.');
    if (dot >= 0 && shortest.size() - dot - 1 > maxScale) {
        return fromString(QString::number(value, 'f', maxScale)).rescaled(scale);
    }
    return fromString(shortest).rescaled(scale);
}

Decimal Decimal::rescaled(int newScale) const {
    if (newScale < 0 || newScale > maxScale)
        throw Platform::Failure(QStringLiteral("Escala decimal inválida: %1.").arg(newScale));
    Decimal d;
    d.scale = newScale;
    if (newScale >= scale) {
        const qint64 factor = power10(newScale - scale);
        // Dividing the limits tests the product before it is formed. From scale 2 to 4 the factor
        // is 100, so units may reach 92233720368547758.
        if (units != 0 && (units > std::numeric_limits<qint64>::max() / factor ||
                           units < std::numeric_limits<qint64>::min() / factor))
            tooLarge(toString());
        d.units = units * factor;
    } else {
        const qint64 factor = power10(scale - newScale);
        // Division truncates toward zero and the remainder takes the sign of units, so the
        // correction below follows the remainder: the quotient may be 0 and have no sign. For
        // -1.25 to one digit, -125 / 10 is -12 with remainder -5; twice 5 reaches 10, giving -13,
        // that is -1.3.
        const qint64 quotient = units / factor;
        const qint64 remainder = units % factor;
        // Half away from zero; |remainder| * 2 cannot overflow since factor <= 10^18.
        const quint64 twice = quint64(remainder < 0 ? -remainder : remainder) * 2;
        d.units = quotient;
        if (twice >= quint64(factor))
            d.units += remainder < 0 ? -1 : 1;
    }
    return d;
}

double Decimal::toDouble() const {
    // Through the text, so that the double is the one nearest to the decimal.
    return toString().toDouble();
}

QString Decimal::toString() const {
    const bool negative = units < 0;
    const quint64 magnitude = negative ? 0 - quint64(units) : quint64(units);
    QString digits = QString::number(magnitude);
    if (scale > 0) {
        // Pads so that a digit stands before the point: units 5 with scale 2 becomes "005" and
        // then "0.05".
        if (digits.size() <= scale)
            digits.prepend(QString(scale - digits.size() + 1, u'0'));
        digits.insert(digits.size() - scale, u'.');
    }
    return negative ? u'-' + digits : digits;
}

bool Decimal::operator==(const Decimal& other) const {
    if (scale == other.scale)
        return units == other.units;
    try {
        // Compared at the finer scale, as the coarser one would round and make 1.54 equal to 1.5.
        const int common = std::max(scale, other.scale);
        return rescaled(common).units == other.rescaled(common).units;
    } catch (const Platform::Failure&) {
        return false; // one of them does not fit the finer scale, so they differ
    }
}

// ---------------------------------------------------------------------------------------------

qint64 Value::asInt() const {
    // type() is the index of the variant's active alternative, so ValueType and the variant must
    // list their types in the same order, or std::get throws.
    switch (type()) {
    case ValueType::Null:
        return 0;
    case ValueType::Integer:
        return std::get<qint64>(m_data);
    case ValueType::Decimal: {
        const Decimal d = std::get<Decimal>(m_data);
        // Rounding and comparing back reveals a fraction: 12.00 gives 12, which is equal, while
        // 12.50 gives 13 and throws.
        const Decimal whole = d.rescaled(0);
        if (!(whole == d))
            throw Platform::Failure(QStringLiteral("O valor ") % d.toString() %
                                    QStringLiteral(" não é um número inteiro."));
        return whole.units;
    }
    case ValueType::Double: {
        const double d = std::get<double>(m_data);
        // NaN fails the first test because it differs from itself, infinities fail the second. The
        // bound lies just under 2^63, beyond which the cast would be undefined.
        if (d != std::trunc(d) || std::fabs(d) > 9.2e18)
            throw Platform::Failure(QStringLiteral("O valor ") % QString::number(d) %
                                    QStringLiteral(" não é um número inteiro."));
        return qint64(d);
    }
    case ValueType::Boolean:
        return std::get<bool>(m_data) ? 1 : 0;
    case ValueType::Text: {
        // Only whole-number text is read: "12.0" throws, and so does empty text, although null
        // gives 0.
        const QString text = std::get<QString>(m_data).trimmed();
        bool ok = false;
        const qint64 v = text.toLongLong(&ok);
        if (!ok)
            throw Platform::Failure(QStringLiteral("\"") % std::get<QString>(m_data) %
                                    QStringLiteral("\" não é um número inteiro válido."));
        return v;
    }
    default:
        throw Platform::Failure(QStringLiteral("O valor não pode ser lido como número inteiro."));
    }
}

QString Value::asString() const {
    switch (type()) {
    case ValueType::Null:
        return {};
    case ValueType::Integer:
        return QString::number(std::get<qint64>(m_data));
    case ValueType::Decimal:
        return std::get<Decimal>(m_data).toString();
    case ValueType::Double:
        // Very large or tiny values come out with an exponent, a form that Decimal::fromString
        // refuses.
        return QString::number(std::get<double>(m_data), 'g', QLocale::FloatingPointShortest);
    case ValueType::Text:
        return std::get<QString>(m_data);
    case ValueType::Date:
        return std::get<QDate>(m_data).toString(Qt::ISODate);
    case ValueType::Time:
        return std::get<QTime>(m_data).toString(Qt::ISODateWithMs);
    case ValueType::DateTime:
        return std::get<QDateTime>(m_data).toString(Qt::ISODateWithMs);
    case ValueType::Boolean:
        return std::get<bool>(m_data) ? QStringLiteral("True") : QStringLiteral("False");
    case ValueType::Bytes:
        // Each byte becomes the character with the same code, so every byte value has a place in
        // the text.
        return QString::fromLatin1(std::get<QByteArray>(m_data));
    }
    return {};
}

double Value::asDouble() const {
    switch (type()) {
    case ValueType::Null:
        return 0;
    case ValueType::Integer:
        return double(std::get<qint64>(m_data));
    case ValueType::Decimal:
        return std::get<Decimal>(m_data).toDouble();
    case ValueType::Double:
        return std::get<double>(m_data);
    case ValueType::Text:
        // Text follows the decimal rules here too: an exponent or too many digits throws.
        return asDecimal().toDouble();
    case ValueType::Boolean:
        return std::get<bool>(m_data) ? 1 : 0;
    default:
        throw Platform::Failure(QStringLiteral("O valor não pode ser lido como número."));
    }
}

Decimal Value::asDecimal() const {
    switch (type()) {
    case ValueType::Null:
        return {};
    case ValueType::Integer:
        return Decimal{std::get<qint64>(m_data), 0};
    case ValueType::Decimal:
        return std::get<Decimal>(m_data);
    case ValueType::Double: {
        // As many digits after the point as the double's shortest text has, up to 18.
        const double d = std::get<double>(m_data);
        // 0.25 has two digits after the point and becomes 25 with scale 2. The text of a
        // non-finite number has no point, and fromDouble then refuses the number.
        const QString text = QString::number(d, 'f', QLocale::FloatingPointShortest);
        const qsizetype dot = text.indexOf(u'.');
        const int digits = dot < 0 ? 0 : int(std::min<qsizetype>(text.size() - dot - 1, maxScale));
        return Decimal::fromDouble(d, digits);
    }
    case ValueType::Text:
        return Decimal::fromString(std::get<QString>(m_data));
    default:
        throw Platform::Failure(QStringLiteral("O valor não pode ser lido como número."));
    }
}

QDate Value::asDate() const {
    switch (type()) {
    case ValueType::Date:
        return std::get<QDate>(m_data);
    case ValueType::DateTime:
        return std::get<QDateTime>(m_data).date();
    case ValueType::Text:
        // Text that is no ISO date gives an invalid QDate, not an exception, so callers have to
        // test isValid().
        return QDate::fromString(std::get<QString>(m_data), Qt::ISODate);
    default:
        return {};
    }
}

QTime Value::asTime() const {
    switch (type()) {
    case ValueType::Time:
        return std::get<QTime>(m_data);
    case ValueType::DateTime:
        return std::get<QDateTime>(m_data).time();
    case ValueType::Text:
        return QTime::fromString(std::get<QString>(m_data), Qt::ISODateWithMs);
    default:
        return {};
    }
}

QDateTime Value::asDateTime() const {
    switch (type()) {
    case ValueType::DateTime:
        return std::get<QDateTime>(m_data);
    case ValueType::Date:
        // The first moment of that day in local time, which is later than midnight where a clock
        // change skips it.
        return std::get<QDate>(m_data).startOfDay();
    case ValueType::Text:
        return QDateTime::fromString(std::get<QString>(m_data), Qt::ISODateWithMs);
    default:
        return {};
    }
}

bool Value::asBool() const {
    switch (type()) {
    case ValueType::Boolean:
        return std::get<bool>(m_data);
    case ValueType::Null:
        return false;
    case ValueType::Text:
        // Just this word counts, in any letter case: asString's "True" reads back as true, while
        // "1" is false.
        return std::get<QString>(m_data).compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0;
    default:
        // The limits of asInt apply: a fraction such as 0.5 throws, and so does a date.
        return asInt() != 0;
    }
}

QByteArray Value::asBytes() const {
    if (type() == ValueType::Bytes)
        return std::get<QByteArray>(m_data);
    // Other types are written as text first, so the integer 12 gives the two bytes of "12" and
    // null gives none.
    return asString().toUtf8();
}

QVariant Value::toVariant() const {
    switch (type()) {
    case ValueType::Null:
        return {};
    case ValueType::Integer:
        return QVariant(std::get<qint64>(m_data));
    case ValueType::Decimal:
        // A double holds about 15 to 17 significant digits, so longer decimals lose their last
        // ones; asString keeps them.
        return QVariant(std::get<Decimal>(m_data).toDouble());
    case ValueType::Double:
        return QVariant(std::get<double>(m_data));
    case ValueType::Text:
        return QVariant(std::get<QString>(m_data));
    case ValueType::Date:
        return QVariant(std::get<QDate>(m_data));
    case ValueType::Time:
        return QVariant(std::get<QTime>(m_data));
    case ValueType::DateTime:
        return QVariant(std::get<QDateTime>(m_data));
    case ValueType::Boolean:
        return QVariant(std::get<bool>(m_data));
    case ValueType::Bytes:
        return QVariant(std::get<QByteArray>(m_data));
    }
    return {};
}

Value Value::fromVariant(const QVariant& variant, ValueType columnType) {
    if (!variant.isValid() || variant.isNull())
        return {};
    // An emptied cell of a non-text column means "no value".
    if (columnType != ValueType::Text && variant.typeId() == QMetaType::QString &&
        variant.toString().trimmed().isEmpty())
        return {};
    switch (columnType) {
    case ValueType::Integer:
        // Typed text goes through asInt so that bad input throws, where QVariant's own conversion
        // would quietly give 0.
        return Value(variant.typeId() == QMetaType::QString ? Value(variant.toString()).asInt()
                                                            : variant.toLongLong());
    case ValueType::Decimal:
        // QVariant's own text for a double may carry an exponent, as for 0.00001, which fromString
        // refuses; hence the 'f' form.
        if (variant.typeId() == QMetaType::Double || variant.typeId() == QMetaType::Float)
            return Value(Decimal::fromString(
                QString::number(variant.toDouble(), 'f', QLocale::FloatingPointShortest)));
        return Value(Decimal::fromString(variant.toString()));
    case ValueType::Double:
        return Value(Value(variant.toString()).asDecimal().toDouble());
    case ValueType::Date:
        return variant.typeId() == QMetaType::QString ? Value(Value(variant.toString()).asDate())
                                                      : Value(variant.toDate());
    case ValueType::Time:
        return Value(variant.toTime());
    case ValueType::DateTime:
        return Value(variant.toDateTime());
    case ValueType::Boolean:
        return Value(variant.toBool());
    case ValueType::Bytes:
        return Value(variant.toByteArray());
    default:
        return Value(variant.toString());
    }
}

} // namespace Database
