// The data module's reads: through the engines' own interfaces (the sqlite3
// API on SQLite, libpq on the server, several statements in one exchange) and
// through the driver where rows are few.
#include "data/tdm.h"

#include "data/changewatch.h"
#include "data/germanorder.h"
#include "data/serverconnect.h"
#include "data/serverwatchdog.h"
#include "data/settingskeys.h"
#include "data/storagefault.h"
#include "data/tdbini.h"
#include "data/tdminternals.h"
#include "data/trailschema.h"
#include "data/writewatcher.h"

#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QSqlDriver>
#include <QSqlError>
#include <QTimer>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

// Reads columns of the row a stepping sqlite3 statement sits on, straight from the engine's
// buffers. It is valid only between a step that returned SQLITE_ROW and the next step or reset,
// and every text and blob pointer the engine hands out ends there too.
class SqliteRow : public RowReader
{
public:
    explicit SqliteRow(sqlite3_stmt *stmt) : m_stmt(stmt) {}
    int64_t integer(int column) const override { return sqlite3_column_int64(m_stmt, column); }
    bool int32(int column, int32_t &value) const override
    {
        // Asked before the value is read, so that nothing is converted.
        if (sqlite3_column_type(m_stmt, column) != SQLITE_INTEGER)
            return false;
        const sqlite3_int64 stored = sqlite3_column_int64(m_stmt, column);
        // A stored 3000000000 fails here instead of wrapping to a negative int32.
        if (stored < INT32_MIN || stored > INT32_MAX)
            return false;
        value = int32_t(stored);
        return true;
    }
    QString text(int column) const override
    {
        // The engine's own UTF-8: asking it for UTF-16 would convert through a
        // buffer of its own first.
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
        return text ? QString::fromUtf8(text, sqlite3_column_bytes(m_stmt, column)) : QString();
    }
    bool sameText(int column, const QString &known) const override
    {
        // Compared in the engine's UTF-8, without a copy; NULL reads as a null text.
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
        if (!text)
            return known.isNull();
        const int bytes = sqlite3_column_bytes(m_stmt, column);
        // Plain ASCII is the same in UTF-8 and Latin-1, which compares without decoding.
        if (bytes == known.size() && std::all_of(text, text + bytes, [](char c) { return uchar(c) < 0x80; }))
            return QLatin1StringView(text, bytes) == known;
        return QAnyStringView::equal(QUtf8StringView(text, bytes), known);
    }
    bool isNull(int column) const override { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }
    QByteArrayView bytes(int column) const override
    {
        // A NULL column yields an empty view with no data; the view points into the engine's row,
        // so it must be used before the next step.
        const void *data = sqlite3_column_blob(m_stmt, column);
        return QByteArrayView(static_cast<const char *>(data), data ? sqlite3_column_bytes(m_stmt, column) : 0);
    }

private:
    sqlite3_stmt *m_stmt;
};

// The same RowReader over a QSqlQuery the caller has positioned, read through QVariant. It keeps a
// reference to the query, so it must not outlive it.
class QueryRow : public RowReader
{
public:
    explicit QueryRow(const QSqlQuery &q) : m_q(q) {}
    int64_t integer(int column) const override { return m_q.value(column).toLongLong(); }
    bool int32(int column, int32_t &value) const override
    {
        const QVariant stored = m_q.value(column);
        if (stored.isNull())
            return false;
        qlonglong number = 0;
        // Only integer variant types are accepted; a double, a string or anything else returns
        // false, as a NULL does.
        switch (stored.typeId()) {
        case QMetaType::Int:
        case QMetaType::Short:
        case QMetaType::LongLong:
            number = stored.toLongLong();
            break;
        case QMetaType::UInt:
        case QMetaType::UShort:
        case QMetaType::ULongLong:
            // Checked while still unsigned: a ULongLong above the signed range would turn negative
            // when converted to qlonglong and slip past the range test.
            if (stored.toULongLong() > uint64_t(INT32_MAX))
                return false;
            number = qlonglong(stored.toULongLong());
            break;
        default:
            return false;
        }
        if (number < INT32_MIN || number > INT32_MAX)
            return false;
        value = int32_t(number);
        return true;
    }
    QString text(int column) const override { return m_q.value(column).toString(); }
    bool sameText(int column, const QString &known) const override { return text(column) == known; }
    bool isNull(int column) const override { return m_q.isNull(column); }
    QByteArrayView bytes(int column) const override
    {
        // The array is kept in the reader so the returned view stays valid until the next bytes()
        // call; mutable because the override is const.
        m_bytes = m_q.value(column).toByteArray();
        return m_bytes;
    }

private:
    const QSqlQuery &m_q;
    mutable QByteArray m_bytes;
};

// Binds one QVariant to a 1-based parameter. Text goes in as UTF-16 with its length in bytes (size
// times 2); SQLITE_TRANSIENT makes the engine copy it, since the local copies die at the end of
// each case. Any other type is bound as the integer toLongLong gives.
void bindNative(sqlite3_stmt *stmt, int index, const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString: {
        const QString text = value.toString();
        sqlite3_bind_text16(stmt, index, text.utf16(), int(text.size() * 2), SQLITE_TRANSIENT);
        break;
    }
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        sqlite3_bind_blob(stmt, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        break;
    }
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        sqlite3_bind_null(stmt, index);
        break;
    default:
        sqlite3_bind_int64(stmt, index, value.toLongLong());
    }
}

}  // namespace

pg_conn *Tdm::serverHandle() const
{
    // Null when the connection is not the server's; the reads below take that as their cue to use
    // the SQLite or driver path.
    return kolv::serverConnection(m_db);
}

// Sends the queued statements ahead of the given ones in one exchange and drops their results
// before returning, so the caller's indices match its own list. With 2 queued and 1 given, 3
// results come back and results[0] of the returned vector answers the given statement.
std::vector<data::ServerResult> Tdm::serverExchange(std::vector<data::ServerStatement> statements,
                                                    const QString &failedSql)
{
    Q_UNUSED(failedSql);
    // A visitor inside a row loop issuing a statement would start an exchange while rows are still
    // being read; m_reading forbids it.
    if (m_reading)
        throw DbError(QStringLiteral("Interner Fehler: Anweisung während einer laufenden Abfrage: ") +
                      (statements.empty() ? QString() : statements.front().sql));
    pg_conn *connection = serverHandle();
    if (!connection)
        throw DbError(lostConnectionMessage());
    const size_t queued = m_queued.size();
    if (queued) {
        statements.insert(statements.begin(), std::make_move_iterator(m_queued.begin()),
                          std::make_move_iterator(m_queued.end()));
        m_queued.clear();
    }
    if (statements.empty())
        return {};
    data::ServerAnswer answer;
    {
        // The bound's lifetime covers the finishing of the driver's queries and the exchange
        // itself; if its limit cuts the wait, its destructor marks the connection lost.
        Bound bound(*this);
        // Qt's driver shares the connection: none of its selects may be
        // left with rows on the way.
        for (QSqlQuery &q : m_statements)
            if (q.isActive())
                q.finish();
        ++m_roundTrips;
        answer = data::exchange(connection, statements);
    }
    // Notifications that arrived with the answer are announced even when the exchange failed and
    // throws below.
    announceNotifications();
    if (answer.connectionLost)
        m_lost = true;
    if (!answer.error.isEmpty())
        throw DbError(failure(answer.error));
    answer.results.erase(answer.results.begin(), answer.results.begin() + qsizetype(queued));
    return std::move(answer.results);
}

bool Tdm::listen(const QString &channel)
{
    if (offThread())
        return call([&](Tdm &dm) { return dm.listen(channel); });
    // Subscribes through the Qt driver; a channel it already lists costs no round trip.
    QSqlDriver *driver = connected() ? m_db.driver() : nullptr;
    if (!driver)
        return false;
    if (driver->subscribedToNotifications().contains(channel))
        return true;
    bool ok;
    {
        // The driver sends LISTEN itself and waits for its answer.
        Bound bound(*this);
        ++m_roundTrips;
        ok = driver->subscribeToNotification(channel);
    }
    if (!ok)
        checkConnection();
    // A subscription whose wait the bound cut set m_lost, so it does not count as success.
    return ok && !m_lost;
}

// On the server the whole result arrives in one exchange and is wrapped in a QSqlQuery for the
// visitor. Otherwise the driver steps rows one at a time, and the bound is renewed after each row
// so its limit applies per row rather than to the whole read. m_reading is cleared on every exit,
// thrown or not.
void Tdm::forEachRow(const QString &sql, const QVariantList &values,
                     const std::function<void(const QSqlQuery &)> &visit)
{
    if (offThread())
        return call([&](Tdm &dm) { dm.forEachRow(sql, values, visit); });
    open();
    if (serverHandle()) {
        const std::vector<data::ServerResult> results = serverExchange({{sql, values}});
        QSqlQuery q(data::queryResult(m_db.driver(), results.front().get()));
        m_reading = true;
        try {
            while (q.next())
                visit(q);
        } catch (...) {
            m_reading = false;
            throw;
        }
        m_reading = false;
        return;
    }
    QSqlQuery &q = run(sql, values);
    m_reading = true;
    QSqlError error;
    {
        Bound bound(*this);
        try {
            while (q.next()) {
                visit(q);
                bound.renew();
            }
        } catch (...) {
            m_reading = false;
            q.finish();
            throw;
        }
        m_reading = false;
        error = q.lastError();
        q.finish();
    }
    if (error.isValid()) {
        // The cached statement for this text and binding mode is dropped, so the next call
        // prepares it anew.
        m_statements.remove(statementKey(sql, !values.isEmpty()));
        throw DbError(failure(error));
    }
}

void Tdm::closeNativeStatements()
{
    // Dropping the holder finalizes every prepared statement it keeps.
    m_native.reset();
}

// Three paths: a ServerRow stepped by index over one server result; forEachRow through QueryRow
// when the driver is not SQLite or exposes no sqlite3 handle; otherwise sqlite3 statements
// prepared once per SQL text and reused from m_native.
void Tdm::forEachTypedRow(const QString &sql, const QVariantList &values,
                          const std::function<void(const RowReader &)> &visit)
{
    if (offThread())
        return call([&](Tdm &dm) { dm.forEachTypedRow(sql, values, visit); });
    open();
    if (serverHandle()) {
        const std::vector<data::ServerResult> results = serverExchange({{sql, values}});
        const int rows = data::rowCount(results.front());
        data::ServerRow row(results.front().get());
        m_reading = true;
        try {
            for (int i = 0; i < rows; ++i) {
                row.setRow(i);
                visit(row);
            }
        } catch (...) {
            m_reading = false;
            throw;
        }
        m_reading = false;
        return;
    }
    const QVariant handle = m_db.driver()->handle();
    // The type name check makes sure handle.data() really holds a sqlite3 pointer before the cast
    // below.
    if (m_db.driverName() != QLatin1String("QSQLITE") || qstrcmp(handle.typeName(), "sqlite3*") != 0) {
        forEachRow(sql, values, [&](const QSqlQuery &q) { visit(QueryRow(q)); });
        return;
    }
    sqlite3 *native = *static_cast<sqlite3 *const *>(handle.data());
    // A different native handle means a new connection; replacing the holder finalizes the
    // statements of the old one.
    if (!m_native || m_native->db != native) {
        m_native = std::make_unique<NativeStatements>();
        m_native->db = native;
    }
    const auto nativeFailure = [&] {
        QSqlError error(QString(), QString::fromUtf8(sqlite3_errmsg(native)), QSqlError::StatementError,
                        QString::number(sqlite3_errcode(native)));
        return failure(error);
    };
    // operator[] inserts a null entry for a new text; a failed prepare removes it again, so no
    // null statement stays cached.
    sqlite3_stmt *&stmt = m_native->statements[sql];
    if (!stmt) {
        const QString text = sql;
        if (sqlite3_prepare16_v2(native, text.utf16(), int(text.size() * 2), &stmt, nullptr) != SQLITE_OK) {
            const QString error = nativeFailure();
            m_native->statements.remove(sql);
            throw DbError(error);
        }
    }
    // A cached statement still carries the last call's bindings; clearing sets them all to NULL,
    // so a call with fewer values than parameters binds NULL to the rest.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    ++m_roundTrips;
    for (int i = 0; i < values.size(); ++i)
        bindNative(stmt, i + 1, values[i]);
    const SqliteRow row(stmt);
    int rc;
    try {
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            visit(row);
    } catch (...) {
        // The reset also ends the read when a visitor throws.
        sqlite3_reset(stmt);
        throw;
    }
    // The message is read before the reset below, while it still belongs to the failed step.
    const QString error = rc == SQLITE_DONE ? QString() : nativeFailure();
    // Reset at once: a statement left stepping would hold its read snapshot.
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE)
        throw DbError(error);
}

void Tdm::readTogether(const std::vector<Read> &reads)
{
    if (offThread())
        return call([&](Tdm &dm) { dm.readTogether(reads); });
    open();
    // Without a server each read runs in turn, and read.binary goes unused; on the server all
    // reads share one exchange and result i goes to read i's visitor.
    if (!serverHandle()) {
        for (const Read &read : reads)
            forEachTypedRow(read.sql, read.values, read.visit);
        return;
    }
    std::vector<data::ServerStatement> statements;
    for (const Read &read : reads)
        statements.push_back({read.sql, read.values, read.binary});
    const std::vector<data::ServerResult> results = serverExchange(std::move(statements));
    m_reading = true;
    try {
        for (size_t i = 0; i < reads.size(); ++i) {
            data::ServerRow row(results[i].get());
            const int rows = data::rowCount(results[i]);
            for (int r = 0; r < rows; ++r) {
                row.setRow(r);
                reads[i].visit(row);
            }
        }
    } catch (...) {
        m_reading = false;
        throw;
    }
    m_reading = false;
}

bool Tdm::exists(const QString &sql, const QVariantList &values)
{
    if (offThread())
        return call([&](Tdm &dm) { return dm.exists(sql, values); });
    open();
    if (serverHandle())
        return data::rowCount(serverExchange({{sql, values}}).front()) > 0;
    QSqlQuery &q = run(sql, values);
    Bound bound(*this);
    // Only the first row is stepped, then the query is finished so it holds no rows.
    const bool found = q.next();
    q.finish();
    return found;
}
