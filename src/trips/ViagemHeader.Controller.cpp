#include "trips/ViagemHeader.Controller.h"

#include "platform/Clock.h"
#include "platform/Failure.h"

QString TViagemHeader::fDataHoraPrevista(const QDate& date, const QTime& timeOfDay) {
    // The service reads a four-digit year; anything else would be sent as a malformed date.
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        throw Platform::Failure(QStringLiteral("Data inválida para a viagem."));
    return date.toString(QStringLiteral("yyyy-MM-dd")) % QLatin1Char('T') %
           timeOfDay.toString(QStringLiteral("HH:mm:ss.zzz")) % QLatin1Char('Z');
}

void TViagemHeader::pDefineHorariosPrevistos(const QDate& issueDate, const QDate& arrivalDate) {
    // One reading, so the end is exactly one hour after the start even across a second.
    const QTime now = Platform::Clock::now().time();
    QString start = fDataHoraPrevista(issueDate, now);
    QString end = fDataHoraPrevista(arrivalDate, now.addSecs(3600));
    FTripExpectedStartDate = std::move(start);
    FTripExpectedEndDate = std::move(end);
}
