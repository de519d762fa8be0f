// A relay between a client and a database server reached through a unix
// socket (host= a folder, as the throwaway servers of scripts/ are): it
// listens on a unix socket of its own and passes every connection on to the
// server. The fault tests cut its connections where they have to happen; the
// benchmark holds the data as a distant network would and counts the
// exchanges. Both meet here, so that a fix to the forwarding serves both.
//
// Each connection gets a tap of its own that sees the bytes going either way
// and decides what passes and when the connection breaks. What passes is
// held for the relay's delay in its direction before it goes on.
#pragma once

#include <QString>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

class SocketRelay
{
public:
    using Delay = std::chrono::steady_clock::duration;

    // What one connection does with the bytes it carries.
    class Tap
    {
    public:
        virtual ~Tap() = default;
        // The client sent `size` bytes: appends to `pass` what goes on to the
        // server now. False breaks the connection once `pass` has gone out
        // as far as it is due.
        virtual bool fromClient(const char *data, size_t size, std::string &pass);
        // The same for what the server sent towards the client.
        virtual bool fromServer(const char *data, size_t size, std::string &pass);
    };
    using NewTap = std::function<std::unique_ptr<Tap>()>;

    // `newTap` is called on the relay's thread for each connection; no tap
    // passes everything on.
    SocketRelay(const QString &serverConnect, NewTap newTap = {}, Delay toServer = {}, Delay toClient = {});
    ~SocketRelay();
    SocketRelay(const SocketRelay &) = delete;
    SocketRelay &operator=(const SocketRelay &) = delete;

    bool ok() const { return m_error.isEmpty(); }
    const QString &error() const { return m_error; }
    // The server's connection string with the relay as its host.
    const QString &connect() const { return m_connect; }

    // Down: every connection through the relay is cut, and new ones as soon
    // as they come (a server that went away, a network that broke).
    void setDown(bool down);
    // Held: what the server sends waits in the relay, for at most FORMS (a
    // server that stalls, then goes on), so that a client that waits
    // without a limit of its own fails its test instead of hanging it.
    // Released: it goes on at once. Connections are not cut.
    void holdAnswers(int forMs);
    void releaseAnswers() { holdAnswers(0); }

private:
    struct Loop;
    QTemporaryDir m_dir;
    QString m_connect;
    QString m_error;
    std::atomic<bool> m_down{false};
    std::atomic<std::chrono::steady_clock::rep> m_heldUntil{0};  // since the clock's epoch
    std::unique_ptr<Loop> m_loop;
};
