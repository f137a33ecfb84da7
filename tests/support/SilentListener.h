#pragma once

#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace Testing {

// A TCP port on 127.0.0.1 that accepts connections and never says a word: a database server
// that hangs.
class SilentListener {
public:
    SilentListener() {
        m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_socket, 4);
        socklen_t length = sizeof address;
        ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~SilentListener() {
        for (const int client : m_clients)
            ::close(client);
        ::close(m_socket);
    }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    int port() const { return m_port; }
    // A Firebird database on this "server", as CONEXAO/CAMINHO names one.
    QString firebirdDatabase() const {
        return QStringLiteral("127.0.0.1/%1:/dados/corvana.fdb").arg(m_port);
    }
    // Waits up to ms for a client to connect, and keeps that connection open, unanswered.
    bool waitForClient(int ms) {
        pollfd waiting{m_socket, POLLIN, 0};
        if (::poll(&waiting, 1, ms) != 1)
            return false;
        m_clients.push_back(::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC));
        return m_clients.back() >= 0;
    }

private:
    int m_socket = -1;
    int m_port = 0;
    std::vector<int> m_clients;
};

} // namespace Testing
