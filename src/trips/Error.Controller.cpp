#include "trips/Error.Controller.h"

#include "trips/Token.Controller.h"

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

QString TError::fLinhaResultado() const {
    return QStringLiteral("Nr\u00BAPedido ") % FServiceOrderNumber % QLatin1Char(' ') %
           FResultDescription;
}
