// A database server at a distance, on one machine: a relay on a unix socket
// of its own that passes every connection on to the server and holds each
// piece of data for half the round trip in either direction, so that every
// exchange of request and answer costs the round trip it would cost over a
// network that far away.
//
// It also counts the exchanges: each time a client starts sending after it
// last received, one round trip begins. A notification the server sends by
// itself counts for nothing.
//
// The server must be reached through a unix socket (host= a folder), as the
// throwaway server of scripts/lib/pgserver.sh is.
#pragma once

#include <QString>
#include <QTemporaryDir>
#include <atomic>
#include <memory>

class LatencyRelay
{
public:
    LatencyRelay(const QString &serverConnect, double roundTripMs);
    ~LatencyRelay();
    LatencyRelay(const LatencyRelay &) = delete;
    LatencyRelay &operator=(const LatencyRelay &) = delete;

    bool ok() const { return m_error.isEmpty(); }
    const QString &error() const { return m_error; }
    // The server's connection string with the relay as its host.
    const QString &connect() const { return m_connect; }
    // The exchanges begun so far, over all connections.
    long long roundTrips() const { return m_roundTrips; }

private:
    struct Loop;
    QTemporaryDir m_dir;
    QString m_connect;
    QString m_error;
    std::atomic<long long> m_roundTrips{0};
    std::unique_ptr<Loop> m_loop;
};
