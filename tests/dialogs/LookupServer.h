#pragma once

#include <httplib.h>

#include <QByteArray>
#include <QString>

#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace Testing {

// A lookup server on 127.0.0.1 that answers every GET with a fixed status and body and keeps
// what the last request carried.
class LookupServer {
public:
    struct Received {
        std::string target;
        std::string authorization;
        std::string accept;
        std::string acceptCharset;
        int count = 0;
    };

    LookupServer(int status, std::string body) : m_status(status), m_body(std::move(body)) {
        m_server.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            {
                const std::lock_guard lock(m_mutex);
                m_received.target = request.target;
                m_received.authorization = request.get_header_value("Authorization");
                m_received.accept = request.get_header_value("Accept");
                m_received.acceptCharset = request.get_header_value("Accept-Charset");
                ++m_received.count;
            }
            response.status = m_status;
            response.set_content(m_body, "application/json; charset=utf-8");
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running())
            std::this_thread::yield();
    }
    ~LookupServer() {
        m_server.stop();
        m_thread.join();
    }

    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    Received received() const {
        const std::lock_guard lock(m_mutex);
        return m_received;
    }

private:
    httplib::Server m_server;
    int m_status;
    std::string m_body;
    int m_port = 0;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    Received m_received;
};

// A port on 127.0.0.1 where nothing listens: bound and closed again at once.
inline int closedPort() {
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(socket);
    return ntohs(address.sin_port);
}

} // namespace Testing
