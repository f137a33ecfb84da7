/*
 * Builds the JSON text of a trip batch directly as bytes. toBytes() first adds up an upper bound,
 * creates an Output of that size, writes the root members and passes each stop to writeStop(),
 * whose StopWriter pairs every value with the next key of kStopKeys. Output checks for room before
 * each piece, because the escaping and number routines write through a bare pointer without
 * looking at the buffer's end. numberText() and quotedText() use the same two routines, so a
 * single value has the form it has inside the document. A non-finite number throws, and the partly
 * written buffer goes with the exception.
 */
#include "trips/TripDocument.h"

#include "platform/Failure.h"
#include "trips/ViagemTitulo.Controller.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

namespace TripDocument {
namespace {

using namespace std::string_view_literals;

// Keys of a stop in the order the service expects them; the stop writer below takes them in turn.
constexpr std::array<std::string_view, 47> kStopKeys{
    "TripCode"sv,
    "TripName"sv,
    "TripExpectedStartDate"sv,
    "TripExpectedEndDate"sv,
    "TripToleranceToAnticipateOpening"sv,
    "TripToleranceToDelayOpening"sv,
    "TripMaximumTime"sv,
    "TripAppIntegrationCode"sv,
    "TripOrganizationalUnitIntegration"sv,
    "TripVehicleIntegrationCode"sv,
    "TripIdColor"sv,
    "TripInitialAreaIntegrationCode"sv,
    "TripEndAreaIntegrationCode"sv,
    "ClientIntegrationCode"sv,
    "ClientCompanyName"sv,
    "ClientType"sv,
    "ClientTradingName"sv,
    "ClientDocumentNumber"sv,
    "ClientRegisterNumber"sv,
    "OrderNumber"sv,
    "OrderDocument"sv,
    "OrderWeight"sv,
    "OrderVolume"sv,
    "OrderPrice"sv,
    "OrderSalesmanIntegrationCode"sv,
    "OrderContactPersonIntegrationCode"sv,
    "OrderContactName"sv,
    "OrderContactDDICelPhone"sv,
    "OrderContactDDDCelPhone"sv,
    "ServiceIntegrationCode"sv,
    "tripEmployees"sv,
    "ClientAddresIntegrationCode"sv,
    "ClientAddresName"sv,
    "ServiceAddressCountry"sv,
    "ServiceAddressState"sv,
    "ServiceAddressCity"sv,
    "ServiceAddressDistrict"sv,
    "ServiceAddress"sv,
    "ServiceAddressComplement"sv,
    "ServiceAddressNumber"sv,
    "ServiceAddressZipCode"sv,
    "ServiceAddressLatitude"sv,
    "ServiceAddressLongitude"sv,
    "WaypointOrder"sv,
    "WaypointEstimatedDuration"sv,
    "ServiceOrderNumber"sv,
    "ServiceOrderNote"sv,
};

// The layout is fixed by depth: root members at 2 spaces, the brackets of Trips at 2, the braces
// of a stop at 4, its members at 6 and the elements of tripEmployees at 8. A container's value
// line ends in the indentation of its key's level, and a container closes with a line of its own
// indentation before the closing bracket.
constexpr std::string_view kRootOpen = "{\r\n  \"OptimizeRoute\":";
// Starts with the comma after the last root member and already opens the array, so a batch without
// stops still gives a complete, empty Trips once kTripsClose follows.
constexpr std::string_view kTripsOpen = ",\r\n  \"Trips\":  \r\n  [\r\n";
constexpr std::string_view kTripsClose = "  \r\n  ]\r\n}";
// Ends with the opening quote of the first key, as kStopMemberSeparator does for the later ones;
// StopWriter::key() adds the closing quote and the colon.
constexpr std::string_view kStopOpen = "    {\r\n      \"";
constexpr std::string_view kStopMemberSeparator = ",\r\n      \"";
constexpr std::string_view kStopClose = "    \r\n    }";
constexpr std::string_view kListOpen = "      \r\n      [\r\n";
constexpr std::string_view kListElement = "        ";
// Follows the last element on the same line, so its first spaces end that line. For an empty list
// it comes straight after kListOpen.
constexpr std::string_view kListClose = "      \r\n      ]";
constexpr std::string_view kSeparator = ",\r\n";

// Longest number form: sign, 15 digits, point and "E-324", or sign, "0.0000" and 15 digits.
constexpr qsizetype kMaxNumberLength = 24;
// The length of -2147483648, the longest 32-bit integer.
constexpr qsizetype kMaxIntegerLength = 11;

// Counts for each key its separator, its name, the closing quote with the colon, and room for the
// longest number. Those 24 characters also cover an integer's 11 or the two quotes of a text. The
// characters inside texts and the list elements are left to textBound().
constexpr qsizetype stopLayoutBound() {
    qsizetype size = kStopOpen.size() + kStopClose.size() + kSeparator.size() + kListOpen.size() +
                     kListClose.size();
    for (const std::string_view key : kStopKeys)
        size += kStopMemberSeparator.size() + key.size() + 2 + kMaxNumberLength;
    return size;
}

// Characters written as they are; everything else goes through escape().
constexpr std::array<bool, 128> kPlain = [] {
    std::array<bool, 128> plain{};
    // Stops at 126, so DEL is escaped like the control characters. A slash stays as it is.
    for (int c = 32; c < 127; ++c)
        plain[static_cast<size_t>(c)] = c != '"' && c != '\\';
    return plain;
}();

char* escape(char* out, char16_t c) {
    *out++ = '\\';
    switch (c) {
    case u'\b':
        *out++ = 'b';
        return out;
    case u'\t':
        *out++ = 't';
        return out;
    case u'\n':
        *out++ = 'n';
        return out;
    case u'\f':
        *out++ = 'f';
        return out;
    case u'\r':
        *out++ = 'r';
        return out;
    case u'"':
        *out++ = '"';
        return out;
    case u'\\':
        *out++ = '\\';
        return out;
    default:
        break;
    }
    static constexpr char hex[] = "0123456789abcdef";
    out[0] = 'u';
    // JSON wants exactly four hex digits, so leading zeros are kept: U+001F gives 001f.
    out[1] = hex[(c >> 12) & 0xF];
    out[2] = hex[(c >> 8) & 0xF];
    out[3] = hex[(c >> 4) & 0xF];
    out[4] = hex[c & 0xF];
    return out + 5;
}

// Needs room for 2 + 6 characters per code unit.
char* writeText(char* out, QStringView text) {
    *out++ = '"';
    const char16_t* unit = text.utf16();
    const char16_t* const end = unit + text.size();
    for (; unit != end; ++unit) {
        const char16_t c = *unit;
        if (c < 128 && kPlain[c])
            *out++ = static_cast<char>(c);
        else
            out = escape(out, c);
    }
    *out++ = '"';
    return out;
}

// Needs room for kMaxNumberLength characters; the value must be finite.
char* writeNumber(char* out, double value) {
    if (value == 0.0) { // also -0, which the service has no use for
        *out++ = '0';
        return out;
    }
    // Rounded to 15 digits, the doubles nearest the largest one would read back as infinity
    // (1.79769313486232E308 is past it): they are written as the largest 15-digit number below.
    constexpr double largest = 1.79769313486231e308;
    // copysign keeps the sign, so the lowest double is written as -1.79769313486231E308.
    if (std::fabs(value) > largest)
        value = std::copysign(largest, value);
    // d.dddddddddddddde±x: the value rounded to 15 significant digits.
    char scientific[32];
    // One digit before the point and 14 after it make the 15. The result has at most 22 characters
    // (sign, digit, point, 14 digits, 'e', exponent sign, three exponent digits), so it fits the
    // buffer.
    const auto formatted = std::to_chars(scientific, scientific + sizeof scientific, value,
                                         std::chars_format::scientific, 14);
    const char* p = scientific;
    if (*p == '-') {
        *out++ = '-';
        ++p;
    }
    char digits[15];
    digits[0] = *p;
    // Steps over the point, which follows the first digit: 12.5 arrives as 1.25000000000000e+01
    // and leaves 125000000000000 in digits.
    std::memcpy(digits + 1, p + 2, 14);
    p += 17; // past the digits and the 'e'
    // The sign is read by hand because std::from_chars does not accept a leading plus.
    const bool negativeExponent = *p++ == '-';
    int exponent = 0;
    std::from_chars(p, formatted.ptr, exponent);
    if (negativeExponent)
        exponent = -exponent;
    int count = 15;
    // The first digit is kept whatever it is. 0.1 + 0.2 is rounded to 3.00000000000000e-01, keeps
    // the single digit 3 and ends up as 0.3.
    while (count > 1 && digits[count - 1] == '0')
        --count;

    // Exponents from -5 to 14 are written out: 0.00001 and 123456789012345 stay plain, while
    // 0.000001 becomes 1E-6 and 1.5e20 becomes 1.5E20, without a plus sign.
    if (exponent < -5 || exponent >= 15) {
        *out++ = digits[0];
        if (count > 1) {
            *out++ = '.';
            std::memcpy(out, digits + 1, static_cast<size_t>(count - 1));
            out += count - 1;
        }
        *out++ = 'E';
        return std::to_chars(out, out + 5, exponent).ptr;
    }
    if (exponent >= 0) {
        const int integerDigits = exponent + 1;
        // Zeros fill the places that the significant digits do not reach: 1500 has digits 15 and
        // exponent 3, so four places give 1500. 12.5 has digits 125 and exponent 1, so two digits
        // go before the point and one after it.
        for (int i = 0; i < integerDigits; ++i)
            *out++ = i < count ? digits[i] : '0';
        if (count > integerDigits) {
            *out++ = '.';
            std::memcpy(out, digits + integerDigits, static_cast<size_t>(count - integerDigits));
            out += count - integerDigits;
        }
        return out;
    }
    *out++ = '0';
    *out++ = '.';
    // One zero for each place between the point and the first significant digit: exponent -3 gives
    // two, as in 0.00123.
    for (int i = -1; i > exponent; --i)
        *out++ = '0';
    std::memcpy(out, digits, static_cast<size_t>(count));
    return out + count;
}

// An output buffer sized once from an upper bound of the document; it only grows if the bound
// were ever wrong.
class Output {
public:
    explicit Output(qsizetype capacity) {
        m_buffer.resize(capacity);
        // Both pointers lead into m_buffer, so whatever reallocates it must set them again, as
        // grow() does.
        m_position = m_buffer.data();
        m_end = m_position + capacity;
    }

    void raw(std::string_view piece) {
        room(static_cast<qsizetype>(piece.size()));
        std::memcpy(m_position, piece.data(), piece.size());
        m_position += piece.size();
    }
    void boolean(bool value) { raw(value ? "true"sv : "false"sv); }
    void integer(int32_t value) {
        room(kMaxIntegerLength);
        m_position = std::to_chars(m_position, m_end, value).ptr;
    }
    void number(double value) {
        room(kMaxNumberLength);
        m_position = writeNumber(m_position, value);
    }
    void text(QStringView value) {
        room(2 + 6 * value.size());
        m_position = writeText(m_position, value);
    }

    // Cuts off the unused tail and moves the buffer out. It has to be the last call, since the
    // pointers no longer belong to m_buffer afterwards.
    QByteArray take() {
        m_buffer.truncate(m_position - m_buffer.constData());
        return std::move(m_buffer);
    }

private:
    // Has to be called with the worst-case length before anything is written at m_position.
    void room(qsizetype needed) {
        if (m_end - m_position < needed)
            grow(needed);
    }
    void grow(qsizetype needed) {
        // The offset is taken before resize(), which may move the data and leave m_position
        // dangling. Doubling keeps repeated growth cheap, and used + needed wins when a single
        // piece is larger than that.
        const qsizetype used = m_position - m_buffer.constData();
        m_buffer.resize(std::max(2 * m_buffer.size(), used + needed));
        m_position = m_buffer.data() + used;
        m_end = m_buffer.data() + m_buffer.size();
    }

    QByteArray m_buffer;
    char* m_position = nullptr;
    char* m_end = nullptr;
};

// Writes the members of one stop, each under the next key of kStopKeys.
class StopWriter {
public:
    StopWriter(Output& out, const TViagemHeader& stop, qsizetype index)
        : m_out(out), m_stop(stop), m_index(index) {}

    void text(const QString& value) {
        key();
        m_out.text(value);
    }
    void integer(int32_t value) {
        key();
        m_out.integer(value);
    }
    void number(double value) {
        // Checked before key(), while m_next still points at this member's name; key() would move
        // it on to the next one. Stops are counted from 1 in the message. The order number is
        // filled in last, so a percent sign in it cannot be taken for a placeholder.
        if (!std::isfinite(value))
            throw Platform::Failure(
                QStringLiteral("Valor numérico inválido no campo %1 da parada %2 (pedido %3).")
                    .arg(QLatin1StringView(kStopKeys[m_next]))
                    .arg(m_index + 1)
                    .arg(m_stop.OrderNumber()));
        key();
        m_out.number(value);
    }
    void list(const QStringList& values) {
        key();
        m_out.raw(kListOpen);
        for (qsizetype i = 0; i < values.size(); ++i) {
            if (i > 0)
                m_out.raw(kSeparator);
            m_out.raw(kListElement);
            m_out.text(values[i]);
        }
        m_out.raw(kListClose);
    }
    void close() {
        // Compares only the number of members written, and only in debug builds; two values in
        // swapped order pass it.
        Q_ASSERT(m_next == kStopKeys.size());
        m_out.raw(kStopClose);
    }

private:
    // Moves on by one key per call, so each member must call it exactly once, and no member may
    // follow the last key.
    void key() {
        m_out.raw(m_next == 0 ? kStopOpen : kStopMemberSeparator);
        m_out.raw(kStopKeys[m_next++]);
        m_out.raw("\":"sv);
    }

    Output& m_out;
    const TViagemHeader& m_stop;
    qsizetype m_index;
    size_t m_next = 0;
};

// The calls must stay in the order of kStopKeys, because the key comes from the position and not
// from the getter. A line added, removed or moved here needs the same change there, or the later
// values land under the wrong keys.
void writeStop(Output& out, const TViagemHeader& stop, qsizetype index) {
    StopWriter w(out, stop, index);
    w.text(stop.TripCode());
    w.text(stop.TripName());
    w.text(stop.TripExpectedStartDate());
    w.text(stop.TripExpectedEndDate());
    w.integer(stop.TripToleranceToAnticipateOpening());
    w.integer(stop.TripToleranceToDelayOpening());
    w.integer(stop.TripMaximumTime());
    w.text(stop.TripAppIntegrationCode());
    w.text(stop.TripOrganizationalUnitIntegration());
    w.text(stop.TripVehicleIntegrationCode());
    w.integer(stop.TripIdColor());
    w.text(stop.TripInitialAreaIntegrationCode());
    w.text(stop.TripEndAreaIntegrationCode());
    w.text(stop.ClientIntegrationCode());
    w.text(stop.ClientCompanyName());
    w.integer(stop.ClientType());
    w.text(stop.ClientTradingName());
    w.text(stop.ClientDocumentNumber());
    w.text(stop.ClientRegisterNumber());
    w.text(stop.OrderNumber());
    w.text(stop.OrderDocument());
    w.number(stop.OrderWeight());
    w.number(stop.OrderVolume());
    w.number(stop.OrderPrice());
    w.text(stop.OrderSalesmanIntegrationCode());
    w.text(stop.OrderContactPersonIntegrationCode());
    w.text(stop.OrderContactName());
    w.integer(stop.OrderContactDDICelPhone());
    w.integer(stop.OrderContactDDDCelPhone());
    w.text(stop.ServiceIntegrationCode());
    w.list(stop.tripEmployees());
    w.text(stop.ClientAddresIntegrationCode());
    w.text(stop.ClientAddresName());
    w.integer(stop.ServiceAddressCountry());
    w.text(stop.ServiceAddressState());
    w.text(stop.ServiceAddressCity());
    w.text(stop.ServiceAddressDistrict());
    w.text(stop.ServiceAddress());
    w.text(stop.ServiceAddressComplement());
    w.text(stop.ServiceAddressNumber());
    w.text(stop.ServiceAddressZipCode());
    w.number(stop.ServiceAddressLatitude());
    w.number(stop.ServiceAddressLongitude());
    w.integer(stop.WaypointOrder());
    w.integer(stop.WaypointEstimatedDuration());
    w.text(stop.ServiceOrderNumber());
    w.text(stop.ServiceOrderNote());
    w.close();
}

// Upper bound of the text a stop adds to the document beyond its fixed layout.
qsizetype textBound(const TViagemHeader& s) {
    // Has to list each text member that writeStop() writes; a new one belongs here too, or the
    // bound no longer covers it.
    qsizetype units =
        s.TripCode().size() + s.TripName().size() + s.TripExpectedStartDate().size() +
        s.TripExpectedEndDate().size() + s.TripAppIntegrationCode().size() +
        s.TripOrganizationalUnitIntegration().size() + s.TripVehicleIntegrationCode().size() +
        s.TripInitialAreaIntegrationCode().size() + s.TripEndAreaIntegrationCode().size() +
        s.ClientIntegrationCode().size() + s.ClientCompanyName().size() +
        s.ClientTradingName().size() + s.ClientDocumentNumber().size() +
        s.ClientRegisterNumber().size() + s.OrderNumber().size() + s.OrderDocument().size() +
        s.OrderSalesmanIntegrationCode().size() + s.OrderContactPersonIntegrationCode().size() +
        s.OrderContactName().size() + s.ServiceIntegrationCode().size() +
        s.ClientAddresIntegrationCode().size() + s.ClientAddresName().size() +
        s.ServiceAddressState().size() + s.ServiceAddressCity().size() +
        s.ServiceAddressDistrict().size() + s.ServiceAddress().size() +
        s.ServiceAddressComplement().size() + s.ServiceAddressNumber().size() +
        s.ServiceAddressZipCode().size() + s.ServiceOrderNumber().size() +
        s.ServiceOrderNote().size();
    // Six is the longest escape of one code unit, so ten accented letters count as 60. The quotes
    // are already in stopLayoutBound().
    qsizetype bound = 6 * units;
    // The number of employees varies, so each brings its own separator, indentation and two
    // quotes. The first has no separator in the output, which leaves the bound slightly high.
    for (const QString& employee : s.tripEmployees())
        bound += kSeparator.size() + kListElement.size() + 2 + 6 * employee.size();
    return bound;
}

qsizetype documentBound(const TViagemTitulo& batch) {
    qsizetype bound = 128;
    for (const TViagemHeader& stop : batch.Trips())
        bound += stopLayoutBound() + textBound(stop);
    return bound;
}

} // namespace

// Goes over the batch twice, once to measure and once to write, so the batch must not change in
// between.
QByteArray toBytes(const TViagemTitulo& batch) {
    Output out(documentBound(batch));
    out.raw(kRootOpen);
    out.boolean(batch.OptimizeRoute());
    out.raw(",\r\n  \"GenerateLatLng\":"sv);
    out.boolean(batch.GenerateLatLng());
    out.raw(",\r\n  \"FinalizePlanning\":"sv);
    out.boolean(batch.FinalizePlanning());
    out.raw(",\r\n  \"GMTOffset\":"sv);
    out.integer(batch.GMTOffset());
    out.raw(kTripsOpen);
    const auto& trips = batch.Trips();
    for (size_t i = 0; i < trips.size(); ++i) {
        if (i > 0)
            out.raw(kSeparator);
        writeStop(out, trips[i], static_cast<qsizetype>(i));
    }
    out.raw(kTripsClose);
    return out.take();
}

QString toText(const TViagemTitulo& batch) {
    // Latin-1 decoding is exact here, as keys, layout and escaped values are all ASCII.
    return QString::fromLatin1(toBytes(batch));
}

QByteArray numberText(double value) {
    // Needed before writeNumber(), which expects digits at fixed places and would misread "inf" or
    // "nan".
    if (!std::isfinite(value))
        throw Platform::Failure(QStringLiteral("Valor numérico inválido: %1.").arg(value));
    char buffer[kMaxNumberLength];
    // The buffer has no terminating zero; the length comes from the returned end pointer.
    return QByteArray(buffer, writeNumber(buffer, value) - buffer);
}

QByteArray quotedText(QStringView text) {
    // Two quotes and six characters per code unit are the worst case, so this buffer never grows.
    Output out(2 + 6 * text.size());
    out.text(text);
    return out.take();
}

} // namespace TripDocument
