#include "tests/support/serverrelay.h"

#include <QByteArray>

#include <cstring>
#include <memory>

namespace {

quint32 bigEndian32(const char *bytes)
{
    const auto *b = reinterpret_cast<const unsigned char *>(bytes);
    return (quint32(b[0]) << 24) | (quint32(b[1]) << 16) | (quint32(b[2]) << 8) | quint32(b[3]);
}

}  // namespace

// Looks at each whole message of the client, to find the COMMIT a cut asked
// for is placed at.
class ServerRelay::CommitCut : public SocketRelay::Tap
{
public:
    explicit CommitCut(ServerRelay &relay) : m_relay(relay) {}

    bool fromClient(const char *data, size_t size, std::string &pass) override
    {
        std::string &buffer = m_fromClient;
        buffer.append(data, size);
        for (;;) {
            size_t length;
            bool query = false;
            if (!m_startedUp) {
                // Untyped: the start-up packet, or a request for encryption
                // that the server answers with one byte before the real one.
                if (buffer.size() < 8)
                    return true;
                length = bigEndian32(buffer.data());
                const quint32 code = bigEndian32(buffer.data() + 4);
                if (code != 80877103 && code != 80877104)
                    m_startedUp = true;
            } else {
                if (buffer.size() < 5)
                    return true;
                length = 1 + bigEndian32(buffer.data() + 1);
                // A statement as text ('Q'), or parsed to be bound ('P', after
                // the statement's name), as a transaction's last batch sends it.
                query = buffer[0] == 'Q' || buffer[0] == 'P';
            }
            if (buffer.size() < length)
                return true;
            const int cut = m_relay.m_cut;
            const auto statementText = [&] {
                size_t at = 5;
                if (buffer[0] == 'P')
                    at += std::strlen(buffer.data() + 5) + 1;
                return QByteArray(buffer.data() + at, int(length) - int(at));
            };
            if (query && cut != int(Cut::None) && statementText().trimmed().toUpper().startsWith("COMMIT")) {
                if (cut == int(Cut::NextCommit)) {
                    m_relay.m_cut = int(Cut::None);
                    m_relay.m_cutDone = true;
                    return false;
                }
                m_commitSent = true;
            }
            pass.append(buffer, 0, length);
            buffer.erase(0, length);
        }
    }

    bool fromServer(const char *data, size_t size, std::string &pass) override
    {
        if (m_commitSent) {
            // The server has committed and answers: the answer is lost.
            m_relay.m_cut = int(Cut::None);
            m_relay.m_cutDone = true;
            return false;
        }
        pass.append(data, size);
        return true;
    }

private:
    ServerRelay &m_relay;
    std::string m_fromClient;  // what the client sent that is not yet passed on whole
    bool m_startedUp = false;
    bool m_commitSent = false;  // a COMMIT went to the server, its answer is to be cut
};

ServerRelay::ServerRelay(const QString &serverConnect)
    : m_relay(serverConnect, [this] { return std::make_unique<CommitCut>(*this); })
{}

void ServerRelay::cutAt(Cut cut)
{
    m_cutDone = false;
    m_cut = int(cut);
}
