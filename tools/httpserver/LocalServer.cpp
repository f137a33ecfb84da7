/*
 * Runs an httplib server on a thread of its own and turns each Answer into a real HTTP response,
 * including late, compressed and cut-off ones. An accepted connection passes through
 * CountingQueue, which numbers it, to a worker that calls State::serve() for its requests; serve()
 * records the request, picks a handler and sends what it returns. Workers and the owning thread
 * share State: its mutex guards the requests, routes, fallback and stopping flag, while the
 * connection count is atomic. A constructor returns once the server is listening, and stop()
 * releases held requests before joining the thread.
 */
#include "httpserver/LocalServer.h"

#include <httplib.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace LocalHttp {
namespace {

// The size test comes first because std::equal reads as many characters from b as a has. The casts
// matter because std::tolower is undefined for negative char values.
bool sameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// httplib notes the peer's and its own address among the request headers.
bool isPeerNote(const std::string& name) {
    // The match is exact, so a client header spelled just like one of these is left out of the
    // record as well.
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
           name == "LOCAL_PORT";
}

// gzip (windowBits 31) or zlib-wrapped deflate (windowBits 15), as HTTP names them.
std::string compressed(const std::string& data, Answer::Encoding encoding) {
    z_stream stream{};
    const int windowBits = encoding == Answer::Encoding::Gzip ? 31 : 15;
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    // deflateBound gives the worst-case size, so one deflate call with Z_FINISH can take the whole
    // input, and any result but Z_STREAM_END is a failure.
    std::string out(deflateBound(&stream, uLong(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const int result = deflate(&stream, Z_FINISH);
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        throw std::runtime_error("deflate failed");
    // Cuts the worst-case buffer down to the bytes produced.
    out.resize(stream.total_out);
    return out;
}

// Which connection the current worker thread is serving.
thread_local int currentConnection = 0;

// httplib hands every accepted connection to its task queue; counting the hand-overs counts
// the connections, and the number travels with the task to the worker thread.
class CountingQueue : public httplib::TaskQueue {
public:
    // A worker stays with its connection while that is kept alive or an answer is held, so at most
    // eight connections are served at once and further ones wait in the pool.
    explicit CountingQueue(std::atomic<int>& counter) : m_counter(counter), m_pool(8) {}
    void enqueue(std::function<void()> task) override {
        // The number is taken at the hand-over, not when a worker gets free, so it follows the
        // order of acceptance. Pre-increment makes the first connection 1.
        const int number = ++m_counter;
        m_pool.enqueue([task = std::move(task), number] {
            // One task serves all requests of a kept-alive connection, so setting this once gives
            // them all the same number.
            currentConnection = number;
            task();
        });
    }
    void shutdown() override { m_pool.shutdown(); }

private:
    std::atomic<int>& m_counter;
    httplib::ThreadPool m_pool;
};

// Reports failure by returning false, which the TLS constructor then sees through is_valid().
bool configureTls(SSL_CTX& context, const TlsOptions& tls) {
    BIO* certificateBio = BIO_new_mem_buf(tls.identity.certificatePem.data(),
                                          int(tls.identity.certificatePem.size()));
    BIO* keyBio = BIO_new_mem_buf(tls.identity.keyPem.data(), int(tls.identity.keyPem.size()));
    X509* certificate = PEM_read_bio_X509(certificateBio, nullptr, nullptr, nullptr);
    EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
    // The certificate goes in first, so that OpenSSL can check the private key against it and
    // refuse a mismatched pair.
    bool ok = certificate && key && SSL_CTX_use_certificate(&context, certificate) == 1 &&
              SSL_CTX_use_PrivateKey(&context, key) == 1;
    // The context holds its own references, so the local ones are released whether or not the
    // setup worked; these free functions accept null.
    X509_free(certificate);
    EVP_PKEY_free(key);
    BIO_free(certificateBio);
    BIO_free(keyBio);
    // Level 0, for example, sets the cipher list "DEFAULT:@SECLEVEL=0"; a negative level skips
    // both calls.
    if (tls.securityLevel >= 0) {
        SSL_CTX_set_security_level(&context, tls.securityLevel);
        ok =
            ok && SSL_CTX_set_cipher_list(
                      &context, ("DEFAULT:@SECLEVEL=" + std::to_string(tls.securityLevel)).c_str());
    }
    if (tls.minVersion)
        ok = ok && SSL_CTX_set_min_proto_version(&context, tls.minVersion);
    if (tls.maxVersion)
        ok = ok && SSL_CTX_set_max_proto_version(&context, tls.maxVersion);
    return ok;
}

} // namespace

// "/a?b=1" gives "/a"; without a '?' find returns npos and substr keeps the whole target.
std::string Request::path() const {
    return target.substr(0, target.find('?'));
}

// Only the first '?' separates: "/a?b?c" gives "b?c". Both "/a" and "/a?" give an empty text.
std::string Request::query() const {
    const auto mark = target.find('?');
    return mark == std::string::npos ? std::string() : target.substr(mark + 1);
}

std::vector<std::string> Request::headerValues(const std::string& name) const {
    std::vector<std::string> values;
    for (const auto& [key, value] : headers)
        if (sameName(key, name))
            values.push_back(value);
    return values;
}

// An absent header and one with an empty value look the same here; hasHeader() tells them apart.
std::string Request::header(const std::string& name) const {
    const auto values = headerValues(name);
    return values.empty() ? std::string() : values.front();
}

bool Request::hasHeader(const std::string& name) const {
    return !headerValues(name).empty();
}

Answer Answer::text(int status, std::string body, std::string contentType) {
    Answer answer;
    answer.status = status;
    answer.body = std::move(body);
    answer.contentType = std::move(contentType);
    return answer;
}

// The listening thread and the request handlers hold a plain pointer to this object, so the thread
// must be joined before it is destroyed.
struct Server::State {
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    std::atomic<int> connections{0};

    mutable std::mutex mutex;
    std::condition_variable released;
    // Goes from false to true once, in stop(), and is not reset: a stopped server stays stopped.
    bool stopping = false;
    std::vector<Request> requests;
    Handler fallback = [](const Request&) { return Answer::text(200, std::string()); };
    std::vector<std::tuple<std::string, std::string, Handler>> routes;

    // Routes are tried in the order they were added and the first match wins. The handler is
    // returned as a copy, so it runs after the mutex is released and may itself call requests() or
    // on() without a deadlock.
    Handler handlerFor(const Request& request) const {
        std::lock_guard lock(mutex);
        for (const auto& [method, path, handler] : routes)
            if (method == request.method && path == request.path())
                return handler;
        return fallback;
    }

    // Waits for the delay; false when the server began to stop meanwhile.
    bool wait(std::optional<std::chrono::milliseconds> delay) {
        // wait_for returns the predicate's value: false after a full delay, true on stopping,
        // hence the negation. Without a delay only stopping ends the wait.
        std::unique_lock lock(mutex);
        if (delay)
            return !released.wait_for(lock, *delay, [this] { return stopping; });
        released.wait(lock, [this] { return stopping; });
        return false;
    }

    void serve(const httplib::Request& in, httplib::Response& out) {
        Request request;
        request.method = in.method;
        request.target = in.target;
        request.body = in.body;
        request.connection = currentConnection;
        for (const auto& [name, value] : in.headers)
            if (!isPeerNote(name))
                request.headers.emplace_back(name, value);
        {
            // Recorded before the handler runs, so a request whose answer is delayed or held
            // already shows in requests().
            std::lock_guard lock(mutex);
            requests.push_back(request);
        }
        // httplib compresses some answers on its own when the client accepts gzip; the answers
        // here are exactly what the handler asked for.
        const_cast<httplib::Request&>(in).headers.erase("Accept-Encoding");

        // The handler runs on the worker thread with no lock held, so several requests may be
        // inside the same handler at once.
        Answer answer = handlerFor(request)(request);
        // A silent answer waits without limit and ends in the 503 once stop() is called. A delay
        // of 0 skips the wait; a longer one gives 503 only if the server stops first.
        if (answer.silent ? !wait(std::nullopt) : answer.delay.count() > 0 && !wait(answer.delay)) {
            out.status = 503;
            return;
        }
        std::string body = answer.encoding == Answer::Encoding::Identity
                               ? std::move(answer.body)
                               : compressed(answer.body, answer.encoding);
        out.status = answer.status;
        // emplace adds instead of replacing, so a name listed twice, such as Set-Cookie, is sent
        // twice.
        for (const auto& [name, value] : answer.headers)
            out.headers.emplace(name, value);
        if (answer.encoding != Answer::Encoding::Identity)
            out.set_header("Content-Encoding",
                           answer.encoding == Answer::Encoding::Gzip ? "gzip" : "deflate");
        if (answer.dropAfter) {
            // Counts bytes after compression. With a body of 10 and dropAfter 4, a length of 10 is
            // announced and 4 bytes are sent; a dropAfter of 20 is capped at 10.
            const std::size_t sent = std::min(*answer.dropAfter, body.size());
            // httplib calls the provider after serve() has returned, so the body must be owned by
            // the lambda; the shared pointer also keeps the lambda cheap to copy.
            auto shared = std::make_shared<std::string>(std::move(body));
            out.set_content_provider(
                shared->size(), answer.contentType,
                [shared, sent](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    if (offset < sent)
                        sink.write(shared->data() + offset, sent - offset);
                    return false; // the rest never comes: httplib drops the connection
                });
            return;
        }
        out.body = std::move(body);
        // A Content-Type among the handler's own headers takes precedence over contentType.
        if (!answer.contentType.empty() && !out.has_header("Content-Type"))
            out.set_header("Content-Type", answer.contentType);
    }
};

Server::Server() : m_state(std::make_shared<State>()) {
    m_state->server = std::make_unique<httplib::Server>();
    start();
}

Server::Server(int port) : m_state(std::make_shared<State>()) {
    m_state->server = std::make_unique<httplib::Server>();
    start(port);
}

Server::Server(const TlsOptions& tls) : m_state(std::make_shared<State>()), m_tls(true) {
    // The callback runs while the SSLServer is being constructed, so a bad certificate or protocol
    // bound is known before start().
    auto server = std::make_unique<httplib::SSLServer>(
        [tls](SSL_CTX& context) { return configureTls(context, tls); });
    if (!server->is_valid())
        throw std::runtime_error("LocalHttp: invalid TLS settings");
    m_state->server = std::move(server);
    start();
}

Server::~Server() {
    stop();
}

// Port 0 lets the system choose a free one. Binding happens here, before the thread starts, so the
// caller gets the final port or an exception.
void Server::start(int port) {
    httplib::Server& server = *m_state->server;
    State* state = m_state.get();
    server.new_task_queue = [state] { return new CountingQueue(state->connections); };
    // One client may send many requests over one connection (benchmarks send thousands); an
    // idle connection is dropped after a second so that stopping never waits long.
    server.set_keep_alive_max_count(1000000);
    server.set_keep_alive_timeout(1);
    // Headers and body go out in separate writes; without this every answer would wait for
    // the client's delayed acknowledgement (some 40 ms).
    server.set_tcp_nodelay(true);
    // httplib refuses request bodies above this size, 67108864 bytes.
    server.set_payload_max_length(64 * 1024 * 1024);
    const auto handler = [state](const httplib::Request& in, httplib::Response& out) {
        state->serve(in, out);
    };
    // The pattern matches every path, so httplib does no real routing; handlerFor() chooses by
    // method and path.
    server.Get(".*", handler);
    server.Post(".*", handler);
    server.Put(".*", handler);
    server.Patch(".*", handler);
    server.Delete(".*", handler);
    server.Options(".*", handler);
    // Both ways of binding are brought to one form, a port or a negative number, so a single test
    // catches either failure.
    m_port = port == 0 ? server.bind_to_any_port("127.0.0.1")
                       : (server.bind_to_port("127.0.0.1", port) ? port : -1);
    if (m_port <= 0)
        throw std::runtime_error("LocalHttp: cannot bind to 127.0.0.1");
    m_state->thread = std::thread([state] { state->server->listen_after_bind(); });
    // httplib's stop() acts only on a running server; without this wait, a stop() right after
    // construction could leave the join hanging.
    while (!server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void Server::stop() {
    // After the first stop the thread is no longer joinable, so a second call, such as the
    // destructor's, does nothing.
    if (!m_state->thread.joinable())
        return;
    {
        // Set under the mutex so that a worker about to sleep in wait() cannot miss the
        // notification.
        std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
    }
    // Must come before the join: the thread cannot finish while a worker is still held in wait().
    m_state->released.notify_all();
    m_state->server->stop();
    m_state->thread.join();
}

std::string Server::baseUrl() const {
    return (m_tls ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(m_port);
}

void Server::answerWith(Answer answer) {
    // Each call returns a fresh copy, so serve() may move the body out without emptying the stored
    // answer.
    setHandler([answer](const Request&) { return answer; });
}

void Server::setHandler(Handler handler) {
    // A request that has already fetched its handler finishes with the old one; later requests get
    // the new one.
    std::lock_guard lock(m_state->mutex);
    m_state->fallback = std::move(handler);
}

// Adding the same method and path again does not replace the earlier route, which still matches
// first.
void Server::on(const std::string& method, const std::string& path, Handler handler) {
    std::lock_guard lock(m_state->mutex);
    m_state->routes.emplace_back(method, path, std::move(handler));
}

// Returns a snapshot copied under the lock; requests arriving later do not change it.
std::vector<Request> Server::requests() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->requests;
}

Request Server::lastRequest() const {
    std::lock_guard lock(m_state->mutex);
    if (m_state->requests.empty())
        throw std::runtime_error("LocalHttp: no request arrived");
    return m_state->requests.back();
}

// Clears only the record: connection numbers and the count in connections() carry on.
void Server::clearRequests() {
    std::lock_guard lock(m_state->mutex);
    m_state->requests.clear();
}

int Server::connections() const {
    return m_state->connections;
}

} // namespace LocalHttp
