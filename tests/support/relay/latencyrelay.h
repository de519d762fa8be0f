// A database server at a distance, on one machine: a relay that passes every
// connection on to the server and holds each piece of data for half the
// round trip in either direction, so that every exchange of request and
// answer costs the round trip it would cost over a network that far away.
//
// It also counts the bytes the server sends, and the exchanges: each time a client starts sending after it
// last received, one round trip begins. A notification the server sends by
// itself counts for nothing.
//
// The server must be reached through a unix socket (host= a folder), as the
// throwaway server of scripts/lib/pgserver.sh is.
#pragma once

#include "tests/support/relay/socketrelay.h"

#include <QString>
#include <atomic>

class LatencyRelay
{
public:
    LatencyRelay(const QString &serverConnect, double roundTripMs);

    bool ok() const { return m_relay.ok(); }
    const QString &error() const { return m_relay.error(); }
    // The server's connection string with the relay as its host.
    const QString &connect() const { return m_relay.connect(); }
    // The exchanges begun so far, over all connections.
    long long roundTrips() const { return m_roundTrips; }
    // The bytes the server sent to the clients so far, over all connections.
    long long bytesToClients() const { return m_bytesToClients; }

private:
    std::atomic<long long> m_roundTrips{0};
    std::atomic<long long> m_bytesToClients{0};
    // Last, so that its thread ends before the count its taps add to.
    SocketRelay m_relay;
};
