/*
 * Turns the geocoding service's JSON text into a TGeolocalizacaoResult. fromJson walks the
 * document from the root and reads its members through small helpers that share one rule: absent
 * or null gives an empty value, and a wrong kind goes to refuse, which throws. The status is
 * carried over as text without being judged here.
 */
#include "geolocation/Geolocalizacao.Controller.Result.h"

#include "platform/Failure.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace {

// Does not return, so the conversion after each check is reached only with the right kind; Qt's
// own conversions would quietly give an empty value or 0 instead of failing.
[[noreturn]] void refuse(const char* member, const char* expected) {
    throw Platform::Failure(
        QStringLiteral("Resposta do serviço de geolocalização ilegível: \"%1\" deveria ser %2.")
            .arg(QLatin1String(member), QLatin1String(expected)));
}

// A member that must be an object when present; an empty object when absent or null.
QJsonObject object(const QJsonObject& parent, const char* member) {
    const QJsonValue value = parent.value(QLatin1String(member));
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isObject())
        refuse(member, "um objeto");
    return value.toObject();
}

// An absent coordinate and a 0 sent by the service read alike. A number in quotes, such as
// "-23.5", is a string and throws.
double number(const QJsonObject& parent, const char* member) {
    const QJsonValue value = parent.value(QLatin1String(member));
    if (value.isUndefined() || value.isNull())
        return 0;
    if (!value.isDouble())
        refuse(member, "um número");
    return value.toDouble();
}

QString textMember(const QJsonObject& parent, const char* member) {
    const QJsonValue value = parent.value(QLatin1String(member));
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isString())
        refuse(member, "um texto");
    return value.toString();
}

} // namespace

std::unique_ptr<TGeolocalizacaoResult> TGeolocalizacaoResult::fromJson(const QString& text) {
    const QString trimmed = text.trimmed();
    // Tested before parsing, because neither text is a JSON object and both would otherwise end in
    // the throw below.
    if (trimmed.isEmpty() || trimmed == QLatin1String("null"))
        return nullptr;

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(trimmed.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw Platform::Failure(
            QStringLiteral("O serviço de geolocalização não respondeu com um objeto JSON."));
    const QJsonObject root = document.object();

    // Filled locally and returned only when complete, so a throw halfway hands no partial answer
    // to the caller.
    auto result = std::make_unique<TGeolocalizacaoResult>();
    const QJsonValue results = root.value(QLatin1String("results"));
    if (!results.isUndefined() && !results.isNull()) {
        if (!results.isArray())
            refuse("results", "uma lista");
        const QJsonArray list = results.toArray();
        result->Fresults.reserve(size_t(list.size()));
        for (const QJsonValue& entry : list) {
            if (!entry.isObject())
                refuse("results", "uma lista de objetos");
            // The calls nest without a check between them: for an entry {} the inner one gives an
            // empty object, the outer one finds no "location" in it, and the entry is still added
            // with 0 and 0. The list thus keeps one element per result, in the service's order.
            const QJsonObject location =
                object(object(entry.toObject(), "geometry"), "location");
            TGeometry geometry;
            geometry.Fgeometry.Flocation.Flat = number(location, "lat");
            geometry.Fgeometry.Flocation.Flng = number(location, "lng");
            result->Fresults.push_back(geometry);
        }
    }
    // Read even when "results" is absent or empty, since a refusal may carry nothing but these two
    // texts.
    result->Fstatus = textMember(root, "status");
    result->Ferror_message = textMember(root, "error_message");
    return result;
}
