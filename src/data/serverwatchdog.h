// A time limit on every wait for the database server, kept on the client.
//
// A server that stops answering (a stalled backend, a host gone behind a
// firewall, a network that drops packets without a word) answers neither a
// cancel request nor its own statement_timeout: the client waits in recv()
// for as long as the kernel keeps the connection, which can be many minutes.
// While a statement, a commit or a connection's first statements run, the
// connection's socket is armed here; when the limit passes first, the socket
// is shut down, so that the blocked call returns at once with an error, the
// connection is given up and the action fails with a message.
//
// The socket is only shut down, never closed: it stays libpq's, so its number
// cannot be reused by another file while libpq still holds it.
#pragma once

namespace data {

// How long one wait on the server may last: a save that waits longer than
// the wait notice's eight seconds without a word would look frozen.
constexpr int serverWaitLimitMs = 8000;

class ServerWait
{
public:
    // Arms SOCKET for LIMITMS; a negative socket arms nothing.
    explicit ServerWait(int socket, int limitMs = serverWaitLimitMs);
    ~ServerWait();
    ServerWait(const ServerWait &) = delete;
    ServerWait &operator=(const ServerWait &) = delete;

    // The next wait on the same call (the next row, the next attempt at a
    // lock) gets the whole limit again.
    void renew();
    // Disarms; true when the limit had passed and the socket was shut down.
    bool end();

private:
    unsigned long long m_ticket = 0;
    int m_limitMs;
    bool m_fired = false;
};

}  // namespace data
