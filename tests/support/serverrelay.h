// A relay between the station and the test's database server, for faults of
// the network that a test has to place exactly: it listens on a unix socket
// of its own and passes every connection on to the server, byte for byte,
// until told to fail.
//
// - down: every connection through it is cut, and new ones are cut as soon
//   as they come (a server that went away, a network that broke);
// - the next commit lost: the client's COMMIT never reaches the server, whose
//   session then ends without it (nothing is committed);
// - the next commit's answer lost: the COMMIT reaches the server, which
//   commits, and the connection is cut before the answer reaches the client.
//
// The server must be reached through a unix socket (host= a folder), as the
// test server of scripts/test is.
#pragma once

#include <QString>
#include <QTemporaryDir>
#include <atomic>
#include <memory>

class ServerRelay
{
public:
    explicit ServerRelay(const QString &serverConnect);
    ~ServerRelay();
    ServerRelay(const ServerRelay &) = delete;
    ServerRelay &operator=(const ServerRelay &) = delete;

    bool ok() const { return m_error.isEmpty(); }
    const QString &error() const { return m_error; }
    // The server's connection string with the relay as its host.
    const QString &connect() const { return m_connect; }

    void setDown(bool down);
    enum class Cut { None, NextCommit, AnswerOfNextCommit };
    void cutAt(Cut cut);
    // Whether the cut asked for has happened.
    bool cutDone() const { return m_cutDone; }

private:
    struct Loop;
    QTemporaryDir m_dir;
    QString m_connect;
    QString m_error;
    std::atomic<bool> m_down{false};
    std::atomic<int> m_cut{0};
    std::atomic<bool> m_cutDone{false};
    std::unique_ptr<Loop> m_loop;
};
