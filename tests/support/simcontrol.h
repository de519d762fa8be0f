// The simulator's control functions, resolved from the same library file the
// station loads, so that a test scripts the very module the station talks to.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QLibrary>
#include <QList>
#include <QtGlobal>
#include <cstdint>

class SimControl
{
public:
    static QString binDir() { return qEnvironmentVariable("STATION_BIN_DIR"); }

    SimControl() : m_library(QDir(binDir()).filePath(QStringLiteral("vexilmod")))
    {
        m_command = reinterpret_cast<Command>(m_library.resolve("VXMSimCommand"));
        m_count = reinterpret_cast<Count>(m_library.resolve("VXMSimCallCount"));
        m_stored = reinterpret_cast<Stored>(m_library.resolve("VXMSimStoredTemplate"));
    }

    bool ok() const { return m_command && m_count; }
    QString error() const { return m_library.errorString(); }

    bool command(const char *line) { return m_command && m_command(line) == 1; }
    int calls(const char *function) { return m_count ? m_count(function) : -1; }

    // What the module's store holds now, oldest first: as written, header included.
    struct StoredTemplate
    {
        int64_t personId = 0;
        int fingerNo = 0;
        QByteArray bytes;
    };
    QList<StoredTemplate> stored()
    {
        QList<StoredTemplate> result;
        for (int32_t i = 0; m_stored; ++i) {
            StoredTemplate t;
            uint8_t finger = 0;
            uint8_t buffer[256];
            int32_t length = int32_t(sizeof buffer);
            if (m_stored(i, &t.personId, &finger, buffer, &length) != 1)
                break;
            t.fingerNo = finger;
            t.bytes = QByteArray(reinterpret_cast<const char *>(buffer), qMin<int32_t>(length, sizeof buffer));
            result << t;
        }
        return result;
    }

    // A freshly loaded module whose fingers arrive at once.
    bool reset() { return command("RESET") && command("DELAY 0"); }

private:
    using Command = int32_t (*)(const char *);
    using Count = int32_t (*)(const char *);
    using Stored = int32_t (*)(int32_t, int64_t *, uint8_t *, uint8_t *, int32_t *);
    QLibrary m_library;
    Command m_command = nullptr;
    Count m_count = nullptr;
    Stored m_stored = nullptr;
};
