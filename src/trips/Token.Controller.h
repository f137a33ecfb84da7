#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringView>

#include <cstdint>

// Reading the trip service's answers the way its clients always have: a key matches a field
// whatever its letter case, keys the object has no field for are ignored, and a missing key
// leaves the field at its default. A value of a type the field cannot hold makes the answer
// unreadable (Platform::Failure).
namespace TripAnswer {

// The value under key, in any letter case; undefined when absent. Should the object hold the
// key in more than one spelling, the exact spelling wins, else the first in the object's order.
QJsonValue valueOf(const QJsonObject& object, QStringView key);
// A text field: a string as it is, a number as its decimal text, a boolean as "true"/"false",
// null or undefined as empty. Arrays and objects are refused.
QString text(const QJsonValue& value, QStringView key);
// A 32-bit integer field: an integral number in range, or a string holding one; null or
// undefined as 0. Anything else is refused.
int32_t integer(const QJsonValue& value, QStringView key);

} // namespace TripAnswer

// The trip service's answer to a login.
class TToken {
public:
    // Why an answer is no token; the login's failure says it after its own text.
    static inline const QString NaoJson = QStringLiteral("resposta não é JSON");
    static inline const QString NaoObjeto = QStringLiteral("resposta não é um objeto JSON");

    // The login answer text read as a token. An answer that is empty, null or anything but a
    // JSON object is no token: that, and an unreadable member, throw Platform::Failure. Members
    // it does not read are not looked into.
    static TToken fromJson(const QString& answer);

    const QString& AccessToken() const { return FAccessToken; }
    // Read with the token but not used: every send logs in anew.
    int32_t ExpiresIn() const { return FExpiresIn; }

    void SetAccessToken(const QString& value) { FAccessToken = value; }
    void SetExpiresIn(int32_t value) { FExpiresIn = value; }

private:
    QString FAccessToken;
    int32_t FExpiresIn = 0;
};
