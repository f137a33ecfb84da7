// The trip document writer: texts and numbers taken from the input, written, read back by
// Qt's JSON reader, give the values put in (numbers to the 15 significant digits written).
#include "Check.h"

#include "platform/Failure.h"
#include "trips/TripDocument.h"
#include "trips/ViagemTitulo.Controller.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first eight bytes become the number, so a shorter input has nothing to test.
    if (size < 8)
        return 0;
    double number = 0;
    // Copying raw bytes lets any bit pattern reach the writer, NaN and the infinities included,
    // with no alignment demand on data.
    std::memcpy(&number, data, sizeof number);
    // NUL separates the texts. value(i) gives an empty array for a part that is absent, so "abc"
    // after the number means name "abc" with empty order and address; parts past the third are
    // ignored.
    const QList<QByteArray> parts =
        QByteArray(reinterpret_cast<const char*>(data) + 8, qsizetype(size - 8)).split('\0');
    const QString name = QString::fromUtf8(parts.value(0));
    const QString order = QString::fromUtf8(parts.value(1));
    const QString address = QString::fromUtf8(parts.value(2));

    TViagemTitulo batch;
    batch.pCriaArrayTrips(2);
    batch.Trip(0).SetClientCompanyName(name);
    batch.Trip(0).SetOrderNumber(order);
    batch.Trip(1).SetServiceAddress(address);
    batch.Trip(1).SetOrderWeight(number);

    QByteArray bytes;
    try {
        bytes = TripDocument::toBytes(batch);
    } catch (const Platform::Failure&) {
        // A refusal is accepted only for NaN or an infinity; refusing a finite number fails the
        // harness.
        FUZZ_CHECK(!std::isfinite(number));
        return 0;
    }
    // Text outside ASCII has to arrive escaped. Bytes from 0x80 up fail whether char is signed
    // (negative) or unsigned (above 0x7E).
    for (const char c : bytes)
        FUZZ_CHECK(c == '\r' || c == '\n' || (c >= 0x20 && c < 0x7F));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    FUZZ_CHECK(error.error == QJsonParseError::NoError);
    const QJsonArray trips = document.object().value(QLatin1String("Trips")).toArray();
    FUZZ_CHECK(trips.size() == 2);
    const QJsonObject first = trips[0].toObject();
    const QJsonObject second = trips[1].toObject();
    FUZZ_CHECK(first.value(QLatin1String("ClientCompanyName")).toString() == name);
    FUZZ_CHECK(first.value(QLatin1String("OrderNumber")).toString() == order);
    FUZZ_CHECK(second.value(QLatin1String("ServiceAddress")).toString() == address);
    const double read = second.value(QLatin1String("OrderWeight")).toDouble();
    // Rounding to 15 digits shifts a value by at most about 5e-15 of itself, so 1e-14 leaves room:
    // 1000 may be off by 1e-11. Subnormal numbers carry fewer digits, hence the separate rule near
    // zero.
    FUZZ_CHECK(std::fabs(read - number) <= std::fabs(number) * 1e-14 ||
               (std::fabs(number) < 1e-300 && std::fabs(read) < 1e-300));
    return 0;
}
