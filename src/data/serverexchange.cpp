#include "data/serverexchange.h"

#include "data/servermessages.h"

#include "data/rights.h"

#include <QByteArray>
#include <QDateTime>
#include <QMetaType>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlResult>
#include <QtEndian>
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <libpq-fe.h>

namespace data {

namespace {

// The server's type numbers of the integer columns (pg_type.oid).
constexpr Oid int8Type = 20, int2Type = 21, int4Type = 23, oidType = 26, boolType = 16;

// The values of one statement in libpq's form; texts are kept here while
// the statement is sent.
struct Bound
{
    std::vector<QByteArray> storage;
    std::vector<const char *> values;
    std::vector<int> lengths;
    std::vector<int> formats;

    explicit Bound(const QVariantList &list)
    {
        storage.reserve(size_t(list.size()));
        for (const QVariant &v : list) {
            int format = 0;
            bool null = false;
            switch (v.typeId()) {
            case QMetaType::UnknownType:
            case QMetaType::Nullptr:
                null = true;
                storage.emplace_back();
                break;
            case QMetaType::QByteArray:
                // Blobs go as they are, in the binary form of bytea.
                null = v.isNull();
                storage.push_back(v.toByteArray());
                format = 1;
                break;
            case QMetaType::Bool:
                storage.emplace_back(v.toBool() ? "true" : "false");
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                storage.push_back(QByteArray::number(v.toDouble(), 'g', 17));
                break;
            case QMetaType::QString:
                null = v.isNull();
                storage.push_back(v.toString().toUtf8());
                break;
            default:
                null = v.isNull();
                storage.push_back(v.toString().toUtf8());
            }
            values.push_back(null ? nullptr : storage.back().constData());
            lengths.push_back(int(storage.back().size()));
            formats.push_back(format);
        }
    }
    int count() const { return int(values.size()); }
};

QString errorText(PGconn *connection, const PGresult *result, const QString &sql = {})
{
    const char *text = result ? PQresultErrorMessage(result) : "";
    if (!text || !*text)
        text = PQerrorMessage(connection);
    const QString message = QString::fromUtf8(text).trimmed();
    // A privilege the login lacks: the operator is told which right allows it.
    const char *state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    if (state && qstrcmp(state, "42501") == 0)
        return data::refusedText(sql, message);
    const QString gaveUp = data::serverGaveUpText(state, message);
    return gaveUp.isEmpty() ? message : gaveUp;
}

bool failed(const PGresult *result)
{
    if (!result)
        return true;
    switch (PQresultStatus(result)) {
    case PGRES_COMMAND_OK:
    case PGRES_TUPLES_OK:
    case PGRES_EMPTY_QUERY:
        return false;
    default:
        return true;
    }
}

ServerAnswer one(PGconn *connection, const ServerStatement &statement)
{
    ServerAnswer answer;
    const QByteArray sql = numberedPlaceholders(statement.sql);
    const Bound bound(statement.values);
    ServerResult result(PQexecParams(connection, sql.constData(), bound.count(), nullptr, bound.values.data(),
                                     bound.lengths.data(), bound.formats.data(), statement.binary ? 1 : 0));
    if (failed(result.get())) {
        answer.error = errorText(connection, result.get(), statement.sql);
        answer.connectionLost = PQstatus(connection) == CONNECTION_BAD;
        if (result && PQresultStatus(result.get()) == PGRES_FATAL_ERROR &&
            PQresultErrorField(result.get(), PG_DIAG_SQLSTATE))
            answer.failedAt = 0;
        return answer;
    }
    answer.results.push_back(std::move(result));
    return answer;
}

// libpq reads the first statement of a pipeline row by row when the row
// mode of a select the driver sent before is still set on the connection
// (libpq resets it only when the next statement goes without a pipeline);
// the rows are put back into one result.
ServerResult joined(const std::vector<ServerResult> &rows, ServerResult end)
{
    ServerResult whole(PQcopyResult(rows.front().get(), PG_COPYRES_ATTRS | PG_COPYRES_EVENTS));
    if (!whole)
        return end;
    int n = 0;
    for (const ServerResult &row : rows) {
        for (int c = 0; c < PQnfields(row.get()); ++c) {
            const bool null = PQgetisnull(row.get(), 0, c);
            if (!PQsetvalue(whole.get(), n, c, null ? nullptr : PQgetvalue(row.get(), 0, c),
                            null ? -1 : PQgetlength(row.get(), 0, c)))
                return end;
        }
        ++n;
    }
    return whole;
}

}  // namespace

void ResultDeleter::operator()(pg_result *result) const
{
    PQclear(result);
}

QByteArray numberedPlaceholders(const QString &sql)
{
    const QByteArray text = sql.toUtf8();
    QByteArray out;
    out.reserve(text.size() + 16);
    int number = 0;
    char quote = 0;
    for (const char c : text) {
        if (quote) {
            if (c == quote)
                quote = 0;
            out += c;
        } else if (c == '\'' || c == '"') {
            quote = c;
            out += c;
        } else if (c == '?') {
            out += '$';
            out += QByteArray::number(++number);
        } else {
            out += c;
        }
    }
    return out;
}

ServerAnswer exchange(PGconn *connection, const std::vector<ServerStatement> &statements)
{
    // Qt's driver leaves the rest of a select it was told to finish on the
    // connection until its next statement; it is dropped here instead.
    while (PGresult *rest = PQgetResult(connection))
        PQclear(rest);
    if (statements.size() == 1)
        return one(connection, statements.front());
    ServerAnswer answer;
    if (statements.empty())
        return answer;
    if (!PQenterPipelineMode(connection)) {
        answer.error = errorText(connection, nullptr);
        answer.connectionLost = PQstatus(connection) == CONNECTION_BAD;
        return answer;
    }
    bool sent = true;
    for (const ServerStatement &statement : statements) {
        const QByteArray sql = numberedPlaceholders(statement.sql);
        const Bound bound(statement.values);
        if (!PQsendQueryParams(connection, sql.constData(), bound.count(), nullptr, bound.values.data(),
                               bound.lengths.data(), bound.formats.data(), statement.binary ? 1 : 0)) {
            sent = false;
            break;
        }
    }
    // One sync for all: the server then carries them out in order and stops
    // at the first that fails; PQflush sends what libpq still holds.
    if (!sent || !PQpipelineSync(connection) || PQflush(connection) != 0) {
        answer.error = errorText(connection, nullptr);
        answer.connectionLost = true;
        PQexitPipelineMode(connection);
        return answer;
    }
    bool synced = false;
    for (size_t i = 0; i < statements.size() && !synced; ++i) {
        // Each statement's results end with a null; the last result is its answer.
        ServerResult last;
        std::vector<ServerResult> rows;
        for (;;) {
            PGresult *r = PQgetResult(connection);
            if (!r)
                break;
            if (PQresultStatus(r) == PGRES_PIPELINE_SYNC) {
                PQclear(r);
                synced = true;
                break;
            }
            if (PQresultStatus(r) == PGRES_SINGLE_TUPLE)
                rows.emplace_back(r);
            else
                last.reset(r);
        }
        if (!rows.empty() && last && PQresultStatus(last.get()) == PGRES_TUPLES_OK)
            last = joined(rows, std::move(last));
        if (synced)
            break;
        if (!last && PQstatus(connection) == CONNECTION_BAD) {
            answer.error = errorText(connection, nullptr);
            answer.connectionLost = true;
            return answer;
        }
        if (answer.error.isEmpty() && last && PQresultStatus(last.get()) == PGRES_PIPELINE_ABORTED)
            continue;
        if (answer.error.isEmpty() && failed(last.get())) {
            answer.error = errorText(connection, last.get(), statements[i].sql);
            // The server's own answer (it carries a state code); one that
            // libpq made up for a broken connection does not.
            if (last && PQresultErrorField(last.get(), PG_DIAG_SQLSTATE))
                answer.failedAt = int(i);
            continue;
        }
        if (answer.error.isEmpty())
            answer.results.push_back(std::move(last));
    }
    // Up to the sync's own result, so that the connection is idle again.
    while (!synced) {
        PGresult *r = PQgetResult(connection);
        if (!r) {
            if (PQstatus(connection) == CONNECTION_BAD)
                break;
            continue;
        }
        synced = PQresultStatus(r) == PGRES_PIPELINE_SYNC;
        PQclear(r);
    }
    if (PQstatus(connection) == CONNECTION_BAD) {
        answer.connectionLost = true;
        if (answer.error.isEmpty())
            answer.error = errorText(connection, nullptr);
        return answer;
    }
    PQexitPipelineMode(connection);
    return answer;
}

int rowCount(const ServerResult &result)
{
    return result ? PQntuples(result.get()) : 0;
}

int rowsChanged(const ServerResult &result)
{
    return result ? std::atoi(PQcmdTuples(result.get())) : 0;
}

namespace {

constexpr Oid textType = 25, varcharType = 1043, bpcharType = 1042, nameType = 19, byteaOid = 17;

// An integer or boolean column's value in the binary form (network byte
// order); false for other types.
bool binaryInteger(const char *value, int length, Oid type, int64_t &number)
{
    switch (type) {
    case boolType:
        number = length == 1 && value[0] ? 1 : 0;
        return true;
    case int2Type:
        number = length == 2 ? qFromBigEndian<qint16>(value) : 0;
        return true;
    case int4Type:
        number = length == 4 ? qFromBigEndian<qint32>(value) : 0;
        return true;
    case oidType:
        number = length == 4 ? qFromBigEndian<quint32>(value) : 0;
        return true;
    case int8Type:
        number = length == 8 ? qFromBigEndian<qint64>(value) : 0;
        return true;
    default:
        return false;
    }
}

// An integer in the text form, as the server writes it: digits after an
// optional minus. Read without the C library's locale machinery, which was
// 8 % of the data thread's time while it read the persons again and again.
int64_t textInteger(const char *value, int length)
{
    int64_t number = 0;
    std::from_chars(value, value + length, number);
    return number;
}

}  // namespace

bool ServerRow::binary(int column) const
{
    return PQfformat(m_result, column) == 1;
}

int64_t ServerRow::integer(int column) const
{
    const char *value = PQgetvalue(m_result, m_row, column);
    const Oid type = PQftype(m_result, column);
    if (binary(column)) {
        int64_t number = 0;
        binaryInteger(value, PQgetlength(m_result, m_row, column), type, number);
        return number;
    }
    if (type == boolType)
        return value[0] == 't' ? 1 : 0;
    if (type == int2Type || type == int4Type || type == int8Type || type == oidType)
        return textInteger(value, PQgetlength(m_result, m_row, column));
    // Any other column (a number kept in a text, say) as the C library reads it.
    return std::strtoll(value, nullptr, 10);
}

bool ServerRow::int32(int column, int32_t &value) const
{
    // Only a value of an integer column, as Qt's driver gives: a text that
    // looks like a number is not one.
    const Oid type = PQftype(m_result, column);
    if (PQgetisnull(m_result, m_row, column) ||
        (type != int2Type && type != int4Type && type != int8Type && type != oidType))
        return false;
    long long stored = 0;
    if (binary(column)) {
        int64_t number = 0;
        binaryInteger(PQgetvalue(m_result, m_row, column), PQgetlength(m_result, m_row, column), type, number);
        stored = number;
    } else {
        stored = textInteger(PQgetvalue(m_result, m_row, column), PQgetlength(m_result, m_row, column));
    }
    if (stored < INT32_MIN || stored > INT32_MAX)
        return false;
    value = int32_t(stored);
    return true;
}

QString ServerRow::text(int column) const
{
    if (PQgetisnull(m_result, m_row, column))
        return QString();
    const char *value = PQgetvalue(m_result, m_row, column);
    const int length = PQgetlength(m_result, m_row, column);
    if (binary(column)) {
        // As the text form would have given it.
        const Oid type = PQftype(m_result, column);
        int64_t number = 0;
        if (type == boolType)
            return QLatin1String(length == 1 && value[0] ? "t" : "f");
        if (binaryInteger(value, length, type, number))
            return QString::number(number);
        if (type == byteaOid) {
            // The escape form Qt's driver sets on its connections: printable
            // ASCII as it is, a backslash doubled, every other byte in octal.
            QString escaped;
            for (int i = 0; i < length; ++i) {
                const uchar b = uchar(value[i]);
                if (b == '\\')
                    escaped += QLatin1String("\\\\");
                else if (b >= 0x20 && b < 0x7f)
                    escaped += QLatin1Char(char(b));
                else
                    escaped += QStringLiteral("\\%1").arg(b, 3, 8, QLatin1Char('0'));
            }
            return escaped;
        }
    }
    return QString::fromUtf8(value, length);
}

bool ServerRow::sameText(int column, const QString &known) const
{
    if (PQgetisnull(m_result, m_row, column))
        return known.isNull();
    const Oid type = PQftype(m_result, column);
    if (binary(column) && type != textType && type != varcharType && type != bpcharType && type != nameType)
        return text(column) == known;
    const char *text = PQgetvalue(m_result, m_row, column);
    const int bytes = PQgetlength(m_result, m_row, column);
    if (bytes == known.size() && std::all_of(text, text + bytes, [](char c) { return uchar(c) < 0x80; }))
        return QLatin1StringView(text, bytes) == known;
    return QAnyStringView::equal(QUtf8StringView(text, bytes), known);
}

bool ServerRow::isNull(int column) const
{
    return PQgetisnull(m_result, m_row, column);
}

QByteArrayView ServerRow::bytes(int column) const
{
    if (PQgetisnull(m_result, m_row, column))
        return {};
    const char *value = PQgetvalue(m_result, m_row, column);
    const int length = PQgetlength(m_result, m_row, column);
    const Oid type = PQftype(m_result, column);
    if (binary(column)) {
        // A blob's or a text's bytes stand in the result as they are; any
        // other value as its text would.
        if (type == byteaOid || type == textType || type == varcharType || type == bpcharType || type == nameType)
            return QByteArrayView(value, length);
        m_bytes = text(column).toUtf8();
        return m_bytes;
    }
    if (type != byteaOid)
        return QByteArrayView(value, length);
    size_t size = 0;
    unsigned char *raw = PQunescapeBytea(reinterpret_cast<const unsigned char *>(value), &size);
    m_bytes = QByteArray(reinterpret_cast<const char *>(raw), qsizetype(size));
    PQfreemem(raw);
    return m_bytes;
}

}  // namespace data

namespace data {

namespace {

constexpr Oid byteaType = 17, float4Type = 700, float8Type = 701, numericType = 1700, dateType = 1082, timeType = 1083,
              timestampType = 1114, timestamptzType = 1184;

QMetaType metaTypeOf(Oid type)
{
    switch (type) {
    case boolType:
        return QMetaType(QMetaType::Bool);
    case int2Type:
    case int4Type:
        return QMetaType(QMetaType::Int);
    case oidType:
        return QMetaType(QMetaType::UInt);
    case int8Type:
        return QMetaType(QMetaType::LongLong);
    case float4Type:
    case float8Type:
    case numericType:
        return QMetaType(QMetaType::Double);
    case byteaType:
        return QMetaType(QMetaType::QByteArray);
    case dateType:
        return QMetaType(QMetaType::QDate);
    case timeType:
        return QMetaType(QMetaType::QTime);
    case timestampType:
    case timestamptzType:
        return QMetaType(QMetaType::QDateTime);
    default:
        return QMetaType(QMetaType::QString);
    }
}

// The rows of one libpq result behind a QSqlQuery, forward and backward.
class RowsResult : public QSqlResult
{
public:
    RowsResult(const QSqlDriver *driver, const pg_result *result) : QSqlResult(driver), m_result(result)
    {
        setSelect(true);
        setActive(true);
        setAt(QSql::BeforeFirstRow);
    }

protected:
    QVariant data(int field) override
    {
        const QMetaType type = metaTypeOf(PQftype(m_result, field));
        if (PQgetisnull(m_result, at(), field))
            return QVariant(type);
        const char *value = PQgetvalue(m_result, at(), field);
        const int length = PQgetlength(m_result, at(), field);
        switch (type.id()) {
        case QMetaType::Bool:
            return QVariant(value[0] == 't');
        case QMetaType::Int:
            return QVariant(int(std::strtol(value, nullptr, 10)));
        case QMetaType::UInt:
            return QVariant(uint(std::strtoul(value, nullptr, 10)));
        case QMetaType::LongLong:
            return QVariant(qlonglong(std::strtoll(value, nullptr, 10)));
        case QMetaType::Double:
            return QVariant(QByteArray(value, length).toDouble());
        case QMetaType::QByteArray: {
            size_t size = 0;
            unsigned char *bytes = PQunescapeBytea(reinterpret_cast<const unsigned char *>(value), &size);
            const QByteArray blob(reinterpret_cast<const char *>(bytes), qsizetype(size));
            PQfreemem(bytes);
            return QVariant(blob);
        }
        case QMetaType::QDate:
            return QVariant(QDate::fromString(QString::fromLatin1(value, length), Qt::ISODate));
        case QMetaType::QTime:
            return QVariant(QTime::fromString(QString::fromLatin1(value, length), Qt::ISODateWithMs));
        case QMetaType::QDateTime:
            return QVariant(QDateTime::fromString(QString::fromLatin1(value, length), Qt::ISODateWithMs));
        default:
            return QVariant(QString::fromUtf8(value, length));
        }
    }
    bool isNull(int field) override { return PQgetisnull(m_result, at(), field); }
    bool reset(const QString &) override { return false; }
    bool fetch(int row) override
    {
        if (row < 0 || row >= PQntuples(m_result))
            return false;
        setAt(row);
        return true;
    }
    bool fetchFirst() override { return fetch(0); }
    bool fetchLast() override { return fetch(PQntuples(m_result) - 1); }
    int size() override { return PQntuples(m_result); }
    int numRowsAffected() override { return std::atoi(PQcmdTuples(const_cast<PGresult *>(m_result))); }
    QSqlRecord record() const override
    {
        QSqlRecord record;
        for (int i = 0; i < PQnfields(m_result); ++i)
            record.append(QSqlField(QString::fromUtf8(PQfname(m_result, i)), metaTypeOf(PQftype(m_result, i))));
        return record;
    }

private:
    const pg_result *m_result;
};

}  // namespace

QSqlResult *queryResult(const QSqlDriver *driver, const pg_result *result)
{
    return new RowsResult(driver, result);
}

}  // namespace data
