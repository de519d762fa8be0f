// A database server that is not there for the client but does not say so:
// it accepts TCP connections on 127.0.0.1 and never answers, as a host behind
// a firewall that drops packets, or a stalled machine, looks to the client.
// It lets each connection go after HOLDMS, so that a client without a limit
// of its own is not held for ever.
#pragma once

#include <QString>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

class SilentServer
{
public:
    explicit SilentServer(int holdMs = 20000) : m_holdMs(holdMs)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 16) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &size) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    ~SilentServer()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        for (auto &held : m_held)
            ::close(held.first);
        if (m_listener >= 0)
            ::close(m_listener);
    }
    SilentServer(const SilentServer &) = delete;
    SilentServer &operator=(const SilentServer &) = delete;

    int port() const { return m_port; }
    // A connection string naming it.
    QString connect(const QString &more = QString()) const
    {
        return QStringLiteral("host=127.0.0.1 port=%1 dbname=kolv user=kolv %2").arg(m_port).arg(more).trimmed();
    }
    // How many connections it has accepted so far.
    int accepted() const { return m_accepted; }

private:
    using Clock = std::chrono::steady_clock;

    void run()
    {
        while (!m_stop) {
            pollfd fd{m_listener, POLLIN, 0};
            if (::poll(&fd, 1, 50) > 0) {
                const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (client >= 0) {
                    m_held.emplace_back(client, Clock::now() + std::chrono::milliseconds(m_holdMs));
                    ++m_accepted;
                }
            }
            for (auto it = m_held.begin(); it != m_held.end();) {
                if (Clock::now() >= it->second) {
                    ::close(it->first);
                    it = m_held.erase(it);
                } else {
                    ++it;
                }
            }
        }
    }

    int m_holdMs;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_accepted{0};
    std::vector<std::pair<int, Clock::time_point>> m_held;
    std::thread m_thread;
};
