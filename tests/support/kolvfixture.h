// A temporary Kolv installation built with kolv-setup's own schema code, and a
// second connection to it for checking what the station wrote.
//
// When KOLV_TEST_SERVER holds a libpq connection string, the installation's
// tables live on that server instead, in a schema of the fixture's own that
// is dropped afterwards; daten/kolv.add then describes the server.
#pragma once

#include "data/tdm.h"

#include <QSqlDatabase>
#include <QTemporaryDir>
#include <memory>

// A fresh, empty schema on the test server, dropped with everything in it
// when the object goes.
class ServerSchema
{
public:
    explicit ServerSchema(const QString &server);
    ~ServerSchema();
    ServerSchema(const ServerSchema &) = delete;
    ServerSchema &operator=(const ServerSchema &) = delete;

    bool ok() const { return m_error.isEmpty(); }
    const QString &error() const { return m_error; }
    const QString &name() const { return m_name; }
    // SERVER's connection string with the schema as the search path.
    const QString &connect() const { return m_connect; }

private:
    QString m_server;
    QString m_name;
    QString m_connect;
    QString m_error;
};

class KolvFixture
{
public:
    explicit KolvFixture(bool demo = true);
    ~KolvFixture();

    bool ok() const { return m_error.isEmpty(); }
    const QString &error() const { return m_error; }

    // The server's connection string from KOLV_TEST_SERVER, or a null text.
    static QString testServer();
    bool onServer() const { return bool(m_schema); }
    // The connection string of the installation's server (with its schema).
    const QString &serverConnect() const { return m_connect; }
    // Server only: the installation's description names CONNECT from now on
    // (a relay in front of the server), for the stations started after it;
    // the fixture's own connections keep going to the server directly.
    void describeServerAs(const QString &connect);

    QString dir() const;             // the installation directory, with a trailing '/'
    QString dictionaryFile() const;  // .../daten/kolv.add

    // The station's data module, connected to the installation.
    Tdm &dm() { return *m_dm; }

    // A connection of its own, as another process would have.
    QSqlDatabase other();
    // Runs a statement on the other connection; fails the test on error.
    void sql(const QString &statement, const QVariantList &values = {});
    // The rows of a select on the other connection, each row's columns joined with '|'.
    QStringList rows(const QString &select, const QVariantList &values = {});
    // The first column of the first row, or an invalid value.
    QVariant value(const QString &select, const QVariantList &values = {});

    // The expression giving a binary column as upper-case hex digits.
    QString hex(const QString &column) const;
    // Makes every EVENT ("insert", "update") on TABLE whose row meets
    // CONDITION (on new.column; empty: every row) fail with the text MESSAGE,
    // as a broken disk or a constraint of the Kolv software would.
    void refuse(const QString &event, const QString &table, const QString &condition, const QString &message);
    // An expression of type text that fails when a row evaluates it, where
    // the driver reads the rows rather than when the statement is prepared.
    QString failingText(const QString &column) const;
    // Puts a view in TABLE's place whose rows read as the table's, except
    // that reading COLUMN (one of COLUMNS, the columns the view offers, in
    // order) fails in every row that meets CONDITION: a select then fails
    // part-way, after the rows before it. The table's rows stay in
    // TABLE_rows until readRowsAgain puts the table back.
    void failReading(const QString &table, const QStringList &columns, const QString &column, const QString &condition);
    void readRowsAgain(const QString &table);
    // The other connection takes the installation's writer lock and keeps it
    // until releaseWriteLock, as a station writing at length.
    void holdWriteLock();
    void releaseWriteLock();

    // Server only: the server ends the station's connection, as a restart
    // or an administrator would, and returns once it is gone.
    void dropStationConnection();
    // Server only: the server ends the connection of whichever client sets
    // off EVENT on TABLE, in the middle of that statement and its transaction.
    void dropConnectionOn(const QString &event, const QString &table);
    // Server only: ends the connections whose application_name is NAME (a
    // process started with PGAPPNAME=NAME); returns how many there were.
    int dropConnectionsOf(const QString &applicationName);

private:
    void createOnServer(const QString &server, bool demo);

    QTemporaryDir m_tmp;
    QString m_error;
    QString m_otherName;
    std::unique_ptr<ServerSchema> m_schema;
    QString m_connect;
    std::unique_ptr<Tdm> m_dm;
};
