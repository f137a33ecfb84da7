/*
 * Answers company lookups from a map that readMap fills from a text file and the constructor
 * rekeys by digits alone. serve hands each request to answer, which tests the resource, then the
 * credentials, then the CNPJ, and returns at the first failure, so an unknown path gets 404 even
 * without a password.
 */
#include "LookupSandbox.h"

#include "httpserver/LocalServer.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include <stdexcept>

namespace {

QString digitsOf(const QString& cnpj) {
    QString digits;
    for (const QChar c : cnpj)
        if (c.isDigit())
            digits += c;
    return digits;
}

LocalHttp::Answer json(int status, const QJsonObject& object) {
    return LocalHttp::Answer::text(
        status, QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString(),
        "application/json; charset=utf-8");
}

LocalHttp::Answer message(int status, const QString& text) {
    return json(status, QJsonObject{{QStringLiteral("mensagem"), text}});
}

} // namespace

LookupSandbox::LookupSandbox(Options options) : m_password(std::move(options.password)) {
    // Keys that differ only in their mask collapse into one entry, and the last in QMap's key
    // order wins: "12345678000190" sorts after "12.345.678/0001-90", so its path is kept.
    for (auto it = options.paths.cbegin(); it != options.paths.cend(); ++it)
        m_pathsByDigits.insert(digitsOf(it.key()), it.value());
}

void LookupSandbox::serve(LocalHttp::Server& server) const {
    server.setHandler([this](const LocalHttp::Request& request) { return answer(request); });
}

LocalHttp::Answer LookupSandbox::answer(const LocalHttp::Request& request) const {
    if (request.method != "GET" || request.path() != "/ConexaoServidor")
        return message(404, QStringLiteral("Recurso não encontrado."));

    const QByteArray credentials = QByteArray(UserName) + ':' + m_password.toUtf8();
    if (request.header("Authorization") != "Basic " + credentials.toBase64().toStdString()) {
        LocalHttp::Answer refused = message(401, QStringLiteral("Usuário ou senha inválidos."));
        // HTTP expects a 401 to name its scheme, so that a client knows to send Basic credentials.
        refused.headers.emplace_back("WWW-Authenticate", "Basic realm=\"ConexaoServidor\"");
        return refused;
    }

    const QUrlQuery query(QString::fromStdString(request.query()));
    const QString cnpj = query.queryItemValue(QStringLiteral("cnpj"), QUrl::FullyDecoded);
    const auto found = m_pathsByDigits.constFind(digitsOf(cnpj));
    if (cnpj.isEmpty() || found == m_pathsByDigits.cend())
        return message(404, QStringLiteral("Nenhuma empresa com o CNPJ \"%1\".").arg(cnpj));

    // The copy takes the replacement, leaving the stored path unchanged for later requests.
    QString written = *found;
    written.replace(QLatin1Char('\\'), QLatin1Char('-'));
    return json(200, QJsonObject{{QStringLiteral("caminho"), written}});
}

QMap<QString, QString> LookupSandbox::readMap(const QString& file) {
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly | QIODevice::Text))
        throw std::runtime_error("não foi possível ler " + file.toStdString() + ": " +
                                 input.errorString().toStdString());
    QMap<QString, QString> paths;
    int number = 0;
    while (!input.atEnd()) {
        // Skipped lines count too, so the number in an error matches the one an editor shows.
        ++number;
        const QString line = QString::fromUtf8(input.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Zero is refused as well as -1, since "=path" has no CNPJ. Only the first "=" splits the
        // line, so a path may contain more of them.
        if (equals <= 0)
            throw std::runtime_error(file.toStdString() + ", linha " + std::to_string(number) +
                                     ": esperado CNPJ=caminho");
        // A repeated key keeps the path of its last line.
        paths.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return paths;
}
