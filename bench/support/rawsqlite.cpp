/*
 * Opens an existing database read-write without creating it, runs plain SQL through exec and
 * prepared statements through Statement, and prints every error to stderr. An empty name or failed
 * open leaves m_db null.
 */
#include "bench/support/rawsqlite.h"

#include <cstdio>

RawSqlite::RawSqlite(const std::string &file)
{
    // No file: no baseline (an installation on a database server).
    if (file.empty())
        return;
    if (sqlite3_open_v2(file.c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", file.c_str(), m_db ? sqlite3_errmsg(m_db) : "cannot open");
        // sqlite3_open_v2 may hand back a handle even on failure, which must be closed.
        sqlite3_close(m_db);
        m_db = nullptr;
        return;
    }
    // Waits up to eight seconds on a locked database instead of failing at once as busy.
    sqlite3_busy_timeout(m_db, 8000);
}

RawSqlite::~RawSqlite()
{
    sqlite3_close(m_db);
}

bool RawSqlite::exec(const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) == SQLITE_OK)
        return true;
    std::fprintf(stderr, "%s: %s\n", sql, error ? error : "?");
    sqlite3_free(error);
    return false;
}

RawSqlite::Statement::Statement(sqlite3 *db, const char *sql)
{
    if (!db)
        return;
    if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
        std::fprintf(stderr, "%s: %s\n", sql, sqlite3_errmsg(db));
}

RawSqlite::Statement::~Statement()
{
    // m_stmt stays null when there was no database or preparing failed; finalizing null does
    // nothing.
    sqlite3_finalize(m_stmt);
}

bool RawSqlite::Statement::run()
{
    const int rc = sqlite3_step(m_stmt);
    // Reset after every step so the statement can run again; only SQLITE_DONE counts as success,
    // so a step that yields a row returns false.
    sqlite3_reset(m_stmt);
    if (rc == SQLITE_DONE)
        return true;
    std::fprintf(stderr, "%s\n", sqlite3_errmsg(sqlite3_db_handle(m_stmt)));
    return false;
}
