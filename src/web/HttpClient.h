#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "platform/Failure.h"

#include <chrono>

typedef void CURL;

namespace Web {

// One request header line as it goes on the wire.
struct HeaderLine {
    QByteArray name;
    QByteArray value;
    bool operator==(const HeaderLine&) const = default;
};

// The request settings of the client. They stay as they are from one request to the next,
// whoever made the request, until someone changes them.
struct RequestSettings {
    static inline const QByteArray DefaultAccept =
        QByteArrayLiteral("text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
    static inline const QByteArray DefaultUserAgent =
        QByteArrayLiteral("Mozilla/3.0 (compatible; Indy Library)");

    QByteArray accept = DefaultAccept;
    QByteArray userAgent = DefaultUserAgent;
    QByteArray contentType;
    QByteArray acceptLanguage;
    QByteArray ranges;
    // Sent after the standard headers, in the order they were added; a repeated name is sent
    // once per line.
    QList<HeaderLine> customHeaders;
    bool basicAuthentication = false;
    QString username;
    QString password;

    // Standard headers back to the client's defaults and basic authentication off; custom
    // headers and credentials stay.
    void clearStandard();
};

// The TLS layer: client role, TLS 1.2 only, chain of trust and host name always verified.
// An empty bundle means the system's CA store.
struct TlsSettings {
    QString caBundle;
};

struct HttpAnswer {
    int status = 0;
    QByteArray body;
    // The Content-Type header of the answer, empty when it had none.
    QByteArray contentType;

    bool isSuccess() const { return status >= 200 && status <= 299; }
};

enum class Method { Get, Post, Put, Delete };

// A request that got no whole answer. text() says it all (method, address without credentials
// or query, reason, the library's detail); reason() is the short cause a user acts on:
// "conexão recusada", "tempo esgotado", "servidor não encontrado", ...
class RequestFailure : public Platform::Failure {
public:
    RequestFailure(const QString& text, QString reason)
        : Platform::Failure(text), m_reason(std::move(reason)) {}
    const QString& reason() const { return m_reason; }

private:
    QString m_reason;
};

// An address as any message may show it: without user information (a password may sit in
// "http://user:secret@host"), query (a login's query holds the password) or fragment.
QString shownAddress(const QString& url);

// The program's HTTP client: one libcurl handle for every request, so the connection, TLS
// session, name lookups and cookies are reused. Redirections are never followed (a 3xx is just
// an answer), no proxy is used, cookies are kept in memory and sent back. Only http and https
// addresses are accepted.
//
// perform() gives back every answer that arrived whole, whatever its status; anything else
// (bad address, refused connection, TLS, time-out, connection dropped, an answer over the
// size limit) throws RequestFailure with a Portuguese text.
class HttpClient {
public:
    static constexpr std::chrono::milliseconds DefaultConnectTimeout{10000};
    static constexpr std::chrono::milliseconds DefaultTransferTimeout{60000};
    // The largest answer body taken, decoded; a larger one fails the request instead of
    // filling the memory.
    static constexpr qint64 DefaultAnswerLimit = qint64(64) * 1024 * 1024;
    // What the client announces in Accept-Encoding once it decodes answers.
    static inline const QByteArray DecodedEncodings = QByteArrayLiteral("deflate, gzip, identity");

    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    RequestSettings& request() { return m_request; }
    const RequestSettings& request() const { return m_request; }

    TlsSettings& tls() { return m_tls; }
    const TlsSettings& tls() const { return m_tls; }

    // From the first call on, requests announce DecodedEncodings and gzip/deflate answers are
    // decoded; there is no way back, as there is none in the program.
    void installDecompressor() { m_decompressor = true; }
    bool hasDecompressor() const { return m_decompressor; }

    void setConnectTimeout(std::chrono::milliseconds timeout) { m_connectTimeout = timeout; }
    std::chrono::milliseconds connectTimeout() const { return m_connectTimeout; }
    void setTransferTimeout(std::chrono::milliseconds timeout) { m_transferTimeout = timeout; }
    std::chrono::milliseconds transferTimeout() const { return m_transferTimeout; }

    void setAnswerLimit(qint64 bytes) { m_answerLimit = bytes; }
    qint64 answerLimit() const { return m_answerLimit; }

    // Sends one request to url exactly as given (nothing escaped or normalised) with the body's
    // bytes as they are (POST and PUT only).
    HttpAnswer perform(Method method, const QString& url, const QByteArray& body = QByteArray());

private:
    void ensureHandle();
    void applyCaBundle();

    CURL* m_curl = nullptr;
    QByteArray m_systemCaFile;
    QByteArray m_systemCaPath;
    QString m_appliedCaBundle;
    RequestSettings m_request;
    TlsSettings m_tls;
    bool m_decompressor = false;
    std::chrono::milliseconds m_connectTimeout = DefaultConnectTimeout;
    std::chrono::milliseconds m_transferTimeout = DefaultTransferTimeout;
    qint64 m_answerLimit = DefaultAnswerLimit;
};

} // namespace Web
