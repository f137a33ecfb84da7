/*
 * Imitates a trip service with two calls: a login that hands out a token and an insert that takes
 * a JSON document of stops. serve turns each server request into a Request with decoded path and
 * query, handle picks the call, and login or insert builds the Reply. insert relies on validate,
 * which checks the document against the tables kRoot and kStop; only a document without fault
 * reaches the loop that gives each stop its result. The mutex guards the file sequence and the
 * list of saved names, which change between requests.
 */
#include "TripSandbox.h"

#include "httpserver/LocalServer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QUrl>
#include <QUuid>

#include <array>
#include <cmath>
#include <limits>

namespace {

// Integer is narrower than Number: 5 fits both, 2.5 only Number. StopList asks for an array alone,
// while TextList also checks the elements.
enum class Kind { Text, Integer, Number, TextList, Boolean, StopList };

struct Member {
    const char* key;
    Kind kind;
};

// The array size must equal the number of rows: a larger size would leave entries with a null key,
// which checkMembers would demand as a member with an empty name.
constexpr std::array<Member, 5> kRoot{{
    {"OptimizeRoute", Kind::Boolean},
    {"GenerateLatLng", Kind::Boolean},
    {"FinalizePlanning", Kind::Boolean},
    {"GMTOffset", Kind::Integer},
    {"Trips", Kind::StopList},
}};

// Keys are compared letter for letter, so spellings such as "ClientAddresName" and the small first
// letter of "tripEmployees" are part of the format.
constexpr std::array<Member, 47> kStop{{
    {"TripCode", Kind::Text},
    {"TripName", Kind::Text},
    {"TripExpectedStartDate", Kind::Text},
    {"TripExpectedEndDate", Kind::Text},
    {"TripToleranceToAnticipateOpening", Kind::Integer},
    {"TripToleranceToDelayOpening", Kind::Integer},
    {"TripMaximumTime", Kind::Integer},
    {"TripAppIntegrationCode", Kind::Text},
    {"TripOrganizationalUnitIntegration", Kind::Text},
    {"TripVehicleIntegrationCode", Kind::Text},
    {"TripIdColor", Kind::Integer},
    {"TripInitialAreaIntegrationCode", Kind::Text},
    {"TripEndAreaIntegrationCode", Kind::Text},
    {"ClientIntegrationCode", Kind::Text},
    {"ClientCompanyName", Kind::Text},
    {"ClientType", Kind::Integer},
    {"ClientTradingName", Kind::Text},
    {"ClientDocumentNumber", Kind::Text},
    {"ClientRegisterNumber", Kind::Text},
    {"OrderNumber", Kind::Text},
    {"OrderDocument", Kind::Text},
    {"OrderWeight", Kind::Number},
    {"OrderVolume", Kind::Number},
    {"OrderPrice", Kind::Number},
    {"OrderSalesmanIntegrationCode", Kind::Text},
    {"OrderContactPersonIntegrationCode", Kind::Text},
    {"OrderContactName", Kind::Text},
    {"OrderContactDDICelPhone", Kind::Integer},
    {"OrderContactDDDCelPhone", Kind::Integer},
    {"ServiceIntegrationCode", Kind::Text},
    {"tripEmployees", Kind::TextList},
    {"ClientAddresIntegrationCode", Kind::Text},
    {"ClientAddresName", Kind::Text},
    {"ServiceAddressCountry", Kind::Integer},
    {"ServiceAddressState", Kind::Text},
    {"ServiceAddressCity", Kind::Text},
    {"ServiceAddressDistrict", Kind::Text},
    {"ServiceAddress", Kind::Text},
    {"ServiceAddressComplement", Kind::Text},
    {"ServiceAddressNumber", Kind::Text},
    {"ServiceAddressZipCode", Kind::Text},
    {"ServiceAddressLatitude", Kind::Number},
    {"ServiceAddressLongitude", Kind::Number},
    {"WaypointOrder", Kind::Integer},
    {"WaypointEstimatedDuration", Kind::Integer},
    {"ServiceOrderNumber", Kind::Text},
    {"ServiceOrderNote", Kind::Text},
}};

// JSON has a single number type, so integers are told by value: 3 and 3.0 pass, 3.5 fails at
// trunc, and 2147483648 exceeds the upper limit by one.
bool isInt32(const QJsonValue& value) {
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    return std::trunc(number) == number && number >= std::numeric_limits<int32_t>::min() &&
           number <= std::numeric_limits<int32_t>::max();
}

bool hasKind(const QJsonValue& value, Kind kind) {
    switch (kind) {
    case Kind::Text:
        return value.isString();
    case Kind::Integer:
        return isInt32(value);
    case Kind::Number:
        return value.isDouble();
    case Kind::Boolean:
        return value.isBool();
    case Kind::StopList:
        return value.isArray();
    case Kind::TextList: {
        if (!value.isArray())
            return false;
        const QJsonArray list = value.toArray();
        // all_of is true for an empty range, so [] passes as a list of texts.
        return std::all_of(list.begin(), list.end(),
                           [](const QJsonValue& v) { return v.isString(); });
    }
    }
    return false;
}

// Returns the first fault, prefixed with where, or an empty string if the object has exactly the N
// members with the right kinds. Missing or mistyped members are reported in table order, before
// unknown ones.
template <size_t N>
QString checkMembers(const QJsonObject& object, const std::array<Member, N>& members,
                     const QString& where) {
    for (const Member& member : members) {
        const QString key = QString::fromLatin1(member.key);
        if (!object.contains(key))
            return QStringLiteral("%1: falta o membro \"%2\"").arg(where, key);
        if (!hasKind(object.value(key), member.kind))
            return QStringLiteral("%1: o membro \"%2\" tem o tipo errado").arg(where, key);
    }
    // All N keys are known to be present here and an object holds each key once, so a different
    // size means extra members: with 6 members against the 5 of kRoot, the loop names the sixth.
    if (object.size() != qsizetype(N)) {
        for (auto it = object.begin(); it != object.end(); ++it) {
            const bool known = std::any_of(members.begin(), members.end(), [&](const Member& m) {
                return it.key() == QLatin1String(m.key);
            });
            if (!known)
                return QStringLiteral("%1: membro desconhecido \"%2\"").arg(where, it.key());
        }
    }
    return QString();
}

// Query components as form decoding reads them: "+" is a blank, "%XX" a byte of UTF-8.
QMap<QString, QString> decodeQuery(const std::string& query) {
    // Blanks are put in before percent decoding, so an encoded plus survives: "a+b%2Bc" becomes "a
    // b+c". Splitting happens on the raw text, so "%26" does not cut a value.
    const auto decode = [](QByteArray part) {
        part.replace('+', ' ');
        return QUrl::fromPercentEncoding(part);
    };
    QMap<QString, QString> values;
    for (const QByteArray& pair : QByteArray::fromStdString(query).split('&')) {
        if (pair.isEmpty())
            continue;
        // A name without "=" is stored with an empty value and still counts as given in login's
        // contains test. Of several equal names the first wins.
        const qsizetype equals = pair.indexOf('=');
        const QString name = decode(equals < 0 ? pair : pair.left(equals));
        if (!values.contains(name))
            values.insert(name, equals < 0 ? QString() : decode(pair.mid(equals + 1)));
    }
    return values;
}

QByteArray jsonOf(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

TripSandbox::Reply errorReply(int status, const QString& message) {
    TripSandbox::Reply reply;
    reply.status = status;
    reply.body = jsonOf(QJsonObject{{QStringLiteral("Message"), message}});
    return reply;
}

} // namespace

TripSandbox::TripSandbox(Options options) : m_options(std::move(options)) {
    // Without a configured token the sandbox makes up a random one, which login hands out and
    // insert expects while the object lives.
    if (m_options.token.isEmpty())
        m_options.token = QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!m_options.folder.isEmpty())
        QDir().mkpath(m_options.folder);
}

// Returns a copy taken under the lock, so later inserts do not change the caller's list. It is
// empty when no folder is set.
QStringList TripSandbox::documents() const {
    const std::lock_guard lock(m_mutex);
    return m_documents;
}

void TripSandbox::serve(LocalHttp::Server& server) {
    server.setHandler([this](const LocalHttp::Request& incoming) {
        Request request;
        request.method = QByteArray::fromStdString(incoming.method);
        request.path = QUrl::fromPercentEncoding(QByteArray::fromStdString(incoming.path()));
        request.query = decodeQuery(incoming.query());
        // The values are joined because insert compares the whole text: for the token abc, a
        // repeated header gives "abc, abc" and is refused.
        QByteArrayList authorization;
        for (const std::string& value : incoming.headerValues("Authorization"))
            authorization.append(QByteArray::fromStdString(value));
        request.authorization = authorization.join(", ");
        request.contentType = QByteArray::fromStdString(incoming.header("Content-Type"));
        request.body = QByteArray::fromStdString(incoming.body);
        const Reply reply = handle(request);
        return LocalHttp::Answer::text(reply.status, reply.body.toStdString(),
                                       reply.contentType.toStdString());
    });
}

// The path is tested before the method: GET on an unknown path gives 404, GET on /Login gives 405.
TripSandbox::Reply TripSandbox::handle(const Request& request) {
    const bool isLogin = request.path == QLatin1String("/Login");
    const bool isInsert = request.path == QLatin1String("/Trip/Trip/Insert");
    if (!isLogin && !isInsert)
        return errorReply(404, QStringLiteral("Recurso inexistente: %1").arg(request.path));
    if (request.method != "POST")
        return errorReply(405, QStringLiteral("Use POST."));
    return isLogin ? login(request) : insert(request);
}

TripSandbox::Reply TripSandbox::login(const Request& request) const {
    if (!request.query.contains(QStringLiteral("Username")) ||
        !request.query.contains(QStringLiteral("Password")))
        return errorReply(400, QStringLiteral("Informe Username e Password."));
    if (request.query.value(QStringLiteral("Username")) != m_options.user ||
        request.query.value(QStringLiteral("Password")) != m_options.password)
        return errorReply(401, QStringLiteral("Usuário ou senha inválidos."));
    Reply reply;
    reply.body = jsonOf(QJsonObject{{QStringLiteral("AccessToken"), m_options.token},
                                    {QStringLiteral("ExpiresIn"), 3600}});
    return reply;
}

TripSandbox::Reply TripSandbox::insert(const Request& request) {
    // The header must hold the bare token, with no scheme word before it. A request that fails
    // here is neither validated nor saved.
    if (request.authorization != m_options.token.toUtf8())
        return errorReply(401, QStringLiteral("Token de acesso ausente ou inválido."));
    // Every document that reaches the service is kept, a refused one too: that is the one
    // worth looking at.
    const QString fault = validate(request.body);
    {
        // Held through numbering, writing and listing, so the names in m_documents follow the
        // sequence; released before the results are built.
        const std::lock_guard lock(m_mutex);
        if (!m_options.folder.isEmpty()) {
            // The padded sequence keeps two documents of the same millisecond apart: the seventh,
            // if refused, ends in "-0007-recusada.json".
            const QString name =
                QStringLiteral("viagem-%1-%2%3.json")
                    .arg(QDateTime::currentDateTime().toString(
                        QStringLiteral("yyyyMMdd-HHmmss-zzz")))
                    .arg(++m_sequence, 4, 10, QLatin1Char('0'))
                    .arg(fault.isEmpty() ? QString() : QStringLiteral("-recusada"));
            QFile file(QDir(m_options.folder).filePath(name));
            // A short write counts as failure, and flush brings out errors that buffering could
            // hide until the file closes. The name is listed only after all three steps succeed.
            if (!file.open(QIODevice::WriteOnly) ||
                file.write(request.body) != request.body.size() || !file.flush())
                return errorReply(500, QStringLiteral("Não foi possível guardar o documento."));
            m_documents.append(file.fileName());
        }
    }
    // A prefix test, so "application/json; charset=utf-8" passes. It follows the saving, so a
    // document sent with another type is kept and then refused.
    if (!request.contentType.startsWith("application/json"))
        return errorReply(415,
                          QStringLiteral("O documento deve ser enviado como application/json."));
    if (!fault.isEmpty())
        return errorReply(400, fault);

    QJsonArray results;
    // Since validate found no fault, the members read below exist with the right kinds. An empty
    // Trips gives an empty result array.
    const QJsonArray stops =
        QJsonDocument::fromJson(request.body).object().value(QStringLiteral("Trips")).toArray();
    for (const QJsonValue& value : stops) {
        const QJsonObject stop = value.toObject();
        const QString order = stop.value(QStringLiteral("ServiceOrderNumber")).toString();
        QString result = QStringLiteral("Processado");
        // A configured rejection goes first, whatever the coordinates. Otherwise both must be zero
        // to count as absent: latitude 0 with longitude -46.6 is still "Processado".
        if (m_options.rejections.contains(order))
            result = m_options.rejections.value(order);
        else if (stop.value(QStringLiteral("ServiceAddressLatitude")).toDouble() == 0.0 &&
                 stop.value(QStringLiteral("ServiceAddressLongitude")).toDouble() == 0.0)
            result = QStringLiteral("Sem coordenadas");
        results.append(QJsonObject{
            {QStringLiteral("TripVehicleIntegrationCode"),
             stop.value(QStringLiteral("TripVehicleIntegrationCode"))},
            {QStringLiteral("ResultDescription"), result},
            {QStringLiteral("ServiceOrderNumber"), order},
            {QStringLiteral("TripAppIntegrationCode"),
             stop.value(QStringLiteral("TripAppIntegrationCode"))},
            {QStringLiteral("TripCode"), stop.value(QStringLiteral("TripCode"))},
        });
    }
    Reply reply;
    reply.body = QJsonDocument(results).toJson(QJsonDocument::Compact);
    return reply;
}

QString TripSandbox::validate(const QByteArray& document) {
    for (const char byte : document) {
        if (static_cast<unsigned char>(byte) > 126)
            return QStringLiteral("O documento contém bytes fora do ASCII.");
    }
    QJsonParseError error;
    const QJsonDocument parsed = QJsonDocument::fromJson(document, &error);
    if (error.error != QJsonParseError::NoError)
        return QStringLiteral("JSON inválido na posição %1: %2")
            .arg(error.offset)
            .arg(error.errorString());
    if (!parsed.isObject())
        return QStringLiteral("O documento deve ser um objeto.");
    const QJsonObject root = parsed.object();
    // The root goes first, so Trips is known to be an array before toArray, which would turn a
    // wrong type into an empty list.
    QString fault = checkMembers(root, kRoot, QStringLiteral("raiz"));
    if (!fault.isEmpty())
        return fault;
    const QJsonArray stops = root.value(QStringLiteral("Trips")).toArray();
    for (qsizetype i = 0; i < stops.size(); ++i) {
        // Indexes start at 0, so a fault in the second stop is reported under "Trips[1]".
        const QString where = QStringLiteral("Trips[%1]").arg(i);
        if (!stops.at(i).isObject())
            return QStringLiteral("%1 deve ser um objeto").arg(where);
        fault = checkMembers(stops.at(i).toObject(), kStop, where);
        if (!fault.isEmpty())
            return fault;
    }
    return QString();
}
