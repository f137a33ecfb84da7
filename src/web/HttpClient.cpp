#include "web/HttpClient.h"

#include "platform/Failure.h"

#include <QUrl>
#include <curl/curl.h>

#include <mutex>

namespace Web {
namespace {

void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            throw Platform::Failure(QStringLiteral("Não foi possível iniciar o cliente HTTP."));
    });
}

size_t appendBody(char* data, size_t size, size_t count, void* target) {
    static_cast<QByteArray*>(target)->append(data, qsizetype(size * count));
    return size * count;
}

// Frees the header list of one request whatever way the request ends.
struct HeaderList {
    curl_slist* list = nullptr;
    ~HeaderList() { curl_slist_free_all(list); }
    void add(const QByteArray& line) {
        curl_slist* grown = curl_slist_append(list, line.constData());
        if (!grown)
            throw std::bad_alloc();
        list = grown;
    }
    void add(const QByteArray& name, const QByteArray& value) {
        // "Name;" is libcurl's way of sending a header with an empty value.
        add(value.isEmpty() ? QByteArray(name + ';') : QByteArray(name + ": " + value));
    }
};

const char* methodName(Method method) {
    switch (method) {
    case Method::Get:
        return "GET";
    case Method::Post:
        return "POST";
    case Method::Put:
        return "PUT";
    case Method::Delete:
        return "DELETE";
    }
    return "GET";
}

QString reasonOf(CURLcode code) {
    switch (code) {
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return QStringLiteral("endereço inválido");
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("servidor não encontrado");
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("não foi possível conectar ao servidor");
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("o servidor não respondeu dentro do tempo limite");
    case CURLE_PEER_FAILED_VERIFICATION:
        return QStringLiteral("o certificado do servidor não é confiável ou não é deste endereço");
    case CURLE_SSL_CONNECT_ERROR:
        return QStringLiteral("falha na negociação da conexão segura (TLS 1.2)");
    case CURLE_SSL_CACERT_BADFILE:
        return QStringLiteral("arquivo de certificados (API/CERTIFICADOS) ilegível");
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
        return QStringLiteral("a conexão foi interrompida");
    case CURLE_BAD_CONTENT_ENCODING:
        return QStringLiteral("resposta compactada inválida");
    default:
        return QStringLiteral("falha de comunicação");
    }
}

// The address as it may be shown: the query often carries credentials (a login path does), so
// it never goes into a message.
QString shownAddress(const QString& url) {
    const qsizetype query = url.indexOf(u'?');
    return query < 0 ? url : url.left(query);
}

long milliseconds(std::chrono::milliseconds value) {
    return long(value.count());
}

} // namespace

void RequestSettings::clearStandard() {
    accept = DefaultAccept;
    userAgent = DefaultUserAgent;
    contentType.clear();
    acceptLanguage.clear();
    ranges.clear();
    basicAuthentication = false;
}

HttpClient::HttpClient() {
    initialiseCurlOnce();
    m_curl = curl_easy_init();
    if (!m_curl)
        throw Platform::Failure(QStringLiteral("Não foi possível criar o cliente HTTP."));
    // Settings that never change for the life of the handle.
    curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_curl, CURLOPT_COOKIEFILE, ""); // cookie engine on, memory only
    curl_easy_setopt(m_curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(m_curl, CURLOPT_PROXY, ""); // no proxy, whatever the environment says
    curl_easy_setopt(m_curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(m_curl, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(m_curl, CURLOPT_PATH_AS_IS, 1L); // "/a/../b" goes out as written
    curl_easy_setopt(m_curl, CURLOPT_SSLVERSION,
                     long(CURL_SSLVERSION_TLSv1_2) | long(CURL_SSLVERSION_MAX_TLSv1_2));
    curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, &appendBody);
    const char* path = nullptr;
    if (curl_easy_getinfo(m_curl, CURLINFO_CAINFO, &path) == CURLE_OK && path)
        m_systemCaFile = QByteArray(path);
    path = nullptr;
    if (curl_easy_getinfo(m_curl, CURLINFO_CAPATH, &path) == CURLE_OK && path)
        m_systemCaPath = QByteArray(path);
}

void HttpClient::applyCaBundle() {
    if (m_tls.caBundle == m_appliedCaBundle)
        return;
    // A bundle of our own replaces the system's store rather than adding to it.
    const QByteArray file = m_tls.caBundle.toLocal8Bit();
    const bool own = !file.isEmpty();
    curl_easy_setopt(m_curl, CURLOPT_CAINFO,
                     own ? file.constData()
                         : (m_systemCaFile.isEmpty() ? nullptr : m_systemCaFile.constData()));
    curl_easy_setopt(m_curl, CURLOPT_CAPATH,
                     own || m_systemCaPath.isEmpty() ? nullptr : m_systemCaPath.constData());
    m_appliedCaBundle = m_tls.caBundle;
}

HttpClient::~HttpClient() {
    curl_easy_cleanup(m_curl);
}

HttpAnswer HttpClient::perform(Method method, const QString& url, const QByteArray& body) {
    HttpAnswer answer;
    char detail[CURL_ERROR_SIZE] = {};
    const QByteArray address = url.toUtf8();
    const QByteArray username = m_request.username.toUtf8();
    const QByteArray password = m_request.password.toUtf8();

    HeaderList headers;
    if (!m_request.contentType.isEmpty())
        headers.add("Content-Type", m_request.contentType);
    else if (method == Method::Post || method == Method::Put)
        headers.add("Content-Type:"); // libcurl would otherwise announce a form
    headers.add("Accept", m_request.accept);
    if (!m_request.acceptLanguage.isEmpty())
        headers.add("Accept-Language", m_request.acceptLanguage);
    if (!m_request.ranges.isEmpty())
        headers.add("Range", m_request.ranges);
    headers.add("User-Agent", m_request.userAgent);
    headers.add("Expect:"); // the body goes at once, without a 100-continue round trip
    for (const HeaderLine& line : m_request.customHeaders)
        headers.add(line.name, line.value);

    CURL* h = m_curl;
    curl_easy_setopt(h, CURLOPT_URL, address.constData());
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, detail);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.list);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &answer.body);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, milliseconds(m_connectTimeout));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, milliseconds(m_transferTimeout));
    applyCaBundle();
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING,
                     m_decompressor ? DecodedEncodings.constData() : nullptr);
    if (m_request.basicAuthentication) {
        curl_easy_setopt(h, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
        curl_easy_setopt(h, CURLOPT_USERNAME, username.constData());
        curl_easy_setopt(h, CURLOPT_PASSWORD, password.constData());
    } else {
        curl_easy_setopt(h, CURLOPT_USERNAME, nullptr);
        curl_easy_setopt(h, CURLOPT_PASSWORD, nullptr);
    }

    if (method == Method::Post || method == Method::Put) {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.constData());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    } else {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    }
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST,
                     method == Method::Put || method == Method::Delete ? methodName(method)
                                                                       : nullptr);

    const CURLcode code = curl_easy_perform(h);
    // The handle must not keep pointers into this call's buffers.
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, nullptr);
    if (method == Method::Post || method == Method::Put)
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, nullptr);

    if (code != CURLE_OK) {
        const QString why =
            detail[0] ? QString::fromUtf8(detail) : QString::fromUtf8(curl_easy_strerror(code));
        throw Platform::Failure(QStringLiteral("Falha na requisição %1 a \"%2\": %3 (%4).")
                                    .arg(QLatin1String(methodName(method)), shownAddress(url),
                                         reasonOf(code), why.trimmed()));
    }
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    answer.status = int(status);
    const char* contentType = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType)
        answer.contentType = QByteArray(contentType);
    return answer;
}

} // namespace Web
