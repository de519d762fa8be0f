#include "tests/support/serverrelay.h"

#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

bool unixAddress(const QString &path, sockaddr_un *address)
{
    const QByteArray bytes = path.toLocal8Bit();
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    if (size_t(bytes.size()) >= sizeof address->sun_path)
        return false;
    std::memcpy(address->sun_path, bytes.constData(), size_t(bytes.size()));
    return true;
}

QString valueOf(const QString &connect, const QString &key)
{
    const QRegularExpression pair(QStringLiteral("(?:^|[\\s;])%1\\s*=\\s*(\\S+)").arg(key));
    return pair.match(connect).captured(1);
}

quint32 bigEndian32(const char *bytes)
{
    const auto *b = reinterpret_cast<const unsigned char *>(bytes);
    return (quint32(b[0]) << 24) | (quint32(b[1]) << 16) | (quint32(b[2]) << 8) | quint32(b[3]);
}

bool sendAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        data += sent;
        size -= size_t(sent);
    }
    return true;
}

}  // namespace

struct ServerRelay::Loop
{
    struct Pair
    {
        int client = -1;
        int server = -1;
        std::string fromClient;  // what the client sent that is not yet passed on whole
        bool startedUp = false;
        bool commitSent = false;  // a COMMIT went to the server, its answer is to be cut
    };

    ServerRelay &relay;
    QString serverSocket;
    int listener = -1;
    int wake[2] = {-1, -1};
    std::atomic<bool> stop{false};
    std::vector<Pair> pairs;
    std::thread thread;

    explicit Loop(ServerRelay &r) : relay(r) {}

    ~Loop()
    {
        stop = true;
        poke();
        if (thread.joinable())
            thread.join();
        for (Pair &p : pairs)
            closePair(p);
        for (int fd : {listener, wake[0], wake[1]})
            if (fd >= 0)
                ::close(fd);
    }

    void poke()
    {
        if (wake[1] >= 0) {
            const char c = 0;
            (void)!::write(wake[1], &c, 1);
        }
    }

    static void closePair(Pair &p)
    {
        if (p.client >= 0)
            ::close(p.client);
        if (p.server >= 0)
            ::close(p.server);
        p.client = p.server = -1;
    }

    int connectServer() const
    {
        sockaddr_un address;
        if (!unixAddress(serverSocket, &address))
            return -1;
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    // Passes on every whole message of the client, looking at each; false
    // when the pair is to be cut.
    bool passClientMessages(Pair &p)
    {
        std::string &buffer = p.fromClient;
        for (;;) {
            size_t length;
            bool query = false;
            if (!p.startedUp) {
                // Untyped: the start-up packet, or a request for encryption
                // that the server answers with one byte before the real one.
                if (buffer.size() < 8)
                    return true;
                length = bigEndian32(buffer.data());
                const quint32 code = bigEndian32(buffer.data() + 4);
                if (code != 80877103 && code != 80877104)
                    p.startedUp = true;
            } else {
                if (buffer.size() < 5)
                    return true;
                length = 1 + bigEndian32(buffer.data() + 1);
                // A statement as text ('Q'), or parsed to be bound ('P', after
                // the statement's name), as a transaction's last batch sends it.
                query = buffer[0] == 'Q' || buffer[0] == 'P';
            }
            if (buffer.size() < length)
                return true;
            const int cut = relay.m_cut;
            const auto statementText = [&] {
                size_t at = 5;
                if (buffer[0] == 'P')
                    at += std::strlen(buffer.data() + 5) + 1;
                return QByteArray(buffer.data() + at, int(length) - int(at));
            };
            if (query && cut != int(Cut::None) && statementText().trimmed().toUpper().startsWith("COMMIT")) {
                if (cut == int(Cut::NextCommit)) {
                    relay.m_cut = int(Cut::None);
                    relay.m_cutDone = true;
                    return false;
                }
                p.commitSent = true;
            }
            if (!sendAll(p.server, buffer.data(), length))
                return false;
            buffer.erase(0, length);
        }
    }

    void run()
    {
        std::vector<char> chunk(65536);
        while (!stop) {
            if (relay.m_down)
                for (Pair &p : pairs)
                    closePair(p);
            pairs.erase(std::remove_if(pairs.begin(), pairs.end(), [](const Pair &p) { return p.client < 0; }),
                        pairs.end());
            // Only the pairs polled now are looked at below; one accepted
            // meanwhile waits for the next round.
            const size_t polled = pairs.size();
            std::vector<pollfd> fds{{wake[0], POLLIN, 0}, {listener, POLLIN, 0}};
            for (const Pair &p : pairs) {
                fds.push_back({p.client, POLLIN, 0});
                fds.push_back({p.server, POLLIN, 0});
            }
            if (::poll(fds.data(), nfds_t(fds.size()), -1) < 0 && errno != EINTR)
                return;
            if (fds[0].revents) {
                char drain[64];
                (void)!::read(wake[0], drain, sizeof drain);
            }
            if (fds[1].revents & POLLIN) {
                const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
                const int server = client >= 0 && !relay.m_down ? connectServer() : -1;
                if (server >= 0)
                    pairs.push_back({client, server, {}, false, false});
                else if (client >= 0)
                    ::close(client);
            }
            for (size_t i = 0; i < polled; ++i) {
                Pair &p = pairs[i];
                const pollfd &fromClient = fds[2 + 2 * i];
                const pollfd &fromServer = fds[3 + 2 * i];
                if (p.client < 0)
                    continue;
                if (fromClient.revents) {
                    const ssize_t n = ::recv(p.client, chunk.data(), chunk.size(), 0);
                    if (n <= 0) {
                        closePair(p);
                        continue;
                    }
                    p.fromClient.append(chunk.data(), size_t(n));
                    if (!passClientMessages(p)) {
                        closePair(p);
                        continue;
                    }
                }
                if (fromServer.revents) {
                    const ssize_t n = ::recv(p.server, chunk.data(), chunk.size(), 0);
                    if (n <= 0) {
                        closePair(p);
                        continue;
                    }
                    if (p.commitSent) {
                        // The server has committed and answers: the answer is lost.
                        relay.m_cut = int(Cut::None);
                        relay.m_cutDone = true;
                        closePair(p);
                        continue;
                    }
                    if (!sendAll(p.client, chunk.data(), size_t(n)))
                        closePair(p);
                }
            }
        }
    }
};

ServerRelay::ServerRelay(const QString &serverConnect) : m_loop(std::make_unique<Loop>(*this))
{
    const QString host = valueOf(serverConnect, QStringLiteral("host"));
    const QString port = valueOf(serverConnect, QStringLiteral("port")).isEmpty()
                             ? QStringLiteral("5432")
                             : valueOf(serverConnect, QStringLiteral("port"));
    if (!host.startsWith(QLatin1Char('/'))) {
        m_error = QStringLiteral("the relay needs a server reached through a unix socket (host=/folder)");
        return;
    }
    m_loop->serverSocket = host + QStringLiteral("/.s.PGSQL.") + port;
    const QString own = m_dir.path() + QStringLiteral("/.s.PGSQL.") + port;
    sockaddr_un address;
    m_loop->listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (!unixAddress(own, &address) || m_loop->listener < 0 ||
        ::bind(m_loop->listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(m_loop->listener, 16) != 0 || ::pipe2(m_loop->wake, O_CLOEXEC) != 0) {
        m_error =
            QStringLiteral("the relay cannot listen on %1: %2").arg(own, QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    m_connect = serverConnect;
    m_connect.replace(QRegularExpression(QStringLiteral("(^|[\\s;])host\\s*=\\s*\\S+")),
                      QStringLiteral("\\1host=") + m_dir.path());
    m_loop->thread = std::thread([this] { m_loop->run(); });
}

ServerRelay::~ServerRelay()
{
    m_loop.reset();
}

void ServerRelay::setDown(bool down)
{
    m_down = down;
    m_loop->poke();
}

void ServerRelay::cutAt(Cut cut)
{
    m_cutDone = false;
    m_cut = int(cut);
    m_loop->poke();
}
