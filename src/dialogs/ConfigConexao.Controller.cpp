/*
 * Turns a chosen file or a lookup answer into a database path, and performs that lookup over HTTP.
 * TBuscaConexao reads its settings once in the constructor, so a later change in config.ini needs
 * a new object. fBuscar returns the raw body, which the caller passes to fCaminhoDaResposta.
 */
#include "dialogs/ConfigConexao.Controller.h"

#include "config/uConfigIni.h"
#include "platform/Failure.h"
#include "web/uDmHttp.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace ConfigConexao {
namespace {

// Shares named after these drives become "drive:" in a network path, the form the Firebird
// server takes for a file on another machine.
constexpr char NetworkDrives[] = {'C', 'D', 'E', 'F', 'G'};

} // namespace

// Narrows the half-open range first to last from both ends; a text of blanks alone ends with first
// equal to last and gives an empty string.
QString fTrim(const QString& vTexto) {
    qsizetype first = 0;
    qsizetype last = vTexto.size();
    while (first < last && vTexto.at(first).unicode() <= 32)
        ++first;
    while (last > first && vTexto.at(last - 1).unicode() <= 32)
        --last;
    return vTexto.mid(first, last - first);
}

QString fCaminhoEscolhido(const QString& vArquivo) {
    if (vArquivo.startsWith(QLatin1Char('/')))
        return vArquivo;

    // Upper-casing has to come first, because the share search below is case-sensitive:
    // \\srv\c\dados\x.fdb becomes \\SRV\C\DADOS\X.FDB and then \\SRV\C:\DADOS\X.FDB.
    QString caminho = vArquivo;
    for (QChar& c : caminho)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - ('a' - 'A'));

    if (caminho.startsWith(QLatin1String("\\\\"))) {
        for (const char drive : NetworkDrives) {
            const QString share = QLatin1Char('\\') + QLatin1Char(drive) + QLatin1Char('\\');
            const QString named = QLatin1Char('\\') + QLatin1Char(drive) + QStringLiteral(":\\");
            caminho.replace(share, named);
        }
    }
    return caminho;
}

std::optional<QString> fCaminhoDaResposta(const QByteArray& vResposta) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(vResposta, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue caminho = document.object().value(QLatin1String("caminho"));
    if (!caminho.isString())
        return std::nullopt;
    // For example, " C:-DADOS-X.FDB " gives C:\DADOS\X.FDB.
    return fTrim(caminho.toString()).replace(QLatin1Char('-'), QLatin1Char('\\'));
}

TBuscaConexao::TBuscaConexao()
    : m_baseUrl(fTrim(fConfigINI(QStringLiteral("EMPRESA"), QStringLiteral("URL_CONEXAO")))),
      m_senha(fConfigINI(QStringLiteral("EMPRESA"), QStringLiteral("SENHA_CONEXAO"))) {
    // fUrl adds its own slash, so those at the end of the setting are dropped. A setting of
    // slashes alone becomes empty, and fBuscar then throws before any request.
    while (m_baseUrl.endsWith(QLatin1Char('/')))
        m_baseUrl.chop(1);
}

QString TBuscaConexao::fUrl(const QString& vCnpj) const {
    // Encoding keeps a formatted CNPJ in one query value: its "/" travels as %2F.
    return m_baseUrl + QStringLiteral("/ConexaoServidor?cnpj=") +
           QString::fromLatin1(QUrl::toPercentEncoding(vCnpj));
}

QByteArray TBuscaConexao::fBuscar(const QString& vCnpj) const {
    if (m_baseUrl.isEmpty())
        throw Platform::Failure(QStringLiteral(
            "O endereço do servidor de conexões não está configurado (EMPRESA/URL_CONEXAO)."));

    // A client of its own, made like the program's HTTP module (time-outs, certificates, TLS
    // 1.2 with verification), so the shared client's headers and cookies stay untouched.
    TdmHTTP http;
    Web::RequestSettings& request = http.IdHTTP().request();
    request.accept = QByteArrayLiteral("application/json, text/plain; q=0.9, text/html;q=0.8,");
    request.customHeaders.append(
        {QByteArrayLiteral("Accept-Charset"), QByteArrayLiteral("utf-8, *;q=0.8")});
    request.basicAuthentication = true;
    request.username = QLatin1String(UserName);
    request.password = m_senha;
    return http.IdHTTP().perform(Web::Method::Get, fUrl(vCnpj)).body;
}

} // namespace ConfigConexao
