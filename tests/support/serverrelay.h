// A relay between the station and the test's database server, for faults of
// the network that a test has to place exactly: it passes every connection
// on to the server, byte for byte, until told to fail.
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

#include "tests/support/relay/socketrelay.h"

#include <QString>
#include <atomic>

class ServerRelay
{
public:
    explicit ServerRelay(const QString &serverConnect);

    bool ok() const { return m_relay.ok(); }
    const QString &error() const { return m_relay.error(); }
    // The server's connection string with the relay as its host.
    const QString &connect() const { return m_relay.connect(); }

    void setDown(bool down) { m_relay.setDown(down); }
    // The server's answers held (a server that stalls), for at most FORMS.
    void holdAnswers(int forMs) { m_relay.holdAnswers(forMs); }
    void releaseAnswers() { m_relay.releaseAnswers(); }
    enum class Cut { None, NextCommit, AnswerOfNextCommit };
    void cutAt(Cut cut);
    // Whether the cut asked for has happened.
    bool cutDone() const { return m_cutDone; }

private:
    class CommitCut;
    std::atomic<int> m_cut{0};
    std::atomic<bool> m_cutDone{false};
    // Last, so that its thread ends before the fields its taps use.
    SocketRelay m_relay;
};
