/*
 * Turns the answer to a trip insert into TError entries. fLista has fEntradas check the shape of
 * the whole answer, then gives each element to fromJson. A wrong shape comes back as nullopt while
 * an unreadable member throws, so callers have two kinds of failure to handle.
 */
#include "trips/Error.Controller.h"

#include "trips/Token.Controller.h"
#include "web/AnswerJson.h"

#include <QJsonArray>

TError TError::fromJson(const QJsonObject& object) {
    const auto field = [&object](QStringView key) {
        return TripAnswer::text(TripAnswer::valueOf(object, key), key);
    };
    TError entry;
    entry.SetTripVehicleIntegrationCode(field(u"TripVehicleIntegrationCode"));
    entry.SetResultDescription(field(u"ResultDescription"));
    entry.SetServiceOrderNumber(field(u"ServiceOrderNumber"));
    entry.SetTripAppIntegrationCode(field(u"TripAppIntegrationCode"));
    entry.SetTripCode(field(u"TripCode"));
    return entry;
}

std::optional<QJsonArray> TError::fEntradas(const QByteArray& answer) {
    // Keep in step with the five keys that fromJson reads.
    static const QStringList keys = {
        QStringLiteral("TripVehicleIntegrationCode"), QStringLiteral("ResultDescription"),
        QStringLiteral("ServiceOrderNumber"), QStringLiteral("TripAppIntegrationCode"),
        QStringLiteral("TripCode")};
    QJsonParseError error;
    const QJsonDocument document = Web::readAnswer(answer, keys, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QJsonArray entries = document.array();
    // One element of another type rejects the whole answer: [{}, 5] gives nullopt, whereas []
    // passes and becomes an empty list.
    for (const QJsonValue& entry : entries) {
        if (!entry.isObject())
            return std::nullopt;
    }
    return entries;
}

std::optional<std::vector<TError>> TError::fLista(const QByteArray& answer) {
    const std::optional<QJsonArray> entries = fEntradas(answer);
    if (!entries)
        return std::nullopt;
    std::vector<TError> read;
    read.reserve(size_t(entries->size()));
    // An exception from fromJson discards the entries already read.
    for (const QJsonValue& entry : *entries)
        read.push_back(fromJson(entry.toObject()));
    return read;
}

// Order 123 with the result Processado reads "NrºPedido 123 Processado".
QString TError::fLinhaResultado() const {
    return QStringLiteral("Nr\u00BAPedido ") % FServiceOrderNumber % QLatin1Char(' ') %
           FResultDescription;
}
