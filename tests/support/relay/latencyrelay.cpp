/*
 * Builds a SocketRelay that delays each direction by half the round trip and gives every
 * connection its own counting tap. All taps add to the two atomic counters of the LatencyRelay.
 */
#include "tests/support/relay/latencyrelay.h"

#include <chrono>
#include <memory>

namespace {

class ExchangeCount : public SocketRelay::Tap
{
public:
    ExchangeCount(std::atomic<long long> &roundTrips, std::atomic<long long> &bytes)
        : m_roundTrips(roundTrips), m_bytes(bytes)
    {}

    bool fromClient(const char *data, size_t size, std::string &pass) override
    {
        // Only the first client chunk after server data, or the first at all, starts a round trip.
        // A request split into three chunks therefore counts once.
        if (!m_clientSending) {
            ++m_roundTrips;
            m_clientSending = true;
        }
        return Tap::fromClient(data, size, pass);
    }

    bool fromServer(const char *data, size_t size, std::string &pass) override
    {
        m_clientSending = false;
        m_bytes += (long long)size;
        return Tap::fromServer(data, size, pass);
    }

private:
    std::atomic<long long> &m_roundTrips;
    std::atomic<long long> &m_bytes;
    bool m_clientSending = false;  // the client sent last: its request is under way
};

SocketRelay::Delay halfOf(double roundTripMs)
{
    // For example, 30 ms gives 15 ms each way, truncated to the Delay unit by duration_cast.
    return std::chrono::duration_cast<SocketRelay::Delay>(std::chrono::duration<double, std::milli>(roundTripMs / 2));
}

}  // namespace

LatencyRelay::LatencyRelay(const QString &serverConnect, double roundTripMs)
    : m_relay(
          serverConnect, [this] { return std::make_unique<ExchangeCount>(m_roundTrips, m_bytesToClients); },
          halfOf(roundTripMs), halfOf(roundTripMs))
{}
