// libpq without anything of ours in between: the baseline that the figures
// on a database server are set against, reading the same rows as the
// station in the same process and round.
#pragma once

#include <functional>
#include <libpq-fe.h>
#include <string>
#include <vector>

class RawLibpq
{
public:
    explicit RawLibpq(const std::string &connect);
    ~RawLibpq();
    // Reads from then on through CONNECTION, which stays its owner's: the
    // station's own connection while the station does not use it, so that
    // both sides meet the same server process and the figures compare what
    // each client adds, not where the system placed two backends.
    void borrow(PGconn *connection);
    RawLibpq(const RawLibpq &) = delete;
    RawLibpq &operator=(const RawLibpq &) = delete;

    // Each exchange is made by onThread(exchange): on a borrowed connection
    // whose owner listens for notifications on a thread of its own, there
    // (the owner's socket notifier would otherwise take the answer).
    void runOn(std::function<void(const std::function<void()> &)> onThread) { m_onThread = std::move(onThread); }

    bool ok() const { return m_conn && PQstatus(m_conn) == CONNECTION_OK; }
    PGconn *handle() const { return m_conn; }

    // One statement with text values ($1, $2 ...); hands every row's result
    // and row number to visit. False (with the text on stderr) on an error.
    template <typename Visit>
    bool each(const char *sql, const std::vector<std::string> &values, Visit &&visit)
    {
        PGresult *result = run(sql, values);
        if (!result)
            return false;
        const int rows = PQntuples(result);
        for (int r = 0; r < rows; ++r)
            visit(result, r);
        PQclear(result);
        return true;
    }
    bool exec(const char *sql, const std::vector<std::string> &values = {})
    {
        return each(sql, values, [](const PGresult *, int) {});
    }

private:
    PGresult *run(const char *sql, const std::vector<std::string> &values);
    PGconn *m_conn = nullptr;
    bool m_owned = true;
    std::function<void(const std::function<void()> &)> m_onThread;
};

// The text of a column, as a std::string copy (what a reader keeps of a row).
inline std::string columnText(const PGresult *result, int row, int column)
{
    return std::string(PQgetvalue(result, row, column), size_t(PQgetlength(result, row, column)));
}
