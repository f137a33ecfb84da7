// The geocoding service's answer: any text gives an answer, no answer or a Platform::Failure,
// never a crash; an answer read gives the results and coordinates Qt's own reader finds in the
// same text, in order.
#include "Check.h"

#include "geolocation/Geolocalizacao.Controller.Result.h"
#include "platform/Failure.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>
#include <cstring>

namespace {

// Same bits, so a NaN the reader could never produce is told apart from 0 and -0 from 0.
bool same(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

double coordinate(const QJsonObject& location, const char* member) {
    const QJsonValue value = location.value(QLatin1String(member));
    return value.isDouble() ? value.toDouble() : 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    std::unique_ptr<TGeolocalizacaoResult> answer;
    try {
        answer = TGeolocalizacaoResult::fromJson(text);
    } catch (const Platform::Failure& failure) {
        FUZZ_CHECK(!failure.text().isEmpty());
        return 0;
    }
    const QString trimmed = text.trimmed();
    if (!answer) {
        FUZZ_CHECK(trimmed.isEmpty() || trimmed == QLatin1String("null"));
        return 0;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(trimmed.toUtf8(), &error);
    FUZZ_CHECK(error.error == QJsonParseError::NoError && document.isObject());
    const QJsonObject root = document.object();
    const QJsonArray results = root.value(QLatin1String("results")).toArray();
    FUZZ_CHECK(qsizetype(answer->results().size()) == results.size());
    for (qsizetype i = 0; i < results.size(); ++i) {
        const QJsonObject location = results.at(i)
                                         .toObject()
                                         .value(QLatin1String("geometry"))
                                         .toObject()
                                         .value(QLatin1String("location"))
                                         .toObject();
        const TLatLong& read = answer->results()[size_t(i)].geometry().location();
        FUZZ_CHECK(same(read.lat(), coordinate(location, "lat")));
        FUZZ_CHECK(same(read.lng(), coordinate(location, "lng")));
    }
    FUZZ_CHECK(answer->status() == root.value(QLatin1String("status")).toString());
    FUZZ_CHECK(answer->error_message() == root.value(QLatin1String("error_message")).toString());
    return 0;
}
