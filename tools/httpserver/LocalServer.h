#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A small HTTP(S) server on 127.0.0.1 that runs inside the calling process: the tests of the
// web clients and the sandbox services stand on it. It records every request and answers as
// told: any status, headers and body, compressed, late, never, or by dropping the connection
// halfway through the body.
namespace LocalHttp {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct Request {
    std::string method;
    std::string target; // path and query exactly as they came on the request line
    HeaderList headers; // header names as sent; lines of one name in the order received
    std::string body;
    int connection = 0; // 1 for the first connection the server accepted, 2 for the next...

    std::string path() const;  // target without the query
    std::string query() const; // after the '?', empty when none
    // The first value of the header, compared without regard to case; empty when absent.
    std::string header(const std::string& name) const;
    std::vector<std::string> headerValues(const std::string& name) const;
    bool hasHeader(const std::string& name) const;
};

struct Answer {
    enum class Encoding { Identity, Gzip, Deflate };

    int status = 200;
    HeaderList headers;
    std::string body;
    // Content-Type, sent unless empty (headers may carry another one instead).
    std::string contentType = "text/plain; charset=utf-8";
    // The body goes compressed with this coding, announced in Content-Encoding.
    Encoding encoding = Encoding::Identity;
    // Waits this long before answering.
    std::chrono::milliseconds delay{0};
    // Never answers: the request is held until the server stops.
    bool silent = false;
    // Announces the whole body, sends only this many bytes of it, then drops the connection.
    std::optional<std::size_t> dropAfter;

    static Answer text(int status, std::string body,
                       std::string contentType = "text/plain; charset=utf-8");
};

// PEM texts of a certificate and its private key.
struct Identity {
    std::string certificatePem;
    std::string keyPem;
};

struct TlsOptions {
    Identity identity;
    // OpenSSL protocol versions (TLS1_2_VERSION...); 0 leaves OpenSSL's default bound.
    int minVersion = 0;
    int maxVersion = 0;
    // OpenSSL security level; -1 leaves the system's. Level 0 lets TLS 1.0/1.1 through.
    int securityLevel = -1;
};

class Server {
public:
    using Handler = std::function<Answer(const Request&)>;

    // Plain HTTP.
    Server();
    // Plain HTTP on the given port of 127.0.0.1 (a test that needs an address to refuse first
    // and answer later); throws std::runtime_error when the port is taken.
    explicit Server(int port);
    // HTTPS with the given certificate and protocol bounds.
    explicit Server(const TlsOptions& tls);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    int port() const { return m_port; }
    // "http://127.0.0.1:PORT" or "https://127.0.0.1:PORT", without a trailing '/'.
    std::string baseUrl() const;

    // Every request that finds no route gets this answer (at first 200 with an empty body).
    void answerWith(Answer answer);
    // Every request that finds no route is answered by the handler.
    void setHandler(Handler handler);
    // Requests of this method whose path (target without the query) is exactly path.
    void on(const std::string& method, const std::string& path, Handler handler);

    std::vector<Request> requests() const;
    Request lastRequest() const; // throws std::runtime_error when none came
    void clearRequests();
    // Connections accepted so far.
    int connections() const;

    // Releases held requests and stops; the destructor does it too.
    void stop();

private:
    struct State;
    void start(int port = 0);

    std::shared_ptr<State> m_state;
    int m_port = 0;
    bool m_tls = false;
};

// An invented certificate authority for tests and sandboxes: an EC P-256 key and a
// self-signed CA certificate, able to issue server certificates for given host names and
// IP addresses.
class CertificateAuthority {
public:
    explicit CertificateAuthority(const std::string& commonName = "Corvana Teste CA");
    ~CertificateAuthority();
    CertificateAuthority(const CertificateAuthority&) = delete;
    CertificateAuthority& operator=(const CertificateAuthority&) = delete;

    const std::string& certificatePem() const { return m_identity.certificatePem; }
    // Writes the CA certificate as a PEM bundle file; throws std::runtime_error on failure.
    void writeCertificate(const std::string& path) const;
    // A server certificate naming each entry as a DNS name, or as an IP address when it is one.
    Identity issue(const std::vector<std::string>& names) const;

private:
    Identity m_identity;
};

} // namespace LocalHttp
