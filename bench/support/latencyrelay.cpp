/*
 * Carries the relay's work: the constructor accepts only a server reached through a unix socket,
 * listens under the same socket name in a folder of its own, and starts one thread running
 * Loop::run. That loop polls a wake pipe, the listener and both ends of every accepted pair.
 * Whatever it reads is queued with a due time half the round trip later. Each pass sends
 * everything already due and then sleeps in poll until the earliest due time. The destructor sets
 * stop, wakes the thread, joins it, then closes every descriptor.
 */
#include "bench/support/latencyrelay.h"

#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Returns false when the path and its terminating zero would not fit in sun_path; the memset
// supplies that zero after the copied bytes.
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
    // The key must start the string or follow whitespace or a semicolon, and the value runs to the
    // next whitespace or semicolon, so "dbname=x host=/tmp/pg port=5433" gives "/tmp/pg" for host;
    // an absent key gives an empty string.
    const QRegularExpression pair(QStringLiteral("(?:^|[\\s;])%1\\s*=\\s*([^\\s;]+)").arg(key));
    return pair.match(connect).captured(1);
}

bool sendAll(int fd, const char *data, size_t size)
{
    // Repeats until every byte is out, retrying after a signal; MSG_NOSIGNAL turns a closed peer
    // into an error return instead of SIGPIPE, and a send of zero also counts as failure.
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

// One chunk exactly as read, and the moment it may be passed on.
struct Held
{
    Clock::time_point due;
    std::string bytes;
};

}  // namespace

struct LatencyRelay::Loop
{
    struct Pair
    {
        int client = -1;
        int server = -1;
        // Every chunk gets the same delay, so due times rise along each queue, and deliver may
        // stop at the first chunk not yet due.
        std::deque<Held> toServer, toClient;
        bool clientSending = false;  // the client sent last: its request is under way
    };

    LatencyRelay &relay;
    Clock::duration oneWay;
    QString serverSocket;
    int listener = -1;
    // Its read end is polled so that the destructor can interrupt a poll that has no timeout.
    int wake[2] = {-1, -1};
    // Written by the destructor's thread and read by the loop thread, hence atomic.
    std::atomic<bool> stop{false};
    std::vector<Pair> pairs;
    std::thread thread;

    // Each direction holds data for half the round trip, e.g. 2 ms round trip gives 1 ms each way.
    Loop(LatencyRelay &r, double roundTripMs)
        : relay(r), oneWay(std::chrono::duration_cast<Clock::duration>(
                        std::chrono::duration<double, std::milli>(roundTripMs / 2)))
    {}

    ~Loop()
    {
        // Order matters: stop, then a wake byte so poll returns, then join; only after the join
        // may descriptors be closed, since the thread still polls them until then.
        stop = true;
        if (wake[1] >= 0) {
            const char c = 0;
            (void)!::write(wake[1], &c, 1);
        }
        if (thread.joinable())
            thread.join();
        for (Pair &p : pairs)
            closePair(p);
        for (int fd : {listener, wake[0], wake[1]})
            if (fd >= 0)
                ::close(fd);
    }

    static void closePair(Pair &p)
    {
        if (p.client >= 0)
            ::close(p.client);
        if (p.server >= 0)
            ::close(p.server);
        p.client = p.server = -1;
    }

    // One fresh server connection for each accepted client; -1 when the path does not fit or
    // connect fails.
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

    // Reads what is there; false when the peer closed.
    static bool take(int fd, std::deque<Held> &queue, Clock::time_point due)
    {
        char chunk[65536];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        // A signal or no data yet leaves the connection open; zero bytes means the peer closed.
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            return true;
        if (n <= 0)
            return false;
        queue.push_back({due, std::string(chunk, size_t(n))});
        return true;
    }

    // Sends due chunks front first and stops at the first one not yet due; false when a send
    // fails.
    static bool deliver(int fd, std::deque<Held> &queue, Clock::time_point now)
    {
        while (!queue.empty() && queue.front().due <= now) {
            if (!sendAll(fd, queue.front().bytes.data(), queue.front().bytes.size()))
                return false;
            queue.pop_front();
        }
        return true;
    }

    void run()
    {
        while (!stop) {
            const Clock::time_point now = Clock::now();
            Clock::time_point next = Clock::time_point::max();
            for (Pair &p : pairs) {
                if (p.client < 0)
                    continue;
                // A failure on either side closes both ends; the erase below drops the pair
                // because its client is then -1.
                if (!deliver(p.server, p.toServer, now) || !deliver(p.client, p.toClient, now)) {
                    closePair(p);
                    continue;
                }
                if (!p.toServer.empty())
                    next = std::min(next, p.toServer.front().due);
                if (!p.toClient.empty())
                    next = std::min(next, p.toClient.front().due);
            }
            // Pruning before building fds keeps pair i at fds[2 + 2i] (client) and fds[3 + 2i]
            // (server).
            pairs.erase(std::remove_if(pairs.begin(), pairs.end(), [](const Pair &p) { return p.client < 0; }),
                        pairs.end());
            std::vector<pollfd> fds{{wake[0], POLLIN, 0}, {listener, POLLIN, 0}};
            for (const Pair &p : pairs) {
                fds.push_back({p.client, POLLIN, 0});
                fds.push_back({p.server, POLLIN, 0});
            }
            int timeout = -1;
            if (next != Clock::time_point::max()) {
                const auto wait = std::chrono::duration_cast<std::chrono::microseconds>(next - Clock::now()).count();
                // Rounds up to whole milliseconds so poll never wakes early: 1200 µs left becomes
                // (1200 + 999) / 1000 = 2 ms; a due time already past gives 0.
                timeout = wait <= 0 ? 0 : int((wait + 999) / 1000);
            }
            const size_t polled = pairs.size();
            if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR)
                return;
            // Only the destructor writes to the pipe, so go back and see stop.
            if (fds[0].revents)
                continue;
            // All reads of one pass share one arrival time and therefore one due time.
            const Clock::time_point arrived = Clock::now();
            for (size_t i = 0; i < polled; ++i) {
                Pair &p = pairs[i];
                if (p.client < 0)
                    continue;
                if (fds[2 + 2 * i].revents) {
                    // Only the first chunk after a server reply starts a round trip; further
                    // client chunks before any answer belong to the same request.
                    if (!p.clientSending) {
                        ++relay.m_roundTrips;
                        p.clientSending = true;
                    }
                    if (!take(p.client, p.toServer, arrived + oneWay)) {
                        closePair(p);
                        continue;
                    }
                }
                if (fds[3 + 2 * i].revents) {
                    // Any data from the server ends the request, so the client's next send counts
                    // anew.
                    p.clientSending = false;
                    if (!take(p.server, p.toClient, arrived + oneWay))
                        closePair(p);
                }
            }
            // Accepted after the reads, so the new pair joins poll on the next pass.
            if (fds[1].revents & POLLIN) {
                const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (client >= 0) {
                    Pair p;
                    p.client = client;
                    p.server = connectServer();
                    // An unreachable server closes the client at once.
                    if (p.server < 0)
                        ::close(client);
                    else
                        pairs.push_back(std::move(p));
                }
            }
        }
    }
};

LatencyRelay::LatencyRelay(const QString &serverConnect, double roundTripMs)
{
    const QString host = valueOf(serverConnect, QStringLiteral("host"));
    QString port = valueOf(serverConnect, QStringLiteral("port"));
    if (port.isEmpty())
        port = QStringLiteral("5432");
    // A host that is not an absolute folder (a TCP host, or none) cannot be relayed.
    if (!host.startsWith(QLatin1Char('/')) || !m_dir.isValid()) {
        m_error = QStringLiteral("the relay needs a server reached through a unix socket (host=FOLDER)");
        return;
    }
    m_loop = std::make_unique<Loop>(*this, roundTripMs);
    m_loop->serverSocket = host + QStringLiteral("/.s.PGSQL.") + port;
    sockaddr_un address;
    const QString own = m_dir.path() + QStringLiteral("/.s.PGSQL.") + port;
    m_loop->listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (!unixAddress(own, &address) || m_loop->listener < 0 ||
        ::bind(m_loop->listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(m_loop->listener, 16) != 0 || ::pipe(m_loop->wake) != 0) {
        m_error = QStringLiteral("the relay cannot listen on %1").arg(own);
        // Resetting runs ~Loop, which closes the listener and pipe; no thread has started, so
        // nothing is joined.
        m_loop.reset();
        return;
    }
    QString connect = serverConnect;
    // Only the host value changes; \1 keeps its preceding separator, and the port stays, so the
    // socket name matches the relay's.
    connect.replace(QRegularExpression(QStringLiteral("(^|[\\s;])host\\s*=\\s*[^\\s;]+")),
                    QStringLiteral("\\1host=") + m_dir.path());
    m_connect = connect;
    // Started last, once the listener and wake pipe exist.
    m_loop->thread = std::thread([this] { m_loop->run(); });
}

LatencyRelay::~LatencyRelay()
{
    // Stops and joins the loop thread before the folder holding its socket is removed.
    m_loop.reset();
}
