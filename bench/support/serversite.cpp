/*
 * Copies a generated SQLite site onto a database server. The constructor connects as
 * administrator, replaces a schema named after the process id, creates a server installation whose
 * connection string sets search_path to that schema, then streams seven tables through COPY and
 * runs analyze. The steps must run in that order. The first failure ends the constructor and
 * leaves its text in m_error. The destructor drops the schema again on a fresh connection, unless
 * the first connection failed.
 */
#include "bench/support/serversite.h"

#include "bench/support/rawsqlite.h"
#include "data/kolvinstallation.h"
#include "data/wholefile.h"
#include "tools/kolv-setup/kolvschema.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <libpq-fe.h>
#include <string>
#include <vector>

namespace {

// Returns "" when the command succeeded with or without rows, otherwise the server's message; the
// result is cleared in both cases.
QString execOn(PGconn *conn, const std::string &sql)
{
    PGresult *r = PQexec(conn, sql.c_str());
    const ExecStatusType status = PQresultStatus(r);
    QString error;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        error = QString::fromUtf8(PQresultErrorMessage(r));
    PQclear(r);
    return error;
}

// A value in COPY's text form.
void appendCopyValue(std::string &line, sqlite3_stmt *s, int column)
{
    switch (sqlite3_column_type(s, column)) {
    case SQLITE_NULL:
        // \N is COPY's text form of NULL.
        line += "\\N";
        return;
    case SQLITE_BLOB: {
        static const char hex[] = "0123456789abcdef";
        const auto *bytes = static_cast<const unsigned char *>(sqlite3_column_blob(s, column));
        const int size = sqlite3_column_bytes(s, column);
        // Within COPY text the backslash is itself escaped, so the server receives \x followed by
        // hex digits, bytea's hex input. Example: byte 0xA5 is written as "a5".
        line += "\\\\x";
        for (int i = 0; i < size; ++i) {
            line += hex[bytes[i] >> 4];
            line += hex[bytes[i] & 15];
        }
        return;
    }
    default: {
        // Integers and reals arrive here as SQLite's text rendering of them.
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(s, column));
        for (const char *c = text; *c; ++c) {
            // Backslash, tab, newline and carriage return would otherwise be read as an escape, a
            // column separator or a row end.
            switch (*c) {
            case '\\':
                line += "\\\\";
                break;
            case '\t':
                line += "\\t";
                break;
            case '\n':
                line += "\\n";
                break;
            case '\r':
                line += "\\r";
                break;
            default:
                line += *c;
            }
        }
    }
    }
}

QString copyTable(sqlite3 *from, PGconn *to, const std::string &table)
{
    // Column names are available once the statement is prepared, before any row is stepped.
    RawSqlite::Statement select(from, ("select * from " + table).c_str());
    sqlite3_stmt *s = select.get();
    std::vector<int> columns;
    std::string names;
    for (int c = 0; c < sqlite3_column_count(s); ++c) {
        const std::string name = sqlite3_column_name(s, c);
        // The journal's number is the server's own (an identity column).
        if (name == "id")
            continue;
        columns.push_back(c);
        names += (names.empty() ? "" : ",") + name;
    }
    // Clearing the table first means it holds only the copied rows, whatever the new installation
    // put there.
    QString error = execOn(to, "delete from " + table);
    if (!error.isEmpty())
        return error;
    // The column list names every copied column, so the server fills id itself and the remaining
    // columns match by name rather than by position.
    PGresult *r = PQexec(to, ("copy " + table + " (" + names + ") from stdin").c_str());
    const bool copying = PQresultStatus(r) == PGRES_COPY_IN;
    PQclear(r);
    if (!copying)
        return QString::fromUtf8(PQerrorMessage(to));
    std::string block;
    while (sqlite3_step(s) == SQLITE_ROW) {
        for (size_t i = 0; i < columns.size(); ++i) {
            if (i)
                block += '\t';
            appendCopyValue(block, s, columns[i]);
        }
        block += '\n';
        // Rows are sent in blocks of just over 1,048,576 bytes, so memory stays bounded however
        // large the table is.
        if (block.size() > (1 << 20)) {
            PQputCopyData(to, block.data(), int(block.size()));
            block.clear();
        }
    }
    PQputCopyData(to, block.data(), int(block.size()));
    PQputCopyEnd(to, nullptr);
    // The first result after the end of the copy reports whether the server accepted the rows.
    r = PQgetResult(to);
    if (PQresultStatus(r) != PGRES_COMMAND_OK)
        error = QString::fromUtf8(PQresultErrorMessage(r));
    PQclear(r);
    // libpq needs every pending result read before the connection can take the next command.
    while ((r = PQgetResult(to)))
        PQclear(r);
    return error;
}

}  // namespace

ServerSite::ServerSite(const QString &serverConnect, const QString &sqliteFile, const QString &dir)
    : m_server(serverConnect)
{
    // Example: process 4242 uses schema bench_4242. Dropping first clears what an earlier process
    // with the same id left behind.
    m_schema = QStringLiteral("bench_%1").arg(QCoreApplication::applicationPid());
    PGconn *admin = PQconnectdb(serverConnect.toStdString().c_str());
    if (PQstatus(admin) != CONNECTION_OK) {
        m_error = QString::fromUtf8(PQerrorMessage(admin));
        PQfinish(admin);
        // With no schema created, the destructor has nothing to drop.
        m_schema.clear();
        return;
    }
    m_error = execOn(admin, "drop schema if exists " + m_schema.toStdString() + " cascade; create schema " +
                                m_schema.toStdString());
    PQfinish(admin);
    if (!m_error.isEmpty())
        return;
    // libpq's options parameter sets search_path, so unqualified table names in the installation
    // and in the copy resolve into this schema.
    m_connect = serverConnect + QStringLiteral(" options='-c search_path=%1'").arg(m_schema);
    m_error = kolv::createServerInstallation(dir, m_connect, false);
    if (!m_error.isEmpty())
        return;
    RawSqlite from(sqliteFile.toStdString());
    PGconn *to = PQconnectdb(m_connect.toStdString().c_str());
    if (!from.ok() || PQstatus(to) != CONNECTION_OK) {
        m_error = QStringLiteral("cannot copy the site: %1").arg(QString::fromUtf8(PQerrorMessage(to)));
        PQfinish(to);
        return;
    }
    // The loop stops at the first table that fails, and that table's error is what remains.
    for (const char *table :
         {"geraetetree", "ini", "fingerid", "Fingerdata", "Fingerdata_archiv", "fingerid_to_geraet", "fingerstatus"}) {
        m_error = copyTable(from.handle(), to, table);
        if (!m_error.isEmpty())
            break;
    }
    // analyze gives the planner statistics for the rows that were just bulk-loaded.
    if (m_error.isEmpty())
        m_error = execOn(to, "analyze");
    PQfinish(to);
}

ServerSite::~ServerSite()
{
    if (m_schema.isEmpty())
        return;
    // The object keeps no connection open, so the drop needs a new one.
    PGconn *admin = PQconnectdb(m_server.toStdString().c_str());
    if (PQstatus(admin) == CONNECTION_OK)
        execOn(admin, "drop schema if exists " + m_schema.toStdString() + " cascade");
    PQfinish(admin);
}

QString pointDictionaryAt(const QString &dir, const QString &connect)
{
    const QString file = QDir(dir).filePath(QString::fromLatin1(kolv::dictionaryPath()));
    // The dictionary file is rewritten with read and write rights for its owner only.
    return data::writeWholeFile(file, kolv::serverDescription(connect), QFile::ReadOwner | QFile::WriteOwner);
}
