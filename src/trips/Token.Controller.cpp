/*
 * Builds a TToken from JSON text: Web::readAnswer() parses it, valueOf() finds each field, and
 * text() or integer() converts the value. The converters accept a number where text is expected
 * and the reverse, and take a missing or null field as empty text or 0. A value they cannot
 * convert throws a Platform::Failure that names the key.
 */
#include "trips/Token.Controller.h"

#include "platform/Failure.h"
#include "web/AnswerJson.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>
#include <limits>

namespace TripAnswer {

namespace {

[[noreturn]] void refuse(QStringView key, const char* expected) {
    throw Platform::Failure(QStringLiteral("Resposta do serviço de viagens ilegível: o campo "
                                           "\"%1\" deveria ser %2.")
                                .arg(key, QLatin1String(expected)));
}

} // namespace

// The exact spelling wins when an object holds both "AccessToken" and "accesstoken". Otherwise the
// first key that matches without regard to case is taken, and Undefined stands for a missing one.
QJsonValue valueOf(const QJsonObject& object, QStringView key) {
    const auto exact = object.constFind(key);
    if (exact != object.constEnd())
        return exact.value();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (it.key().compare(key, Qt::CaseInsensitive) == 0)
            return it.value();
    }
    return QJsonValue(QJsonValue::Undefined);
}

QString text(const QJsonValue& value, QStringView key) {
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        // Below 2^53 (9007199254740992) a double holds every integer exactly, so 12345678 becomes
        // "12345678" without an exponent. The size test also keeps the cast within qint64.
        // Fractions and larger numbers get the shortest text that reads back as the same double.
        const double number = value.toDouble();
        // Order numbers sent as JSON numbers read back as the digits the database holds.
        if (std::trunc(number) == number && std::fabs(number) < 9007199254740992.0)
            return QString::number(static_cast<qint64>(number));
        return QString::number(number, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return QString();
    default:
        refuse(key, "um texto");
    }
}

int32_t integer(const QJsonValue& value, QStringView key) {
    switch (value.type()) {
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // The range is tested on the double because casting one outside int32_t is undefined
        // behaviour. 3600.0 passes; 3600.5 and 2147483648 are refused.
        if (std::trunc(number) != number || number < std::numeric_limits<int32_t>::min() ||
            number > std::numeric_limits<int32_t>::max())
            refuse(key, "um número inteiro de 32 bits");
        return static_cast<int32_t>(number);
    }
    case QJsonValue::String: {
        bool ok = false;
        // "3600" is accepted, but an empty string is refused, unlike null, which gives 0.
        const int32_t number = value.toString().toInt(&ok);
        if (!ok)
            refuse(key, "um número inteiro de 32 bits");
        return number;
    }
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return 0;
    default:
        refuse(key, "um número inteiro de 32 bits");
    }
}

} // namespace TripAnswer

TToken TToken::fromJson(const QString& answer) {
    QJsonParseError error;
    const QJsonDocument document = Web::readAnswer(
        answer.toUtf8(), {QStringLiteral("AccessToken"), QStringLiteral("ExpiresIn")}, &error);
    // Tested before the object check so that malformed text is reported as NaoJson, and valid JSON
    // of another shape, such as an array, as NaoObjeto.
    if (error.error != QJsonParseError::NoError)
        throw Platform::Failure(NaoJson);
    if (!document.isObject())
        throw Platform::Failure(NaoObjeto);
    const QJsonObject object = document.object();
    TToken token;
    token.SetAccessToken(
        TripAnswer::text(TripAnswer::valueOf(object, u"AccessToken"), u"AccessToken"));
    token.SetExpiresIn(
        TripAnswer::integer(TripAnswer::valueOf(object, u"ExpiresIn"), u"ExpiresIn"));
    return token;
}
