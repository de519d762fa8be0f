// Statements sent to the database server through libpq itself, several in one
// exchange (one round trip), each with its values bound.
//
// Qt's driver costs a round trip per statement and one more to prepare it,
// reads a select row by row into a result each, and converts every value
// through QVariant. A site whose server is a network away pays the round
// trips in time the operator waits, so the data module sends a write
// transaction's statements together (its start with the writer lock, its
// writes with the commit) and reads large selects straight from libpq's
// result, the way it reads SQLite through the sqlite3 API.
//
// The caller bounds the wait (serverwatchdog.h) and keeps Qt's driver idle
// meanwhile: both use the same connection.
#pragma once

#include "data/rowreader.h"

#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

struct pg_conn;
struct pg_result;

namespace data {

struct ServerStatement
{
    QString sql;  // with ? for the values, as everywhere in the station
    QVariantList values;
    // The rows in libpq's binary form: a blob travels as its bytes instead of
    // as hex text of twice its size. For selects of integer, boolean, text
    // and blob columns, which ServerRow reads the same in either form.
    bool binary = false;
};

struct ResultDeleter
{
    void operator()(pg_result *result) const;
};
using ServerResult = std::unique_ptr<pg_result, ResultDeleter>;

struct ServerAnswer
{
    // One per statement, in order, up to the one that failed (without it).
    std::vector<ServerResult> results;
    // The server's or libpq's text when a statement failed (the later ones
    // were not carried out), else empty.
    QString error;
    // Whether the connection was found broken.
    bool connectionLost = false;
    // The statement whose own answer was the failure, or -1 (none failed,
    // or the connection broke before its answer came).
    int failedAt = -1;
};

// Sends STATEMENTS in one exchange and waits for all their answers. Outside
// a transaction the server runs them as one implicit transaction.
ServerAnswer exchange(pg_conn *connection, const std::vector<ServerStatement> &statements);

// SQL with ? replaced by $1, $2 ... (a ? inside quotes stays).
QByteArray numberedPlaceholders(const QString &sql);

int rowCount(const ServerResult &result);
// The rows a write changed.
int rowsChanged(const ServerResult &result);

// The columns of a row of a result, read as the caller wants them, the same
// whether the result came in text or in binary form.
class ServerRow : public RowReader
{
public:
    explicit ServerRow(const pg_result *result) : m_result(result) {}
    void setRow(int row) { m_row = row; }
    int64_t integer(int column) const override;
    bool int32(int column, int32_t &value) const override;
    QString text(int column) const override;
    bool sameText(int column, const QString &known) const override;
    bool isNull(int column) const override;
    // A blob's bytes: in the binary form as they stand in the result, in the
    // text form unescaped (kept until the next call); a text's UTF-8 as it
    // stands in the result.
    QByteArrayView bytes(int column) const override;

private:
    bool binary(int column) const;
    const pg_result *m_result;
    int m_row = 0;
    mutable QByteArray m_bytes;
};

}  // namespace data

class QSqlDriver;
class QSqlResult;

namespace data {

// A result read as Qt's driver would hand it to a QSqlQuery (each value a
// QVariant of the column's type), for the reads that look at rows that way.
// The result stays the caller's and must outlive the QSqlQuery.
QSqlResult *queryResult(const QSqlDriver *driver, const pg_result *result);

}  // namespace data
