#include "web/HttpClient.h"

#include "platform/Failure.h"
#include "platform/SharedLibrary.h"

#include <QRegularExpression>
#include <QUrl>
#include <curl/curl.h>

#include <cerrno>
#include <mutex>

namespace Web {
namespace {

// libcurl and the two dozen libraries it brings are opened at the first request, not with the
// program: most runs of the program make none before its window is up.
struct CurlApi {
    decltype(&::curl_global_init) global_init;
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_setopt) easy_setopt;
    decltype(&::curl_easy_getinfo) easy_getinfo;
    decltype(&::curl_easy_perform) easy_perform;
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_easy_strerror) easy_strerror;
    decltype(&::curl_slist_append) slist_append;
    decltype(&::curl_slist_free_all) slist_free_all;

    explicit CurlApi(Platform::SharedLibrary& library)
        : global_init(library.function<decltype(global_init)>("curl_global_init")),
          easy_init(library.function<decltype(easy_init)>("curl_easy_init")),
          easy_setopt(library.function<decltype(easy_setopt)>("curl_easy_setopt")),
          easy_getinfo(library.function<decltype(easy_getinfo)>("curl_easy_getinfo")),
          easy_perform(library.function<decltype(easy_perform)>("curl_easy_perform")),
          easy_cleanup(library.function<decltype(easy_cleanup)>("curl_easy_cleanup")),
          easy_strerror(library.function<decltype(easy_strerror)>("curl_easy_strerror")),
          slist_append(library.function<decltype(slist_append)>("curl_slist_append")),
          slist_free_all(library.function<decltype(slist_free_all)>("curl_slist_free_all")) {
        if (global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            throw Platform::Failure(QStringLiteral("Não foi possível iniciar o cliente HTTP."));
    }
};

// The loaded library, once per process; a failure is thrown again at the next try.
const CurlApi& curl() {
    static Platform::SharedLibrary library(CORVANA_CURL_SONAME, QStringLiteral("o cliente HTTP"));
    static std::mutex mutex;
    static std::unique_ptr<const CurlApi> api;
    std::lock_guard lock(mutex);
    if (!api)
        api = std::make_unique<const CurlApi>(library);
    return *api;
}

// Where one request's answer body goes, up to the limit.
struct BodySink {
    QByteArray* body;
    qint64 limit;
    bool exceeded = false;
};

size_t appendBody(char* data, size_t size, size_t count, void* target) {
    auto* sink = static_cast<BodySink*>(target);
    const qint64 length = qint64(size * count);
    if (sink->body->size() + length > sink->limit) {
        sink->exceeded = true;
        return 0; // ends the transfer
    }
    sink->body->append(data, qsizetype(length));
    return size * count;
}

// Frees the header list of one request whatever way the request ends.
struct HeaderList {
    curl_slist* list = nullptr;
    ~HeaderList() {
        if (list)
            curl().slist_free_all(list);
    }
    void add(const QByteArray& line) {
        curl_slist* grown = curl().slist_append(list, line.constData());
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

QString reasonOf(CURLcode code, long osError) {
    switch (code) {
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return QStringLiteral("endereço inválido");
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("servidor não encontrado");
    case CURLE_COULDNT_CONNECT:
        return osError == ECONNREFUSED ? QStringLiteral("conexão recusada")
                                       : QStringLiteral("não foi possível conectar ao servidor");
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("tempo esgotado");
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

long milliseconds(std::chrono::milliseconds value) {
    return long(value.count());
}

} // namespace

QString shownAddress(const QString& url) {
    QString shown = url;
    const qsizetype cut = shown.indexOf(QRegularExpression(QStringLiteral("[?#]")));
    if (cut >= 0)
        shown.truncate(cut);
    // The authority runs from after "scheme://" (or the start) to the first "/".
    const qsizetype scheme = shown.indexOf(QLatin1String("://"));
    const qsizetype from = scheme < 0 ? 0 : scheme + 3;
    qsizetype to = shown.indexOf(u'/', from);
    if (to < 0)
        to = shown.size();
    const qsizetype at = shown.lastIndexOf(u'@', to - 1);
    if (at >= from)
        shown.remove(from, at + 1 - from);
    return shown;
}

void RequestSettings::clearStandard() {
    accept = DefaultAccept;
    userAgent = DefaultUserAgent;
    contentType.clear();
    acceptLanguage.clear();
    ranges.clear();
    basicAuthentication = false;
}

HttpClient::HttpClient() = default;

// The handle is made at the first request, which is also when libcurl is opened.
void HttpClient::ensureHandle() {
    if (m_curl)
        return;
    const CurlApi& api = curl();
    m_curl = api.easy_init();
    if (!m_curl)
        throw Platform::Failure(QStringLiteral("Não foi possível criar o cliente HTTP."));
    // Settings that never change for the life of the handle.
    api.easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
    api.easy_setopt(m_curl, CURLOPT_COOKIEFILE, ""); // cookie engine on, memory only
    api.easy_setopt(m_curl, CURLOPT_FOLLOWLOCATION, 0L);
    api.easy_setopt(m_curl, CURLOPT_PROXY, ""); // no proxy, whatever the environment says
    api.easy_setopt(m_curl, CURLOPT_PROTOCOLS_STR, "http,https");
    api.easy_setopt(m_curl, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    api.easy_setopt(m_curl, CURLOPT_PATH_AS_IS, 1L); // "/a/../b" goes out as written
    api.easy_setopt(m_curl, CURLOPT_SSLVERSION,
                    long(CURL_SSLVERSION_TLSv1_2) | long(CURL_SSLVERSION_MAX_TLSv1_2));
    api.easy_setopt(m_curl, CURLOPT_SSL_VERIFYPEER, 1L);
    api.easy_setopt(m_curl, CURLOPT_SSL_VERIFYHOST, 2L);
    api.easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, &appendBody);
    const char* path = nullptr;
    if (api.easy_getinfo(m_curl, CURLINFO_CAINFO, &path) == CURLE_OK && path)
        m_systemCaFile = QByteArray(path);
    path = nullptr;
    if (api.easy_getinfo(m_curl, CURLINFO_CAPATH, &path) == CURLE_OK && path)
        m_systemCaPath = QByteArray(path);
}

void HttpClient::applyCaBundle() {
    if (m_tls.caBundle == m_appliedCaBundle)
        return;
    // A bundle of our own replaces the system's store rather than adding to it.
    const QByteArray file = m_tls.caBundle.toLocal8Bit();
    const bool own = !file.isEmpty();
    const CurlApi& api = curl();
    api.easy_setopt(m_curl, CURLOPT_CAINFO,
                    own ? file.constData()
                        : (m_systemCaFile.isEmpty() ? nullptr : m_systemCaFile.constData()));
    api.easy_setopt(m_curl, CURLOPT_CAPATH,
                    own || m_systemCaPath.isEmpty() ? nullptr : m_systemCaPath.constData());
    m_appliedCaBundle = m_tls.caBundle;
}

HttpClient::~HttpClient() {
    if (m_curl)
        curl().easy_cleanup(m_curl);
}

HttpAnswer HttpClient::perform(Method method, const QString& url, const QByteArray& body) {
    ensureHandle();
    const CurlApi& api = curl();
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
    api.easy_setopt(h, CURLOPT_URL, address.constData());
    api.easy_setopt(h, CURLOPT_ERRORBUFFER, detail);
    api.easy_setopt(h, CURLOPT_HTTPHEADER, headers.list);
    BodySink sink{&answer.body, m_answerLimit};
    api.easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    // An answer that announces a larger size is refused before its body comes.
    api.easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(m_answerLimit));
    api.easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, milliseconds(m_connectTimeout));
    api.easy_setopt(h, CURLOPT_TIMEOUT_MS, milliseconds(m_transferTimeout));
    applyCaBundle();
    api.easy_setopt(h, CURLOPT_ACCEPT_ENCODING,
                    m_decompressor ? DecodedEncodings.constData() : nullptr);
    if (m_request.basicAuthentication) {
        api.easy_setopt(h, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
        api.easy_setopt(h, CURLOPT_USERNAME, username.constData());
        api.easy_setopt(h, CURLOPT_PASSWORD, password.constData());
    } else {
        api.easy_setopt(h, CURLOPT_USERNAME, nullptr);
        api.easy_setopt(h, CURLOPT_PASSWORD, nullptr);
    }

    if (method == Method::Post || method == Method::Put) {
        api.easy_setopt(h, CURLOPT_POST, 1L);
        api.easy_setopt(h, CURLOPT_POSTFIELDS, body.constData());
        api.easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    } else {
        api.easy_setopt(h, CURLOPT_HTTPGET, 1L);
    }
    api.easy_setopt(h, CURLOPT_CUSTOMREQUEST,
                    method == Method::Put || method == Method::Delete ? methodName(method)
                                                                      : nullptr);

    const CURLcode code = api.easy_perform(h);
    // The handle must not keep pointers into this call's buffers.
    api.easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
    api.easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
    api.easy_setopt(h, CURLOPT_WRITEDATA, nullptr);
    if (method == Method::Post || method == Method::Put)
        api.easy_setopt(h, CURLOPT_POSTFIELDS, nullptr);

    if (sink.exceeded || code == CURLE_FILESIZE_EXCEEDED) {
        const QString limit = QString::number(double(m_answerLimit) / (1024 * 1024), 'g', 4);
        throw RequestFailure(
            QStringLiteral("A resposta de \"%1\" passou do limite de %2 MiB e foi recusada "
                           "(configuração API/LIMITE_RESPOSTA).")
                .arg(shownAddress(url), limit),
            QStringLiteral("resposta maior que %1 MiB").arg(limit));
    }
    if (code != CURLE_OK) {
        long osError = 0;
        api.easy_getinfo(h, CURLINFO_OS_ERRNO, &osError);
        QString why =
            detail[0] ? QString::fromUtf8(detail) : QString::fromUtf8(api.easy_strerror(code));
        // The library's own text may quote the address; keep its credentials out of it.
        const QUrl parsed(url);
        for (const QString& secret : {parsed.password(), parsed.userName(), parsed.query()})
            if (secret.size() > 1)
                why.replace(secret, QStringLiteral("***"));
        const QString reason = reasonOf(code, osError);
        throw RequestFailure(QStringLiteral("Falha na requisição %1 a \"%2\": %3 (%4).")
                                 .arg(QLatin1String(methodName(method)), shownAddress(url), reason,
                                      why.trimmed()),
                             reason);
    }
    long status = 0;
    api.easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    answer.status = int(status);
    const char* contentType = nullptr;
    if (api.easy_getinfo(h, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType)
        answer.contentType = QByteArray(contentType);
    return answer;
}

} // namespace Web
