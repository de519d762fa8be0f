/*
 * Passes connections between clients and a server over unix sockets. One thread runs a poll loop
 * that accepts clients on a socket in a temporary folder and opens a matching server connection
 * for each. Each direction's bytes go through a per-link tap and wait in a queue until their delay
 * has passed. The owning thread steers the loop only through atomics (stop, m_down, m_heldUntil)
 * and a wake pipe that cuts a poll short. The constructor starts the thread only after the
 * listener and the pipe exist.
 */
#include "tests/support/relay/socketrelay.h"

#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

bool unixAddress(const QString &path, sockaddr_un *address)
{
    const QByteArray bytes = path.toLocal8Bit();
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    // The zeroed buffer needs room for a terminating zero, so a path as long as sun_path is
    // refused.
    if (size_t(bytes.size()) >= sizeof address->sun_path)
        return false;
    std::memcpy(address->sun_path, bytes.constData(), size_t(bytes.size()));
    return true;
}

QString valueOf(const QString &connect, const QString &key)
{
    // For example, key port in "host=/tmp/pg port=5433" gives "5433". The key must follow the
    // start, a space or ';', so "myhost=" does not match host.
    const QRegularExpression pair(QStringLiteral("(?:^|[\\s;])%1\\s*=\\s*([^\\s;]+)").arg(key));
    return pair.match(connect).captured(1);
}

bool sendAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE instead of raising SIGPIPE. A
        // short send continues from where it stopped, and a return of 0 or another error gives
        // false.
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

struct Held
{
    Clock::time_point due;
    std::string bytes;
};

// Sends what is due; false when the peer is gone.
bool deliver(int fd, std::deque<Held> &queue, Clock::time_point now)
{
    // Each direction's pieces are queued in arrival order with one fixed delay, so due times never
    // decrease and the first piece not yet due ends the loop.
    while (!queue.empty() && queue.front().due <= now) {
        if (!sendAll(fd, queue.front().bytes.data(), queue.front().bytes.size()))
            return false;
        queue.pop_front();
    }
    return true;
}

}  // namespace

bool SocketRelay::Tap::fromClient(const char *data, size_t size, std::string &pass)
{
    // By default the tap passes everything on unchanged and keeps the link.
    pass.append(data, size);
    return true;
}

bool SocketRelay::Tap::fromServer(const char *data, size_t size, std::string &pass)
{
    pass.append(data, size);
    return true;
}

struct SocketRelay::Loop
{
    struct Link
    {
        // A client of -1 marks a closed link, which the next round erases.
        int client = -1;
        int server = -1;
        std::unique_ptr<Tap> tap;
        std::deque<Held> toServer, toClient;
    };

    SocketRelay &relay;
    NewTap newTap;
    Delay toServerDelay, toClientDelay;
    QString serverSocket;
    int listener = -1;
    int wake[2] = {-1, -1};
    std::atomic<bool> stop{false};
    std::vector<Link> links;
    std::thread thread;

    Loop(SocketRelay &r, NewTap tap, Delay toServer, Delay toClient)
        : relay(r), newTap(std::move(tap)), toServerDelay(toServer), toClientDelay(toClient)
    {}

    ~Loop()
    {
        // poke() wakes a poll that waits without limit. The thread is joined before any descriptor
        // it uses is closed.
        stop = true;
        poke();
        if (thread.joinable())
            thread.join();
        for (Link &link : links)
            close(link);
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

    static void close(Link &link)
    {
        if (link.client >= 0)
            ::close(link.client);
        if (link.server >= 0)
            ::close(link.server);
        link.client = link.server = -1;
    }

    // A connection that breaks still lets out what was due before the break.
    static void deliverAndClose(Link &link, Clock::time_point now)
    {
        // The server side goes first; if it is gone, the client's due pieces are dropped.
        if (deliver(link.server, link.toServer, now))
            deliver(link.client, link.toClient, now);
        close(link);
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

    // Reads what one side sent and hands it to the tap; false when the
    // connection is to break.
    bool carry(Link &link, bool fromClient, std::vector<char> &chunk, Clock::time_point arrived)
    {
        const ssize_t n = ::recv(fromClient ? link.client : link.server, chunk.data(), chunk.size(), 0);
        // A return of 0 is the peer's orderly shutdown, and like any other error it breaks the
        // link.
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            return true;
        if (n <= 0)
            return false;
        std::string pass;
        // The tap fills pass with what to forward, and an empty pass forwards nothing. A false
        // return breaks the link once its due pieces are out.
        const bool keep = fromClient ? link.tap->fromClient(chunk.data(), size_t(n), pass)
                                     : link.tap->fromServer(chunk.data(), size_t(n), pass);
        if (!pass.empty()) {
            std::deque<Held> &queue = fromClient ? link.toServer : link.toClient;
            // For example, a 40 ms round trip gives 20 ms each way, so a piece read in a round at
            // time t is due at t + 20 ms.
            queue.push_back({arrived + (fromClient ? toServerDelay : toClientDelay), std::move(pass)});
        }
        return keep;
    }

    void accept()
    {
        const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        // While the relay is down, or the server cannot be reached, the client is accepted and
        // closed at once, so it sees the connection end.
        const int server = client >= 0 && !relay.m_down ? connectServer() : -1;
        if (server >= 0) {
            Link link;
            link.client = client;
            link.server = server;
            link.tap = newTap ? newTap() : std::make_unique<Tap>();
            links.push_back(std::move(link));
        } else if (client >= 0) {
            ::close(client);
        }
    }

    // m_heldUntil holds clock ticks since the epoch. Zero is the epoch, which is always past, so
    // nothing is held.
    Clock::time_point heldUntil() const { return Clock::time_point(Clock::duration(relay.m_heldUntil.load())); }

    // Waits for data, a connection or the next piece due.
    int pollTimeout() const
    {
        Clock::time_point next = Clock::time_point::max();
        const Clock::time_point held = heldUntil();
        for (const Link &link : links) {
            if (!link.toServer.empty())
                next = std::min(next, link.toServer.front().due);
            if (!link.toClient.empty())
                next = std::min(next, std::max(held, link.toClient.front().due));
        }
        if (next == Clock::time_point::max())
            return -1;
        const auto wait = std::chrono::duration_cast<std::chrono::microseconds>(next - Clock::now()).count();
        // Rounded up to whole milliseconds, so the loop does not wake just before a piece is due
        // and spin. For example, 2300 µs gives 3 ms; -1 waits for data without limit.
        return wait <= 0 ? 0 : int((wait + 999) / 1000);
    }

    void run()
    {
        std::vector<char> chunk(65536);
        while (!stop) {
            if (relay.m_down)
                for (Link &link : links)
                    close(link);
            links.erase(std::remove_if(links.begin(), links.end(), [](const Link &l) { return l.client < 0; }),
                        links.end());
            // Only the links polled now are looked at below; one accepted
            // meanwhile waits for the next round.
            const size_t polled = links.size();
            // fds[0] is the wake pipe and fds[1] the listener; link i's client is at 2 + 2i and
            // its server at 3 + 2i, which the loop below relies on.
            std::vector<pollfd> fds{{wake[0], POLLIN, 0}, {listener, POLLIN, 0}};
            for (const Link &link : links) {
                fds.push_back({link.client, POLLIN, 0});
                fds.push_back({link.server, POLLIN, 0});
            }
            // A poll error other than EINTR ends the thread; the links stay open until
            // destruction.
            if (::poll(fds.data(), nfds_t(fds.size()), pollTimeout()) < 0 && errno != EINTR)
                return;
            // Draining the pipe keeps it from waking every later poll.
            if (fds[0].revents) {
                char drain[64];
                (void)!::read(wake[0], drain, sizeof drain);
            }
            const Clock::time_point arrived = Clock::now();
            for (size_t i = 0; i < polled; ++i) {
                Link &link = links[i];
                if (link.client < 0)
                    continue;
                // revents also reports hang-ups and errors, and recv then breaks the link.
                if (fds[2 + 2 * i].revents && !carry(link, true, chunk, arrived)) {
                    deliverAndClose(link, arrived);
                    continue;
                }
                if (fds[3 + 2 * i].revents && !carry(link, false, chunk, arrived))
                    deliverAndClose(link, arrived);
            }
            if (fds[1].revents & POLLIN)
                accept();
            const Clock::time_point now = Clock::now();
            // While answers are held, pieces for the clients stay queued, but requests still reach
            // the server.
            const bool answersHeld = now < heldUntil();
            for (Link &link : links)
                if (link.client >= 0 && !(deliver(link.server, link.toServer, now) &&
                                          (answersHeld || deliver(link.client, link.toClient, now))))
                    close(link);
        }
    }
};

SocketRelay::SocketRelay(const QString &serverConnect, NewTap newTap, Delay toServer, Delay toClient)
    : m_loop(std::make_unique<Loop>(*this, std::move(newTap), toServer, toClient))
{
    const QString host = valueOf(serverConnect, QStringLiteral("host"));
    QString port = valueOf(serverConnect, QStringLiteral("port"));
    if (port.isEmpty())
        port = QStringLiteral("5432");
    // The relay's socket takes the server's file name in its own folder, so libpq given
    // host=<folder> and the same port finds it.
    if (!host.startsWith(QLatin1Char('/')) || !m_dir.isValid()) {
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
    // Only the host value changes; \1 keeps the separator in front of it.
    m_connect.replace(QRegularExpression(QStringLiteral("(^|[\\s;])host\\s*=\\s*[^\\s;]+")),
                      QStringLiteral("\\1host=") + m_dir.path());
    // Started last: on an earlier error no thread exists, and the Loop destructor's joinable check
    // skips the join.
    m_loop->thread = std::thread([this] { m_loop->run(); });
}

SocketRelay::~SocketRelay()
{
    // The loop's thread is joined here, before any member it reads is destroyed.
    m_loop.reset();
}

void SocketRelay::holdAnswers(int forMs)
{
    // Zero or less stores the epoch, which ends a hold. poke() makes the loop recompute its
    // timeout.
    const auto until = forMs > 0 ? Clock::now() + std::chrono::milliseconds(forMs) : Clock::time_point();
    m_heldUntil = until.time_since_epoch().count();
    m_loop->poke();
}

void SocketRelay::setDown(bool down)
{
    m_down = down;
    m_loop->poke();
}
