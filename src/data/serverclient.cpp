// Stand-ins for the libpq functions the station calls. Each has libpq's own
// signature (the header's declaration checks it) and calls the library's
// function, looked up once, on first use. When the library cannot be
// loaded, a call throws DbError with the reason; the server engine is named
// only after serverClientMissing() said it is there, so that is a last line.
//
// Programs that link libpq themselves (benchmarks, tools) still get these:
// the lookup then finds the library already loaded.
#include "data/serverclient.h"

#include "data/librarylookup.h"

#include <libpq-fe.h>

namespace data {

namespace {

// Builds a lookup of FILE with two German texts: %1 is the file in both, %2 the loader's reason in
// the first and what the library lacks in the second.
LibraryLookup openedAs(const char *file)
{
    return LibraryLookup(file,
                         QStringLiteral("Die PostgreSQL-Clientbibliothek (%1) fehlt: %2. Für eine Installation auf "
                                        "einem Datenbankserver muss sie installiert sein (Paket libpq5)."),
                         QStringLiteral("Die PostgreSQL-Clientbibliothek (%1) ist zu alt: ihr fehlt %2."));
}

// A function-local static, so the library is looked up once per process at the first call, and C++
// makes that first initialisation safe when threads race to it. Every LIBPQ wrapper and
// serverClientMissing share this one lookup.
const LibraryLookup &client()
{
    static const LibraryLookup lookup = openedAs("libpq.so.5");
    return lookup;
}

}  // namespace

// A lookup of its own, apart from client(), so a caller can try another file name without touching
// the one the wrappers use; *handle is set whether or not loading succeeded.
QString openServerClient(const char *file, void **handle)
{
    const LibraryLookup lookup = openedAs(file);
    *handle = lookup.handle();
    return lookup.missing();
}

// The first call does the loading; every later call returns the same text from the shared lookup.
QString serverClientMissing()
{
    return client().missing();
}

}  // namespace data

// The library's function NAME, looked up at its first call.
#define LIBPQ(name) STATION_LOOKED_UP(data::client(), name)

// What the station calls, and the few neighbours a change of it would reach
// for first (binary results, asynchronous connecting and querying), so that
// such a change needs no line here.
extern "C" {

// Connections
PGconn *PQconnectdbParams(const char *const *keywords, const char *const *values, int expand_dbname)
{
    // Each wrapper passes its arguments on unchanged and returns what libpq returns; LIBPQ
    // resolves the function through the shared lookup.
    return LIBPQ(PQconnectdbParams)(keywords, values, expand_dbname);
}
int PQconnectionNeedsPassword(const PGconn *conn)
{
    return LIBPQ(PQconnectionNeedsPassword)(conn);
}
int PQconnectionUsedPassword(const PGconn *conn)
{
    return LIBPQ(PQconnectionUsedPassword)(conn);
}
char *PQuser(const PGconn *conn)
{
    return LIBPQ(PQuser)(conn);
}
// Interrupting a statement from another thread
PGcancel *PQgetCancel(PGconn *conn)
{
    // The cancel object is meant for another thread, where PQcancel sends the request; it is
    // released with PQfreeCancel, not with PQfinish.
    return LIBPQ(PQgetCancel)(conn);
}
void PQfreeCancel(PGcancel *cancel)
{
    LIBPQ(PQfreeCancel)(cancel);
}
int PQcancel(PGcancel *cancel, char *errbuf, int errbufsize)
{
    // libpq writes its reason into errbuf, of errbufsize bytes, when it returns 0.
    return LIBPQ(PQcancel)(cancel, errbuf, errbufsize);
}
PGconn *PQconnectdb(const char *conninfo)
{
    return LIBPQ(PQconnectdb)(conninfo);
}
PGconn *PQconnectStart(const char *conninfo)
{
    return LIBPQ(PQconnectStart)(conninfo);
}
PostgresPollingStatusType PQconnectPoll(PGconn *conn)
{
    return LIBPQ(PQconnectPoll)(conn);
}
void PQfinish(PGconn *conn)
{
    // libpq frees the connection here; the pointer must not be used afterwards.
    LIBPQ(PQfinish)(conn);
}
ConnStatusType PQstatus(const PGconn *conn)
{
    return LIBPQ(PQstatus)(conn);
}
PGTransactionStatusType PQtransactionStatus(const PGconn *conn)
{
    return LIBPQ(PQtransactionStatus)(conn);
}
char *PQerrorMessage(const PGconn *conn)
{
    return LIBPQ(PQerrorMessage)(conn);
}
int PQsocket(const PGconn *conn)
{
    return LIBPQ(PQsocket)(conn);
}
int PQbackendPID(const PGconn *conn)
{
    return LIBPQ(PQbackendPID)(conn);
}
int PQserverVersion(const PGconn *conn)
{
    return LIBPQ(PQserverVersion)(conn);
}
const char *PQparameterStatus(const PGconn *conn, const char *paramName)
{
    return LIBPQ(PQparameterStatus)(conn, paramName);
}
PQconninfoOption *PQconninfoParse(const char *conninfo, char **errmsg)
{
    // libpq allocates the error text it puts in *errmsg, and that text is released with PQfreemem;
    // the options are released with PQconninfoFree.
    return LIBPQ(PQconninfoParse)(conninfo, errmsg);
}
void PQconninfoFree(PQconninfoOption *connOptions)
{
    LIBPQ(PQconninfoFree)(connOptions);
}
void PQfreemem(void *ptr)
{
    // Memory that libpq allocated, for example by PQunescapeBytea or PQescapeByteaConn, goes back
    // through the library's own free, not the program's.
    LIBPQ(PQfreemem)(ptr);
}

// Sending and receiving
PGresult *PQexec(PGconn *conn, const char *query)
{
    return LIBPQ(PQexec)(conn, query);
}
PGresult *PQexecParams(PGconn *conn, const char *command, int nParams, const Oid *paramTypes,
                       const char *const *paramValues, const int *paramLengths, const int *paramFormats,
                       int resultFormat)
{
    // resultFormat 1 asks libpq for binary results, 0 for text; paramLengths and paramFormats
    // matter only for binary parameters.
    return LIBPQ(PQexecParams)(conn, command, nParams, paramTypes, paramValues, paramLengths, paramFormats,
                               resultFormat);
}
int PQsendQuery(PGconn *conn, const char *query)
{
    return LIBPQ(PQsendQuery)(conn, query);
}
int PQsendQueryParams(PGconn *conn, const char *command, int nParams, const Oid *paramTypes,
                      const char *const *paramValues, const int *paramLengths, const int *paramFormats,
                      int resultFormat)
{
    return LIBPQ(PQsendQueryParams)(conn, command, nParams, paramTypes, paramValues, paramLengths, paramFormats,
                                    resultFormat);
}
PGresult *PQgetResult(PGconn *conn)
{
    // libpq returns null once every result of the query has been read; each non-null result needs
    // its PQclear.
    return LIBPQ(PQgetResult)(conn);
}
int PQsetSingleRowMode(PGconn *conn)
{
    // libpq accepts single-row mode only right after a query is sent and before its first
    // PQgetResult.
    return LIBPQ(PQsetSingleRowMode)(conn);
}
int PQconsumeInput(PGconn *conn)
{
    return LIBPQ(PQconsumeInput)(conn);
}
int PQisBusy(PGconn *conn)
{
    return LIBPQ(PQisBusy)(conn);
}
int PQflush(PGconn *conn)
{
    return LIBPQ(PQflush)(conn);
}
int PQsetnonblocking(PGconn *conn, int arg)
{
    return LIBPQ(PQsetnonblocking)(conn, arg);
}
PGnotify *PQnotifies(PGconn *conn)
{
    return LIBPQ(PQnotifies)(conn);
}
// Pipeline mode is available only in newer libpq; an older library lacks the function, which the
// lookup then reports as missing.
int PQenterPipelineMode(PGconn *conn)
{
    return LIBPQ(PQenterPipelineMode)(conn);
}
int PQexitPipelineMode(PGconn *conn)
{
    return LIBPQ(PQexitPipelineMode)(conn);
}
int PQpipelineSync(PGconn *conn)
{
    return LIBPQ(PQpipelineSync)(conn);
}
PGpipelineStatus PQpipelineStatus(const PGconn *conn)
{
    return LIBPQ(PQpipelineStatus)(conn);
}

// Results
ExecStatusType PQresultStatus(const PGresult *res)
{
    return LIBPQ(PQresultStatus)(res);
}
char *PQresultErrorMessage(const PGresult *res)
{
    return LIBPQ(PQresultErrorMessage)(res);
}
char *PQresultErrorField(const PGresult *res, int fieldcode)
{
    return LIBPQ(PQresultErrorField)(res, fieldcode);
}
void PQclear(PGresult *res)
{
    // Releases the result and every value pointer taken from it.
    LIBPQ(PQclear)(res);
}
int PQntuples(const PGresult *res)
{
    return LIBPQ(PQntuples)(res);
}
int PQnfields(const PGresult *res)
{
    return LIBPQ(PQnfields)(res);
}
char *PQfname(const PGresult *res, int field_num)
{
    return LIBPQ(PQfname)(res, field_num);
}
int PQfnumber(const PGresult *res, const char *field_name)
{
    return LIBPQ(PQfnumber)(res, field_name);
}
Oid PQftype(const PGresult *res, int field_num)
{
    return LIBPQ(PQftype)(res, field_num);
}
int PQfformat(const PGresult *res, int field_num)
{
    return LIBPQ(PQfformat)(res, field_num);
}
int PQbinaryTuples(const PGresult *res)
{
    return LIBPQ(PQbinaryTuples)(res);
}
char *PQgetvalue(const PGresult *res, int tup_num, int field_num)
{
    // The returned text belongs to the result and stays valid only until PQclear; a value that is
    // kept is copied first.
    return LIBPQ(PQgetvalue)(res, tup_num, field_num);
}
// For binary values the length is the only reliable size, since the bytes may contain zeros.
int PQgetlength(const PGresult *res, int tup_num, int field_num)
{
    return LIBPQ(PQgetlength)(res, tup_num, field_num);
}
int PQgetisnull(const PGresult *res, int tup_num, int field_num)
{
    return LIBPQ(PQgetisnull)(res, tup_num, field_num);
}
char *PQcmdStatus(PGresult *res)
{
    return LIBPQ(PQcmdStatus)(res);
}
char *PQcmdTuples(PGresult *res)
{
    return LIBPQ(PQcmdTuples)(res);
}
PGresult *PQcopyResult(const PGresult *src, int flags)
{
    return LIBPQ(PQcopyResult)(src, flags);
}
int PQsetvalue(PGresult *res, int tup_num, int field_num, char *value, int len)
{
    return LIBPQ(PQsetvalue)(res, tup_num, field_num, value, len);
}
unsigned char *PQunescapeBytea(const unsigned char *strtext, size_t *retbuflen)
{
    return LIBPQ(PQunescapeBytea)(strtext, retbuflen);
}
unsigned char *PQescapeByteaConn(PGconn *conn, const unsigned char *from, size_t from_length, size_t *to_length)
{
    return LIBPQ(PQescapeByteaConn)(conn, from, from_length, to_length);
}
}
