// What the data module's source files share and no caller sees.
#pragma once

#include "data/serverwatchdog.h"
#include "data/tdm.h"

#include <QFile>
#include <QHash>
#include <QString>
#include <libpq-fe.h>
#include <mutex>
#include <sqlite3.h>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

// The files an SQLite connection has open, known by their identity (device
// and inode) rather than their names: a copy moved over the dictionary, or
// its -wal and -shm deleted, leave the names in place and the connection
// writing into files nobody else reads.
struct Tdm::FileIdentity
{
    struct Id
    {
        bool known = false;
        quint64 device = 0;
        quint64 inode = 0;
        bool operator==(const Id &o) const { return known == o.known && device == o.device && inode == o.inode; }
    };
    QString file;
    Id main, wal, shm;

    static Id of(const QString &path)
    {
        Id id;
#ifdef Q_OS_UNIX
        struct stat st
        {};
        if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
            id.known = true;
            id.device = quint64(st.st_dev);
            id.inode = quint64(st.st_ino);
        }
#else
        // Elsewhere an open file cannot be replaced or deleted.
        Q_UNUSED(path);
#endif
        return id;
    }
    // The -wal and -shm are there once the connection has read in WAL mode;
    // from then on they stay while it is open.
    void learnCompanions()
    {
        if (!wal.known)
            wal = of(file + QStringLiteral("-wal"));
        if (!shm.known)
            shm = of(file + QStringLiteral("-shm"));
    }
    // What is no longer the file the connection has open, or empty.
    QString changed() const
    {
        if (main.known && !(of(file) == main))
            return file;
        if (wal.known && !(of(file + QStringLiteral("-wal")) == wal))
            return file + QStringLiteral("-wal");
        if (shm.known && !(of(file + QStringLiteral("-shm")) == shm))
            return file + QStringLiteral("-shm");
        return {};
    }
};

// Bounds one call that waits on the server: while it lives, the client's
// limit watches the connection's socket; when the limit cut it, the
// connection is given up.
struct Tdm::Bound
{
    Tdm &dm;
    data::ServerWait wait;
    explicit Bound(Tdm &module) : dm(module), wait(module.m_socket) {}
    void renew() { wait.renew(); }
    ~Bound()
    {
        if (wait.end()) {
            dm.m_timedOut = true;
            dm.m_lost = true;
        }
    }
};

// The sqlite3 statements of the typed reads, prepared once per connection.
struct Tdm::NativeStatements
{
    sqlite3 *db = nullptr;
    QHash<QString, sqlite3_stmt *> statements;

    ~NativeStatements()
    {
        for (sqlite3_stmt *s : statements)
            sqlite3_finalize(s);
    }
};

// What another thread needs to interrupt the statement under way: libpq's
// cancel request and sqlite3_interrupt are both made to be called from
// another thread than the connection's.
struct Tdm::Interruptible
{
    std::mutex mutex;
    PGcancel *server = nullptr;
    sqlite3 *file = nullptr;

    void set(PGcancel *cancel, sqlite3 *handle)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (server)
            PQfreeCancel(server);
        server = cancel;
        file = handle;
    }
    ~Interruptible() { set(nullptr, nullptr); }
};
