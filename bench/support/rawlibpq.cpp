/*
 * Runs each statement through PQexecParams with text parameters, through m_onThread when set, and
 * returns the result only on success; m_owned, cleared by borrow, decides whether the connection
 * is finished here.
 */
#include "bench/support/rawlibpq.h"

#include <cstdio>

RawLibpq::RawLibpq(const std::string &connect)
{
    // An empty string leaves m_conn null, so ok() is false.
    if (!connect.empty())
        m_conn = PQconnectdb(connect.c_str());
}

RawLibpq::~RawLibpq()
{
    if (m_conn && m_owned)
        PQfinish(m_conn);
}

void RawLibpq::borrow(PGconn *connection)
{
    // A borrowed connection is never finished here; an owned one is, before switching.
    if (m_conn && m_owned)
        PQfinish(m_conn);
    m_conn = connection;
    m_owned = false;
}

PGresult *RawLibpq::run(const char *sql, const std::vector<std::string> &values)
{
    std::vector<const char *> bound;
    // The c_str pointers stay valid because values outlives the call.
    for (const std::string &v : values)
        bound.push_back(v.c_str());
    PGresult *result = nullptr;
    const auto exchange = [&] {
        result = PQexecParams(m_conn, sql, int(bound.size()), nullptr, bound.data(), nullptr, nullptr, 0);
    };
    if (m_onThread)
        m_onThread(exchange);
    else
        exchange();
    const ExecStatusType status = PQresultStatus(result);
    // Any other status prints the message, clears the result and returns null.
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        std::fprintf(stderr, "raw libpq: %s\n", PQresultErrorMessage(result));
        PQclear(result);
        return nullptr;
    }
    return result;
}
