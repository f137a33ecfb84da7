#include "GeoSandbox.h"

#include "httpserver/LocalServer.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include <cmath>

namespace {

const QString Ok = QStringLiteral("OK");
const QString ZeroResults = QStringLiteral("ZERO_RESULTS");
const QString Denied = QStringLiteral("REQUEST_DENIED");
const QString OverLimit = QStringLiteral("OVER_QUERY_LIMIT");
const QString Invalid = QStringLiteral("INVALID_REQUEST");

// Google's own texts for the refusals the sandbox gives.
QString messageFor(const QString& status, bool keyMissing) {
    if (status == Denied)
        return keyMissing ? QStringLiteral("You must use an API key to authenticate each request "
                                           "to Google Maps Platform APIs.")
                          : QStringLiteral("The provided API key is invalid. ");
    if (status == OverLimit)
        return QStringLiteral("You have exceeded your rate-limit for this API.");
    if (status == Invalid)
        return QStringLiteral("Invalid request. Missing the 'address', 'components', 'latlng' or "
                              "'place_id' parameter.");
    return {};
}

double rounded7(double value) {
    return std::round(value * 1e7) / 1e7;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

GeoSandbox::GeoSandbox(Options options) : m_options(std::move(options)) {}

bool GeoSandbox::decodeComponent(const QByteArray& raw, QString& decoded) {
    QByteArray bytes;
    bytes.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        const auto u = static_cast<unsigned char>(c);
        if (c == '+') {
            bytes += ' ';
        } else if (c == '%') {
            if (i + 2 >= raw.size())
                return false;
            const int high = hexValue(raw[i + 1]);
            const int low = hexValue(raw[i + 2]);
            if (high < 0 || low < 0)
                return false;
            bytes += char(high * 16 + low);
            i += 2;
        } else if (u <= 0x20 || u >= 0x7f) {
            return false;
        } else {
            bytes += c;
        }
    }
    decoded = QString::fromUtf8(bytes);
    return true;
}

std::pair<double, double> GeoSandbox::coordinatesFor(const QString& address) {
    const QByteArray digest = QCryptographicHash::hash(address.simplified().toLower().toUtf8(),
                                                       QCryptographicHash::Sha256);
    const double a = qFromBigEndian<quint32>(digest.constData()) / 4294967296.0;
    const double b = qFromBigEndian<quint32>(digest.constData() + 4) / 4294967296.0;
    // A box wholly on Brazilian land (from Mato Grosso to Bahia and Minas Gerais).
    return {rounded7(-20.0 + 10.0 * a), rounded7(-52.0 + 10.0 * b)};
}

void GeoSandbox::refuseNext(const QString& status, int count) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_refuseStatus = status;
    m_refuseCount = count;
}

QList<GeoSandbox::Query> GeoSandbox::queries() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_queries;
}

bool GeoSandbox::overLimit() {
    if (m_options.limitPerSecond <= 0)
        return false;
    const auto now = std::chrono::steady_clock::now();
    while (!m_recent.empty() && now - m_recent.front() >= std::chrono::seconds(1))
        m_recent.pop_front();
    if (int(m_recent.size()) >= m_options.limitPerSecond)
        return true;
    m_recent.push_back(now);
    return false;
}

QByteArray GeoSandbox::answer(const QString& status, const QString& address) {
    QJsonObject root;
    QJsonArray results;
    if (status == Ok) {
        std::pair<double, double> point = coordinatesFor(address);
        for (auto it = m_options.fixed.constBegin(); it != m_options.fixed.constEnd(); ++it) {
            if (address.contains(it.key(), Qt::CaseInsensitive)) {
                point = it.value();
                break;
            }
        }
        const QJsonObject location{{QStringLiteral("lat"), point.first},
                                   {QStringLiteral("lng"), point.second}};
        const QJsonObject corner{{QStringLiteral("lat"), point.first + 0.001},
                                 {QStringLiteral("lng"), point.second + 0.001}};
        results.append(QJsonObject{
            {QStringLiteral("address_components"), QJsonArray()},
            {QStringLiteral("formatted_address"), QString(address + QStringLiteral(", Brasil"))},
            {QStringLiteral("geometry"),
             QJsonObject{{QStringLiteral("location"), location},
                         {QStringLiteral("location_type"), QStringLiteral("APPROXIMATE")},
                         {QStringLiteral("viewport"),
                          QJsonObject{{QStringLiteral("northeast"), corner},
                                      {QStringLiteral("southwest"), location}}}}},
            {QStringLiteral("place_id"),
             QString::fromLatin1(
                 QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Md5).toHex())},
            {QStringLiteral("types"), QJsonArray{QStringLiteral("street_address")}},
        });
    }
    root.insert(QStringLiteral("results"), results);
    root.insert(QStringLiteral("status"), status);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

GeoSandbox::Reply GeoSandbox::handle(const QByteArray& method, const QByteArray& path,
                                     const QByteArray& rawQuery) {
    if (path != "/geocode/json")
        return {404, QByteArrayLiteral("Not Found")};
    if (method != "GET")
        return {405, QByteArrayLiteral("Method Not Allowed")};

    Query query;
    query.raw = rawQuery;
    bool hasAddress = false;
    bool hasKey = false;
    for (const QByteArray& pair : rawQuery.split('&')) {
        const qsizetype equals = pair.indexOf('=');
        const QByteArray name = equals < 0 ? pair : pair.left(equals);
        const QByteArray value = equals < 0 ? QByteArray() : pair.mid(equals + 1);
        QString decoded;
        if (!decodeComponent(value, decoded))
            return {400, QByteArrayLiteral("Bad Request: the query is not properly escaped")};
        if (name == "address") {
            query.address = decoded;
            hasAddress = !decoded.isEmpty();
        } else if (name == "key") {
            query.key = decoded;
            hasKey = !decoded.isEmpty();
        }
    }

    const std::lock_guard<std::mutex> lock(m_mutex);
    if (!hasKey || query.key != m_options.key) {
        query.status = Denied;
    } else if (m_refuseCount > 0) {
        --m_refuseCount;
        query.status = m_refuseStatus;
    } else if (overLimit()) {
        query.status = OverLimit;
    } else if (!hasAddress) {
        query.status = Invalid;
    } else {
        query.status = Ok;
        for (const QString& miss : m_options.misses)
            if (!miss.isEmpty() && query.address.contains(miss, Qt::CaseInsensitive))
                query.status = ZeroResults;
    }
    m_queries.append(query);
    log(query);

    QByteArray body = answer(query.status, query.address);
    const QString message = messageFor(query.status, !hasKey);
    if (!message.isEmpty()) {
        QJsonObject root = QJsonDocument::fromJson(body).object();
        root.insert(QStringLiteral("error_message"), message);
        body = QJsonDocument(root).toJson(QJsonDocument::Indented);
    }
    return {200, body};
}

void GeoSandbox::log(const Query& query) {
    if (m_options.logFile.isEmpty())
        return;
    QFile file(m_options.logFile);
    if (!file.open(QIODevice::Append | QIODevice::Text))
        return;
    // Never the key: the log says only whether it was the right one.
    const QString line =
        QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) % u'\t' % query.status %
        u'\t' % (query.key == m_options.key ? QStringLiteral("chave-ok") : QStringLiteral("chave-errada")) %
        u'\t' % query.address % u'\n';
    file.write(line.toUtf8());
}

void GeoSandbox::serve(LocalHttp::Server& server) {
    server.setHandler([this](const LocalHttp::Request& incoming) {
        const Reply reply = handle(QByteArray::fromStdString(incoming.method),
                                   QByteArray::fromStdString(incoming.path()),
                                   QByteArray::fromStdString(incoming.query()));
        return LocalHttp::Answer::text(reply.status, reply.body.toStdString(),
                                       reply.status == 200 ? "application/json; charset=UTF-8"
                                                           : "text/plain; charset=utf-8");
    });
}
