// Stand-ins for the SQLite functions the station calls on a connection's own
// handle. The engine's library is not linked: Qt's SQLite driver brings it
// along on the data thread when the first connection opens, so that the
// program's start loads only what its window needs (the library costs the
// dynamic loader several thousand relocations). Each stand-in has SQLite's
// own signature (the header's declaration checks it) and calls the
// library's function, looked up once, on first use, in the library already
// loaded by the driver; were a call to come first, it loads the same file.
//
// Programs that link SQLite themselves (benchmarks) still get these: the
// lookup then finds the library already loaded.
#include "data/librarylookup.h"

#include <sqlite3.h>

#include <cstdarg>

namespace {

const data::LibraryLookup &engine()
{
    static const data::LibraryLookup lookup("libsqlite3.so.0", QStringLiteral("Die SQLite-Bibliothek (%1) fehlt: %2"),
                                            QStringLiteral("Die SQLite-Bibliothek (%1) ist zu alt: ihr fehlt %2."));
    return lookup;
}

}  // namespace

// The library's function NAME, looked up at its first call.
#define SQLITE(name) STATION_LOOKED_UP(engine(), name)

extern "C" {

// Statements
int sqlite3_prepare16_v2(sqlite3 *db, const void *sql, int bytes, sqlite3_stmt **statement, const void **tail)
{
    return SQLITE(sqlite3_prepare16_v2)(db, sql, bytes, statement, tail);
}
int sqlite3_step(sqlite3_stmt *statement)
{
    return SQLITE(sqlite3_step)(statement);
}
int sqlite3_reset(sqlite3_stmt *statement)
{
    return SQLITE(sqlite3_reset)(statement);
}
int sqlite3_clear_bindings(sqlite3_stmt *statement)
{
    return SQLITE(sqlite3_clear_bindings)(statement);
}
int sqlite3_finalize(sqlite3_stmt *statement)
{
    return SQLITE(sqlite3_finalize)(statement);
}

// Parameters
int sqlite3_bind_blob(sqlite3_stmt *statement, int index, const void *value, int bytes, void (*destructor)(void *))
{
    return SQLITE(sqlite3_bind_blob)(statement, index, value, bytes, destructor);
}
int sqlite3_bind_int64(sqlite3_stmt *statement, int index, sqlite3_int64 value)
{
    return SQLITE(sqlite3_bind_int64)(statement, index, value);
}
int sqlite3_bind_null(sqlite3_stmt *statement, int index)
{
    return SQLITE(sqlite3_bind_null)(statement, index);
}
int sqlite3_bind_text16(sqlite3_stmt *statement, int index, const void *value, int bytes, void (*destructor)(void *))
{
    return SQLITE(sqlite3_bind_text16)(statement, index, value, bytes, destructor);
}

// Results
int sqlite3_column_type(sqlite3_stmt *statement, int column)
{
    return SQLITE(sqlite3_column_type)(statement, column);
}
sqlite3_int64 sqlite3_column_int64(sqlite3_stmt *statement, int column)
{
    return SQLITE(sqlite3_column_int64)(statement, column);
}
const unsigned char *sqlite3_column_text(sqlite3_stmt *statement, int column)
{
    return SQLITE(sqlite3_column_text)(statement, column);
}
const void *sqlite3_column_blob(sqlite3_stmt *statement, int column)
{
    return SQLITE(sqlite3_column_blob)(statement, column);
}
int sqlite3_column_bytes(sqlite3_stmt *statement, int column)
{
    return SQLITE(sqlite3_column_bytes)(statement, column);
}

// Errors, waiting for a lock, interrupting from another thread
int sqlite3_errcode(sqlite3 *db)
{
    return SQLITE(sqlite3_errcode)(db);
}
const char *sqlite3_errmsg(sqlite3 *db)
{
    return SQLITE(sqlite3_errmsg)(db);
}
int sqlite3_busy_timeout(sqlite3 *db, int milliseconds)
{
    return SQLITE(sqlite3_busy_timeout)(db, milliseconds);
}
int sqlite3_busy_handler(sqlite3 *db, int (*handler)(void *, int), void *argument)
{
    return SQLITE(sqlite3_busy_handler)(db, handler, argument);
}
void sqlite3_interrupt(sqlite3 *db)
{
    SQLITE(sqlite3_interrupt)(db);
}

// The switches that take an int and answer through an int* (all the station
// uses, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE among them): a variadic call cannot
// be handed on as it came, so the two arguments are read and passed on.
int sqlite3_db_config(sqlite3 *db, int op, ...)
{
    va_list arguments;
    va_start(arguments, op);
    const int value = va_arg(arguments, int);
    int *answer = va_arg(arguments, int *);
    va_end(arguments);
    return SQLITE(sqlite3_db_config)(db, op, value, answer);
}

}  // extern "C"
