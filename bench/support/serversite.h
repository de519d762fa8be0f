// A generated site on a database server: the rows of an SQLite site copied
// into a schema of its own (libpq's COPY, so that 20,000 persons take
// seconds), and an installation whose dictionary names it. The schema is
// dropped with the object.
#pragma once

#include <QString>

class ServerSite
{
public:
    // SERVERCONNECT: a libpq connection string without password; SQLITEFILE:
    // the generated site's dictionary; DIR: the new installation.
    ServerSite(const QString &serverConnect, const QString &sqliteFile, const QString &dir);
    ~ServerSite();
    ServerSite(const ServerSite &) = delete;
    ServerSite &operator=(const ServerSite &) = delete;

    const QString &error() const { return m_error; }
    // The connection string of the site's schema.
    const QString &connect() const { return m_connect; }

private:
    QString m_server;
    QString m_schema;
    QString m_connect;
    QString m_error;
};

// Rewrites the installation's dictionary to reach the server by CONNECT
// (through a relay, for instance). Returns an error text or "".
QString pointDictionaryAt(const QString &dir, const QString &connect);
