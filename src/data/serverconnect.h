// One attempt to connect to the database server, made on a thread of its
// own so that the thread that needs the connection (the operator's) never
// waits on the network: a server that accepts and never answers, a host gone
// behind a firewall or a name server that does not reply cost that thread
// nothing. The connection is opened, given its session settings and
// prepared there, and then handed over: its driver moves to the thread that
// started the attempt, which alone uses it from then on.
//
// Qt 6.4 has no QSqlDatabase::moveToThread (6.8 adds it); what that does is
// moving the driver object from the thread that opened it while no other
// handle to the connection is alive there, which is what happens here.
#pragma once

#include "data/kolvinstallation.h"

#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <memory>

class QThread;

class ServerConnectAttempt
{
public:
    // Starts connecting at once under connection NAME, signed in with
    // SIGNIN. PREPARE runs on the attempt's thread on the open connection
    // before it is handed over (the connection's first statements); FINISHED
    // runs on the attempt's thread once the attempt has ended either way.
    ServerConnectAttempt(const kolv::Dictionary &dictionary, const QString &name, int lockTimeoutMs,
                         const std::function<void(QSqlDatabase &)> &prepare, const std::function<void()> &finished,
                         const kolv::SignIn &signIn = {});
    // Waits for the attempt to end (its connection timeout bounds that);
    // a connection never taken is closed.
    ~ServerConnectAttempt();
    ServerConnectAttempt(const ServerConnectAttempt &) = delete;
    ServerConnectAttempt &operator=(const ServerConnectAttempt &) = delete;

    bool finished() const;
    // Blocks until finished.
    void wait();
    // Once finished, on the thread that started it: the open connection,
    // now that thread's, or an invalid one with ERROR set (and SIGNINFAILURE
    // where given, see kolv::openConnection).
    QSqlDatabase take(QString *error, kolv::SignInFailure *signInFailure = nullptr);

private:
    struct State;
    std::shared_ptr<State> m_state;
};
