#include "dialogs/ConfigConexao.Controller.h"

#include "config/uConfigIni.h"
#include "platform/Failure.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <curl/curl.h>

#include <memory>

namespace ConfigConexao {
namespace {

// Shares named after these drives become "drive:" in a network path, the form the Firebird
// server takes for a file on another machine.
constexpr char NetworkDrives[] = {'C', 'D', 'E', 'F', 'G'};

long secondsSetting(const QString& key, long fallback) {
    bool ok = false;
    const long value = fConfigINI(QStringLiteral("API"), key).trimmed().toLong(&ok);
    return ok && value > 0 ? value : fallback;
}

size_t appendBody(char* data, size_t size, size_t count, void* target) {
    static_cast<QByteArray*>(target)->append(data, static_cast<qsizetype>(size * count));
    return size * count;
}

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

} // namespace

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
    return fTrim(caminho.toString()).replace(QLatin1Char('-'), QLatin1Char('\\'));
}

TBuscaConexao::TBuscaConexao()
    : m_baseUrl(fTrim(fConfigINI(QStringLiteral("EMPRESA"), QStringLiteral("URL_CONEXAO")))),
      m_senha(fConfigINI(QStringLiteral("EMPRESA"), QStringLiteral("SENHA_CONEXAO"))),
      m_certificados(fTrim(fConfigINI(QStringLiteral("API"), QStringLiteral("CERTIFICADOS")))),
      m_tempoConexao(secondsSetting(QStringLiteral("TEMPO_CONEXAO"), 10)),
      m_tempoLimite(secondsSetting(QStringLiteral("TEMPO_LIMITE"), 60)) {
    while (m_baseUrl.endsWith(QLatin1Char('/')))
        m_baseUrl.chop(1);
}

QString TBuscaConexao::fUrl(const QString& vCnpj) const {
    return m_baseUrl + QStringLiteral("/ConexaoServidor?cnpj=") +
           QString::fromLatin1(QUrl::toPercentEncoding(vCnpj));
}

QByteArray TBuscaConexao::fBuscar(const QString& vCnpj) const {
    if (m_baseUrl.isEmpty())
        throw Platform::Failure(QStringLiteral(
            "O endereço do servidor de conexões não está configurado (EMPRESA/URL_CONEXAO)."));

    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl)
        throw Platform::Failure(QStringLiteral("Não foi possível iniciar o cliente HTTP."));
    CURL* handle = curl.get();

    const QByteArray url = fUrl(vCnpj).toUtf8();
    const QByteArray senha = m_senha.toUtf8();
    const QByteArray certificados = m_certificados.toLocal8Bit();
    curl_slist* list = nullptr;
    for (const char* line : {"Accept: application/json, text/plain; q=0.9, text/html;q=0.8,",
                             "Accept-Charset: utf-8, *;q=0.8"}) {
        curl_slist* longer = curl_slist_append(list, line);
        if (!longer) {
            curl_slist_free_all(list);
            throw Platform::Failure(QStringLiteral("Memória insuficiente."));
        }
        list = longer;
    }
    const std::unique_ptr<curl_slist, HeaderListDeleter> headers(list);

    QByteArray body;
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(handle, CURLOPT_URL, url.constData());
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(handle, CURLOPT_USERNAME, UserName);
    curl_easy_setopt(handle, CURLOPT_PASSWORD, senha.constData());
    curl_easy_setopt(handle, CURLOPT_SSLVERSION,
                     static_cast<long>(CURL_SSLVERSION_TLSv1_2) |
                         static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_2));
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!certificados.isEmpty())
        curl_easy_setopt(handle, CURLOPT_CAINFO, certificados.constData());
    curl_easy_setopt(handle, CURLOPT_PROXY, "");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, m_tempoConexao);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, m_tempoLimite);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &appendBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);

    const CURLcode result = curl_easy_perform(handle);
    if (result != CURLE_OK) {
        const QString text = QString::fromUtf8(errorText);
        throw Platform::Failure(text.isEmpty() ? QString::fromUtf8(curl_easy_strerror(result))
                                               : text);
    }
    return body;
}

} // namespace ConfigConexao
