#include "data/tdm.h"

#include "data/changewatch.h"
#include "data/germanorder.h"
#include "data/serverconnect.h"
#include "data/serverwatchdog.h"
#include "data/settingskeys.h"
#include "data/storagefault.h"
#include "data/tdbini.h"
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

struct Tdm::NativeStatements
{
    sqlite3 *db = nullptr;
    QHash<QString, sqlite3_stmt *> statements;

    ~NativeStatements()
    {
        for (sqlite3_stmt *s : statements)
            sqlite3_finalize(s);
    }
};

namespace {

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
        const void *data = sqlite3_column_blob(m_stmt, column);
        return QByteArrayView(static_cast<const char *>(data), data ? sqlite3_column_bytes(m_stmt, column) : 0);
    }

private:
    sqlite3_stmt *m_stmt;
};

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
        switch (stored.typeId()) {
        case QMetaType::Int:
        case QMetaType::Short:
        case QMetaType::LongLong:
            number = stored.toLongLong();
            break;
        case QMetaType::UInt:
        case QMetaType::UShort:
        case QMetaType::ULongLong:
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
        m_bytes = m_q.value(column).toByteArray();
        return m_bytes;
    }

private:
    const QSqlQuery &m_q;
    mutable QByteArray m_bytes;
};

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

namespace {

// The waits between background connection attempts: soon after a loss, then
// further apart, so that a server that stays away costs the network and the
// server's log little.
int retryDelayMs(int failures)
{
    static const int delays[] = {1000, 2000, 4000, 8000, 15000, 30000};
    const int count = int(sizeof delays / sizeof delays[0]);
    return failures <= 0 ? 0 : delays[qMin(failures, count) - 1];
}

// SQLite's result codes that say the file or its disk cannot be used, and
// what each means when the file system tells nothing more.
QString sqliteStorageCode(int code)
{
    switch (code & 0xff) {
    case SQLITE_FULL:
        return QStringLiteral("der Datenträger ist voll");
    case SQLITE_READONLY:
        return QStringLiteral("sie ist schreibgeschützt");
    case SQLITE_CANTOPEN:
        return QStringLiteral("sie oder ihr Ordner lässt sich nicht öffnen");
    case SQLITE_IOERR:
        return QStringLiteral("der Datenträger meldet einen Ein-/Ausgabefehler");
    case SQLITE_PERM:
        return QStringLiteral("der Zugriff wurde verweigert");
    default:
        return {};
    }
}

QString capitalised(const QString &text)
{
    return text.isEmpty() ? text : text.at(0).toUpper() + text.mid(1);
}

}  // namespace

// The files an SQLite connection has open, known by their identity (device
// and inode) rather than their names: a copy moved over the dictionary, or
// its -wal and -shm deleted, leave the names in place and the connection
// writing into files nobody else reads.
struct Tdm::FileIdentity
{
    struct Id
    {
        bool known = false;
        quint64 device = 0;
        quint64 inode = 0;
        bool operator==(const Id &o) const { return known == o.known && device == o.device && inode == o.inode; }
    };
    QString file;
    Id main, wal, shm;

    static Id of(const QString &path)
    {
        Id id;
#ifdef Q_OS_UNIX
        struct stat st
        {};
        if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
            id.known = true;
            id.device = quint64(st.st_dev);
            id.inode = quint64(st.st_ino);
        }
#else
        // Elsewhere an open file cannot be replaced or deleted.
        Q_UNUSED(path);
#endif
        return id;
    }
    // The -wal and -shm are there once the connection has read in WAL mode;
    // from then on they stay while it is open.
    void learnCompanions()
    {
        if (!wal.known)
            wal = of(file + QStringLiteral("-wal"));
        if (!shm.known)
            shm = of(file + QStringLiteral("-shm"));
    }
    // What is no longer the file the connection has open, or empty.
    QString changed() const
    {
        if (main.known && !(of(file) == main))
            return file;
        if (wal.known && !(of(file + QStringLiteral("-wal")) == wal))
            return file + QStringLiteral("-wal");
        if (shm.known && !(of(file + QStringLiteral("-shm")) == shm))
            return file + QStringLiteral("-shm");
        return {};
    }
};

// Bounds one call that waits on the server: while it lives, the client's
// limit watches the connection's socket; when the limit cut it, the
// connection is given up.
struct Tdm::Bound
{
    Tdm &dm;
    data::ServerWait wait;
    explicit Bound(Tdm &module) : dm(module), wait(module.m_socket) {}
    void renew() { wait.renew(); }
    ~Bound()
    {
        if (wait.end()) {
            dm.m_timedOut = true;
            dm.m_lost = true;
        }
    }
};

Tdm::Tdm(const QString &connectionName) : m_name(connectionName), m_context(std::make_unique<QObject>())
{
    m_retryTimer = new QTimer(m_context.get());
    m_retryTimer->setSingleShot(true);
    QObject::connect(m_retryTimer, &QTimer::timeout, m_context.get(), [this] { retry(); });
}

Tdm::~Tdm()
{
    // An attempt under way ends within its connection timeout; what it
    // reports then reaches no one.
    m_attempt.reset();
    m_context.reset();
    m_retryTimer = nullptr;
    close();
}

void Tdm::setConnectionPath(const QString &dictionaryFile)
{
    m_path = dictionaryFile;
}

bool Tdm::connected() const
{
    return !m_lost && m_db.isOpen();
}

kolv::Engine Tdm::engine() const
{
    return kolv::engineOf(m_db);
}

bool Tdm::lostServer() const
{
    return m_lost && m_db.isValid() && kolv::engineOf(m_db) == kolv::Engine::Server;
}

void Tdm::setLockTimeout(int ms)
{
    m_lockTimeoutMs = ms;
    if (!connected())
        return;
    // Applied to the open connection, which stays: in the background mode a
    // new one would not be there at once.
    const QVariant handle = m_db.driver()->handle();
    if (qstrcmp(handle.typeName(), "sqlite3*") == 0) {
        sqlite3_busy_timeout(*static_cast<sqlite3 *const *>(handle.data()), ms);
        return;
    }
    try {
        execute(QStringLiteral("set lock_timeout = %1").arg(ms));
    } catch (const DbError &) {
        close();
    }
}

void Tdm::close()
{
    m_statements.clear();
    m_queued.clear();
    closeNativeStatements();
    m_transactionDepth = 0;
    m_files.reset();
    if (m_db.isValid()) {
        const QString name = m_db.connectionName();
        {
            Bound bound(*this);
            m_db.close();
        }
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }
    m_socket = -1;
    m_backend = 0;
    // Whatever closing the old connection ran into is over with it.
    m_lost = false;
    m_timedOut = false;
}

void Tdm::open()
{
    if (connected())
        return;
    if (m_attempt) {
        if (m_background && !m_attempt->finished())
            throw UnreachableError(unreachableText());
        adoptAttempt();
        return;
    }
    close();
    kolv::Dictionary dictionary;
    const QString error = kolv::readDictionary(m_path, &dictionary);
    if (!error.isEmpty())
        throw DbError(error);
    if (dictionary.engine == kolv::Engine::Sqlite) {
        openSqlite(dictionary);
        return;
    }
    if (m_background && m_failures > 0 && m_sinceFailure.elapsed() < m_retryAfterMs)
        throw UnreachableError(unreachableText());
    startAttempt(dictionary);
    if (m_background)
        throw UnreachableError(unreachableText());
    adoptAttempt();
}

namespace {

void addMissingIndexes(QSqlDatabase &db)
{
    // Choosing a terminal reads its assignments by terminal; installations
    // made before this index existed would scan the whole table every time.
    // An index changes nothing the Kolv software reads or writes. Where it
    // cannot be added (a read-only or busy dictionary) the station works on
    // without it, only slower.
    static const QString name = QStringLiteral("fingerid_to_geraet_geraet");
    const bool sqlite = kolv::engineOf(db) == kolv::Engine::Sqlite;
    data::ServerWait bound(kolv::serverSocket(db));
    QSqlQuery q(db);
    q.prepare(sqlite ? QStringLiteral("select 1 from sqlite_master where type='index' and name=?")
                     : QStringLiteral("select 1 from pg_indexes where indexname=? and schemaname=current_schema()"));
    q.addBindValue(name);
    if (!q.exec() || q.next())
        return;
    q.finish();
    // With the number in the index, a terminal's persons are read from the
    // index alone.
    q.exec(QStringLiteral("create index ") + name + QStringLiteral(" on fingerid_to_geraet (geraet, pid)"));
}

}  // namespace

void Tdm::openSqlite(const kolv::Dictionary &dictionary)
{
    const QString name = m_name + QStringLiteral("#%1").arg(++m_connectionCount);
    const QString error = kolv::openConnection(dictionary, name, m_lockTimeoutMs);
    m_db = QSqlDatabase::database(name, false);
    if (!error.isEmpty()) {
        const QString text = failure(m_db.lastError());
        close();
        throw DbError(text.isEmpty() ? error : text);
    }
    m_files = std::make_unique<FileIdentity>();
    m_files->file = dictionary.file;
    m_files->main = FileIdentity::of(dictionary.file);
    addMissingIndexes(m_db);
}

void Tdm::startAttempt(const kolv::Dictionary &dictionary)
{
    const QString name = m_name + QStringLiteral("#%1").arg(++m_connectionCount);
    std::function<void()> finished;
    if (m_background) {
        QObject *context = m_context.get();
        finished = [this, context] {
            QMetaObject::invokeMethod(
                context, [this] { attemptFinished(); }, Qt::QueuedConnection);
        };
    }
    m_attempt = std::make_unique<ServerConnectAttempt>(dictionary, name, m_lockTimeoutMs, addMissingIndexes, finished);
    if (m_background && m_listener)
        QMetaObject::invokeMethod(
            m_context.get(),
            [this] {
                if (m_listener)
                    m_listener();
            },
            Qt::QueuedConnection);
}

void Tdm::adoptAttempt()
{
    std::unique_ptr<ServerConnectAttempt> attempt = std::move(m_attempt);
    QString error;
    QSqlDatabase db = attempt->take(&error);
    attempt.reset();
    if (!db.isValid()) {
        m_lastError = QStringLiteral("Der Datenbankserver ist nicht erreichbar.\n") + error;
        ++m_failures;
        m_sinceFailure.start();
        m_retryAfterMs = retryDelayMs(m_failures);
        if (!m_background)
            throw DbError(m_lastError);
        scheduleRetry(m_retryAfterMs);
        throw UnreachableError(unreachableText());
    }
    m_db = db;
    m_socket = kolv::serverSocket(m_db);
    m_backend = kolv::serverBackend(m_db);
    m_failures = 0;
    m_lastError.clear();
    settleUnknownOutcomes();
}

void Tdm::attemptFinished()
{
    if (m_attempt && m_attempt->finished()) {
        try {
            adoptAttempt();
        } catch (const DbError &) {
            // Told through the state the listener reads.
        }
    }
    if (m_listener)
        m_listener();
}

void Tdm::scheduleRetry(int delayMs)
{
    if (m_background && m_retryTimer)
        m_retryTimer->start(qMax(0, delayMs));
}

void Tdm::retry()
{
    // Not inside a transaction or a read: their statements hold the
    // connection this would replace.
    if (connected() || m_attempt || m_transactionDepth > 0 || m_reading)
        return;
    try {
        open();
    } catch (const DbError &e) {
        if (m_lastError.isEmpty() && !dynamic_cast<const UnreachableError *>(&e))
            m_lastError = e.text();
    }
}

Tdm::ConnectionState Tdm::connectionState() const
{
    ConnectionState state;
    state.connected = connected();
    state.connecting = bool(m_attempt);
    state.lastError = m_lastError;
    if (!state.connected && !state.connecting && m_failures > 0)
        state.nextAttemptInMs = int(qMax<qint64>(0, m_retryAfterMs - m_sinceFailure.elapsed()));
    return state;
}

QString Tdm::unreachableText() const
{
    const ConnectionState state = connectionState();
    QString text = QStringLiteral("Der Datenbankserver ist nicht erreichbar; ");
    if (state.connecting)
        text += QStringLiteral("die Station versucht gerade, sich zu verbinden.");
    else
        text += QStringLiteral("die Station versucht es in %1 s wieder.").arg((state.nextAttemptInMs + 999) / 1000);
    if (!m_lastError.isEmpty())
        text += QLatin1Char('\n') + m_lastError.section(QLatin1Char('\n'), 1).trimmed();
    return text;
}

bool Tdm::checkConnection()
{
    if (kolv::engineOf(m_db) == kolv::Engine::Sqlite)
        return false;
    if (m_timedOut)
        m_lost = true;
    if (m_lost || m_transactionDepth > 0) {
        if (m_lost)
            scheduleRetry(0);
        return m_lost;
    }
    // The driver may mark the connection closed itself once the server has
    // gone; otherwise a statement that needs nothing tells.
    {
        Bound bound(*this);
        ++m_roundTrips;
        QSqlQuery probe(m_db);
        if (!m_db.isOpen() || !probe.exec(QStringLiteral("select 1")))
            m_lost = true;
    }
    if (m_lost)
        scheduleRetry(0);
    return m_lost;
}

QString Tdm::failure(const QString &driverText)
{
    // The driver's own text says little to an operator about what happened
    // and what to do; the lead says it, the driver's text follows for the
    // maintainer.
    if (!checkConnection())
        return driverText;
    return (m_timedOut ? kolv::serverSilentText() : QString()) + lostConnectionMessage() + driverText;
}

QString Tdm::failure(const QSqlError &error, bool writing)
{
    if (kolv::engineOf(m_db) == kolv::Engine::Sqlite && !m_path.isEmpty()) {
        // The driver leaves the code out of some errors (a failed commit);
        // the engine still holds it then, nothing having run since.
        int code = error.nativeErrorCode().toInt();
        const QVariant handle = m_db.driver() ? m_db.driver()->handle() : QVariant();
        if (error.nativeErrorCode().isEmpty() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
            code = sqlite3_errcode(*static_cast<sqlite3 *const *>(handle.data()));
        const QString byCode = sqliteStorageCode(code);
        if (!byCode.isEmpty()) {
            QString cause = data::storageCause(m_path, data::storageFacts(m_path));
            if (cause.isEmpty())
                cause = byCode;
            return QStringLiteral("Die Datenbank %1 kann nicht benutzt werden: %2.%3\n(%4)")
                .arg(QDir::toNativeSeparators(QDir::cleanPath(m_path)), cause,
                     writing || m_transactionDepth > 0 ? QStringLiteral(" Es wurde nichts gespeichert.") : QString(),
                     error.text());
        }
    }
    return failure(error.text());
}

QString Tdm::lostConnectionMessage()
{
    return QStringLiteral("Die Verbindung zum Datenbankserver wurde unterbrochen; die Station verbindet sich neu.\n");
}

bool Tdm::prepares(bool withValues) const
{
    // The server cannot prepare statements such as DDL, BEGIN or SET; those
    // without values run as they are.
    return withValues || engine() == kolv::Engine::Sqlite;
}

QString Tdm::statementKey(const QString &sql, bool withValues) const
{
    return prepares(withValues) ? sql : QStringLiteral("unprepared:") + sql;
}

QSqlQuery &Tdm::prepared(const QString &sql, bool withValues)
{
    open();
    if (m_reading)
        throw DbError(QStringLiteral("Interner Fehler: Anweisung während einer laufenden Abfrage: ") + sql);
    const bool prepare = prepares(withValues);
    const QString key = statementKey(sql, withValues);
    auto it = m_statements.find(key);
    if (it == m_statements.end()) {
        QSqlQuery q(m_db);
        // On the server the driver would read forward-only selects row by
        // row, leaving that mode set on the connection for the next
        // statement sent through libpq; the few selects still sent through
        // the driver there are small.
        q.setForwardOnly(engine() == kolv::Engine::Sqlite);
        bool ok = true;
        if (prepare) {
            Bound bound(*this);
            if (engine() == kolv::Engine::Server)
                ++m_roundTrips;
            ok = q.prepare(sql);
        }
        if (!ok)
            throw DbError(failure(q.lastError()));
        it = m_statements.insert(key, q);
    }
    {
        Bound bound(*this);
        it->finish();
    }
    return *it;
}

QSqlQuery &Tdm::run(const QString &sql, const QVariantList &values)
{
    flushQueued();
    QSqlQuery &q = prepared(sql, !values.isEmpty());
    bool ok;
    {
        Bound bound(*this);
        ++m_roundTrips;
        if (prepares(!values.isEmpty())) {
            for (int i = 0; i < values.size(); ++i)
                q.bindValue(i, values[i]);
            ok = q.exec();
        } else {
            ok = q.exec(sql);
        }
    }
    if (!ok) {
        const QSqlError error = q.lastError();
        // Prepared again next time: the server refuses a statement prepared
        // before a table it reads was changed.
        m_statements.remove(statementKey(sql, !values.isEmpty()));
        throw DbError(failure(error));
    }
    return q;
}

int Tdm::execute(const QString &sql, const QVariantList &values)
{
    open();
    int rows = 0;
    if (serverHandle()) {
        rows = data::rowsChanged(serverExchange({{sql, values}}).front());
    } else {
        QSqlQuery &q = run(sql, values);
        rows = q.numRowsAffected();
        Bound bound(*this);
        q.finish();
    }
    m_written |= kolv::tablesWrittenBy(sql);
    if (m_transactionDepth == 0 && m_written) {
        announceBeforeCommit();
        announceCommitted();
    }
    return rows;
}

void Tdm::announceBeforeCommit()
{
    // Sent inside the transaction, the notification reaches the others at
    // its commit and never for a rollback; a transaction's goes with its
    // commit.
    if (!m_written || engine() != kolv::Engine::Server)
        return;
    if (m_transactionDepth > 0)
        m_queued.push_back(changes::notification(m_written));
    else
        changes::notifyOthers(*this, m_written);
}

void Tdm::queue(const QString &sql, const QVariantList &values)
{
    open();
    if (m_transactionDepth == 0 || !serverHandle()) {
        execute(sql, values);
        return;
    }
    m_queued.push_back({sql, values});
    m_written |= kolv::tablesWrittenBy(sql);
}

void Tdm::insertRows(const QString &insert, const std::vector<QVariantList> &rows)
{
    // Several rows per statement on the server, where the statements travel
    // with the rest of the transaction anyway and each costs the server a
    // parse; on SQLite a statement per row, prepared once, was measured
    // faster than the driver binding hundreds of values to one.
    open();
    const size_t per = serverHandle() ? size_t(rowsPerInsert) : 1;
    for (size_t first = 0; first < rows.size(); first += per) {
        const size_t end = std::min(rows.size(), first + per);
        QString sql = insert + QStringLiteral(" values");
        QVariantList values;
        for (size_t r = first; r < end; ++r) {
            sql += r == first ? QStringLiteral("(") : QStringLiteral(",(");
            for (int c = 0; c < rows[r].size(); ++c)
                sql += c ? QStringLiteral(",?") : QStringLiteral("?");
            sql += QLatin1Char(')');
            values += rows[r];
        }
        queue(sql, values);
    }
}

pg_conn *Tdm::serverHandle() const
{
    return kolv::serverConnection(m_db);
}

std::vector<data::ServerResult> Tdm::serverExchange(std::vector<data::ServerStatement> statements,
                                                    const QString &failedSql)
{
    Q_UNUSED(failedSql);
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
        Bound bound(*this);
        // Qt's driver shares the connection: none of its selects may be
        // left with rows on the way.
        for (QSqlQuery &q : m_statements)
            if (q.isActive())
                q.finish();
        ++m_roundTrips;
        answer = data::exchange(connection, statements);
    }
    announceNotifications();
    if (answer.connectionLost)
        m_lost = true;
    if (!answer.error.isEmpty())
        throw DbError(failure(answer.error));
    answer.results.erase(answer.results.begin(), answer.results.begin() + qsizetype(queued));
    return std::move(answer.results);
}

void Tdm::announceNotifications()
{
    // Notifications that came with an answer wait in libpq's queue, where
    // the driver's socket watch does not see them; the driver takes them
    // from there as it does after its own statements.
    QSqlDriver *driver = m_db.driver();
    if (driver && !driver->subscribedToNotifications().isEmpty())
        QMetaObject::invokeMethod(driver, "_q_handleNotification", Qt::QueuedConnection);
}

void Tdm::flushQueued()
{
    if (!m_queued.empty())
        serverExchange({});
}

void Tdm::announceCommitted()
{
    const kolv::Tables written = std::exchange(m_written, {});
    if (written && m_commitListener)
        m_commitListener(written);
}

void Tdm::forEachRow(const QString &sql, const QVariantList &values,
                     const std::function<void(const QSqlQuery &)> &visit)
{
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
        m_statements.remove(statementKey(sql, !values.isEmpty()));
        throw DbError(failure(error));
    }
}

void Tdm::closeNativeStatements()
{
    m_native.reset();
}

void Tdm::forEachTypedRow(const QString &sql, const QVariantList &values,
                          const std::function<void(const RowReader &)> &visit)
{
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
    if (m_db.driverName() != QLatin1String("QSQLITE") || qstrcmp(handle.typeName(), "sqlite3*") != 0) {
        forEachRow(sql, values, [&](const QSqlQuery &q) { visit(QueryRow(q)); });
        return;
    }
    sqlite3 *native = *static_cast<sqlite3 *const *>(handle.data());
    if (!m_native || m_native->db != native) {
        m_native = std::make_unique<NativeStatements>();
        m_native->db = native;
    }
    const auto nativeFailure = [&] {
        QSqlError error(QString(), QString::fromUtf8(sqlite3_errmsg(native)), QSqlError::StatementError,
                        QString::number(sqlite3_errcode(native)));
        return failure(error);
    };
    sqlite3_stmt *&stmt = m_native->statements[sql];
    if (!stmt) {
        const QString text = sql;
        if (sqlite3_prepare16_v2(native, text.utf16(), int(text.size() * 2), &stmt, nullptr) != SQLITE_OK) {
            const QString error = nativeFailure();
            m_native->statements.remove(sql);
            throw DbError(error);
        }
    }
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
        sqlite3_reset(stmt);
        throw;
    }
    const QString error = rc == SQLITE_DONE ? QString() : nativeFailure();
    // Reset at once: a statement left stepping would hold its read snapshot.
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE)
        throw DbError(error);
}

void Tdm::readTogether(const std::vector<Read> &reads)
{
    open();
    if (!serverHandle()) {
        for (const Read &read : reads)
            forEachTypedRow(read.sql, read.values, read.visit);
        return;
    }
    std::vector<data::ServerStatement> statements;
    for (const Read &read : reads)
        statements.push_back({read.sql, read.values});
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
    open();
    if (serverHandle())
        return data::rowCount(serverExchange({{sql, values}}).front()) > 0;
    QSqlQuery &q = run(sql, values);
    Bound bound(*this);
    const bool found = q.next();
    q.finish();
    return found;
}

void Tdm::checkFilesUnchanged()
{
    if (!m_files)
        return;
    m_files->learnCompanions();
    const QString changed = m_files->changed();
    if (changed.isEmpty())
        return;
    // Closed without the checkpoint the engine makes on closing: it would
    // copy this connection's pages into a file that is not the one the
    // others use any more, and could delete a -wal another program now uses.
    const QVariant handle = m_db.driver() ? m_db.driver()->handle() : QVariant();
    if (qstrcmp(handle.typeName(), "sqlite3*") == 0)
        sqlite3_db_config(*static_cast<sqlite3 *const *>(handle.data()), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    m_lost = true;
    throw DbError(QStringLiteral("Die Datei %1 wurde ersetzt oder gelöscht, während die Station die Datenbank "
                                 "offen hatte; es wurde nichts gespeichert. Was andere Programme seither sehen, "
                                 "kann von dem abweichen, was die Station zuletzt gespeichert hat: bitte den "
                                 "Betreuer der Installation verständigen. Die nächste Aktion öffnet die Datenbank "
                                 "neu.")
                      .arg(QDir::toNativeSeparators(QDir::cleanPath(changed))));
}

void Tdm::begin()
{
    open();
    checkFilesUnchanged();
    m_queued.clear();
    if (serverHandle()) {
        beginOnServer();
        return;
    }
    ++m_roundTrips;
    Bound bound(*this);
    const QString error = kolv::beginWrite(m_db, m_lockTimeoutMs, [this, &bound](int elapsedMs) {
        bound.renew();
        if (m_watcher)
            m_watcher->waiting(elapsedMs);
    });
    if (!error.isEmpty()) {
        if (bound.wait.end())
            m_timedOut = m_lost = true;
        throw DbError(failure(error));
    }
}

void Tdm::beginOnServer()
{
    m_trailId.reset();
    // The start and the first attempt at the writer lock in one exchange;
    // further attempts only while another station writes.
    QElapsedTimer clock;
    clock.start();
    const QString attempt = kolv::writerLockAttempt();
    // The trail's number for the transaction's entry comes with the lock:
    // drawn after it, it follows the order of the writes, and the entry then
    // goes with the commit without a round trip for its number.
    const QString trailId = QStringLiteral("select case when to_regclass('%1') is not null then "
                                           "nextval(pg_get_serial_sequence('%1','id')) end")
                                .arg(data::trailTable());
    const auto taken = [this](const std::vector<data::ServerResult> &results) {
        const size_t lock = results.size() - 2;
        if (data::rowCount(results[lock]) == 0 || data::ServerRow(results[lock].get()).integer(0) != 1)
            return false;
        const data::ServerRow id(results.back().get());
        if (data::rowCount(results.back()) > 0 && !id.isNull(0))
            m_trailId = id.integer(0);
        return true;
    };
    const auto rollBack = [this] {
        if (m_lost)
            return;
        Bound bound(*this);
        ++m_roundTrips;
        m_db.rollback();
    };
    try {
        if (taken(serverExchange({{QStringLiteral("begin"), {}}, {attempt, {}}, {trailId, {}}})))
            return;
        for (;;) {
            if (!kolv::waitForWriterLock(clock, m_lockTimeoutMs, [this](int elapsedMs) {
                    if (m_watcher)
                        m_watcher->waiting(elapsedMs);
                })) {
                rollBack();
                throw DbError(kolv::lockTimeoutText(m_lockTimeoutMs));
            }
            if (taken(serverExchange({{attempt, {}}, {trailId, {}}})))
                return;
        }
    } catch (const DbError &) {
        if (!m_lost)
            rollBack();
        throw;
    }
}

bool Tdm::commitOnServer(QString *error, bool *answered)
{
    std::vector<data::ServerStatement> statements = std::move(m_queued);
    m_queued.clear();
    statements.push_back({QStringLiteral("commit"), {}});
    data::ServerAnswer answer;
    {
        Bound bound(*this);
        ++m_roundTrips;
        answer = data::exchange(serverHandle(), statements);
    }
    announceNotifications();
    // A write before the commit that the server refused, even with the
    // connection's end, means the commit never ran.
    *answered = answer.failedAt >= 0 && (!answer.connectionLost || answer.failedAt + 1 < int(statements.size()));
    if (answer.connectionLost) {
        m_lost = true;
    } else if (!answer.error.isEmpty() && PQtransactionStatus(serverHandle()) != PQTRANS_IDLE) {
        // A write before the commit failed, so the commit was not carried
        // out: the transaction is still open, and ends here.
        Bound bound(*this);
        ++m_roundTrips;
        PQclear(PQexec(serverHandle(), "rollback"));
    }
    *error = answer.error;
    return answer.error.isEmpty();
}

void Tdm::finishAll()
{
    Bound bound(*this);
    for (QSqlQuery &q : m_statements)
        q.finish();
}

void Tdm::transaction(const std::function<void()> &work, const WriteCheck &check)
{
    if (m_transactionDepth > 0) {
        work();
        return;
    }
    struct Watched
    {
        WriteWatcher *watcher;
        explicit Watched(WriteWatcher *w) : watcher(w)
        {
            if (watcher)
                watcher->writeStarted();
        }
        ~Watched()
        {
            if (watcher)
                watcher->writeEnded();
        }
    } watched(m_watcher);
    begin();
    ++m_transactionDepth;
    m_written = {};
    const auto abandon = [this] {
        m_written = {};
        m_queued.clear();
        m_trailId.reset();
        m_transactionDepth = 0;
        m_reading = false;
        finishAll();
        Bound bound(*this);
        ++m_roundTrips;
        m_db.rollback();
    };
    try {
        work();
        // The last moment to refuse: a file replaced while the work ran
        // would take the commit with it.
        checkFilesUnchanged();
        announceBeforeCommit();
    } catch (const DbError &e) {
        abandon();
        // Inside the transaction the connection was not probed yet.
        if (checkConnection() && !e.text().contains(lostConnectionMessage()))
            throw DbError((m_timedOut ? kolv::serverSilentText() : QString()) + lostConnectionMessage() + e.text());
        throw;
    } catch (...) {
        abandon();
        checkConnection();
        throw;
    }
    m_transactionDepth = 0;
    m_trailId.reset();
    finishAll();
    bool committed;
    bool refused = false;
    QSqlError commitError;
    if (serverHandle()) {
        QString text;
        committed = commitOnServer(&text, &refused);
        if (!committed)
            commitError = QSqlError(QString(), text, QSqlError::TransactionError);
    } else {
        Bound bound(*this);
        ++m_roundTrips;
        committed = m_db.commit();
        if (!committed)
            commitError = m_db.lastError();
    }
    if (committed) {
        announceCommitted();
        return;
    }
    // What the write touched is told only once it is known to have landed.
    const kolv::Tables written = std::exchange(m_written, {});
    const bool server = kolv::engineOf(m_db) == kolv::Engine::Server;
    if (!server || refused || !checkConnection()) {
        // The server or the engine said no: nothing was committed.
        const QString text = failure(commitError, true);
        if (!m_lost) {
            Bound bound(*this);
            ++m_roundTrips;
            m_db.rollback();
        }
        throw DbError(text);
    }
    // The connection broke while the commit was under way: the server may
    // have committed or not, and only the server can tell.
    const QString driverText = commitError.text();
    const QString lead = m_timedOut ? kolv::serverSilentText() : QString();
    if (!check.landed)
        throw DbError(lead +
                      QStringLiteral("Die Verbindung zum Datenbankserver brach ab, während die Änderung "
                                     "abgeschlossen wurde; ob sie gespeichert ist, ist nicht bekannt. Bitte "
                                     "nachsehen, bevor sie wiederholt wird.\n") +
                      driverText);
    const int id = ++m_lastUnknownId;
    m_unknownOutcomes.push_back({check, m_backend, id});
    if (!m_background) {
        // Asked at once on a new connection: in this mode the caller waits
        // for connecting anyway.
        m_claimedId = id;
        m_claimedOutcome = Outcome::Undecided;
        try {
            close();
            open();
        } catch (const DbError &) {
            // Not reachable now: asked after the next connect.
        }
        m_claimedId = 0;
        if (m_claimedOutcome == Outcome::Landed) {
            m_written = written;
            announceCommitted();
            return;
        }
        if (m_claimedOutcome == Outcome::Lost)
            throw DbError(lead +
                          QStringLiteral("Die Verbindung zum Datenbankserver brach ab, während %1 abgeschlossen "
                                         "wurde; es wurde nichts gespeichert.\n")
                              .arg(check.what) +
                          driverText);
    }
    throw DbError(lead +
                  QStringLiteral("Die Verbindung zum Datenbankserver brach ab, während %1 abgeschlossen "
                                 "wurde. Ob es gespeichert ist, steht noch nicht fest: die Station fragt "
                                 "den Server, sobald die Verbindung wieder steht, und meldet das Ergebnis.\n")
                      .arg(check.what) +
                  driverText);
}

Tdm::Outcome Tdm::settle(const UnknownOutcome &unknown)
{
    try {
        // The session that was committing may still be at it (a server that
        // stalled, then went on): while it is there and busy, the answer is
        // not final yet. One idle inside its transaction never received the
        // commit; it is ended, which rolls it back.
        QString state;
        bool present = false;
        forEachRow(QStringLiteral("select state from pg_stat_activity where pid=?"), {unknown.backend},
                   [&](const QSqlQuery &q) {
                       present = true;
                       state = q.value(0).toString();
                   });
        if (present && state.startsWith(QLatin1String("idle in transaction")))
            execute(QStringLiteral("select pg_terminate_backend(?)"), {unknown.backend});
        else if (present && state != QLatin1String("idle"))
            return Outcome::Undecided;
        return unknown.check.landed(*this) ? Outcome::Landed : Outcome::Lost;
    } catch (const DbError &) {
        return Outcome::Undecided;
    }
}

void Tdm::settleUnknownOutcomes()
{
    if (m_unknownOutcomes.empty() || !connected() || m_transactionDepth > 0)
        return;
    std::vector<UnknownOutcome> unknown = std::move(m_unknownOutcomes);
    m_unknownOutcomes.clear();
    std::vector<std::pair<QString, bool>> told;
    for (UnknownOutcome &write : unknown) {
        const Outcome outcome = connected() ? settle(write) : Outcome::Undecided;
        if (outcome == Outcome::Undecided) {
            m_unknownOutcomes.push_back(std::move(write));
        } else if (write.id == m_claimedId) {
            m_claimedOutcome = outcome;
        } else {
            const bool landed = outcome == Outcome::Landed;
            told.emplace_back(
                (landed ? QStringLiteral("Nachtrag: %1 ist vollständig gespeichert worden.")
                        : QStringLiteral("Nachtrag: %1 ist nicht gespeichert worden; bitte noch einmal ausführen."))
                    .arg(capitalised(write.check.what)),
                landed);
        }
    }
    if (told.empty() || !m_reporter)
        return;
    // In the background mode from the event loop, never from inside the
    // action whose statement connected.
    const auto report = [this, told] {
        for (const auto &[text, landed] : told)
            if (m_reporter)
                m_reporter(text, landed);
    };
    if (m_background)
        QMetaObject::invokeMethod(m_context.get(), report, Qt::QueuedConnection);
    else
        report();
}

void Tdm::LoadTerminals(Tdbini &settings)
{
    // The settings are read here by the store's own rules, together with the tree.
    Q_UNUSED(settings);
    if (!Terminals.empty() && !m_terminalsStale)
        return;
    struct Row
    {
        QString typ, typid, parentref, bezeichnung;
        int level;
    };
    std::vector<Row> rows;
    // The tree and every terminal's FINGERTYPE together: a site far from its
    // server would otherwise wait for one read per terminal.
    QHash<QString, QString> dockPorts;
    readTogether({{QStringLiteral("select typ, typid, parentref, bezeichnung, level from geraetetree"),
                   {},
                   [&](const RowReader &row) {
                       rows.push_back({row.text(0), row.text(1), row.text(2), row.text(3), int(row.integer(4))});
                   }},
                  Tdbini::keysStartingWith(settingskeys::dockPort, &dockPorts)});
    data::sortByLevelAndName(
        rows, [](const Row &r) { return r.level; }, [](const Row &r) { return r.bezeichnung; });
    // Built aside and kept only when every setting could be read: a
    // directory cut short by an error would otherwise stand for the run.
    std::vector<std::unique_ptr<tgeraet>> found;
    for (const Row &row : rows) {
        if (row.typ != QLatin1String("G"))
            continue;
        const auto fingerType =
            dockPorts.constFind(Tdbini::settingsKey(settingskeys::dockPort + row.typid, settingskeys::fingerType));
        if (fingerType != dockPorts.cend() && Tdbini::integerOf(*fingerType, 0) > 0)
            found.push_back(std::make_unique<tgeraet>(tgeraet{row.typid, row.parentref, row.bezeichnung}));
    }
    m_terminalsStale = false;
    const auto same = [](const std::unique_ptr<tgeraet> &a, const std::unique_ptr<tgeraet> &b) {
        return a->typid == b->typid && a->parentref == b->parentref && a->bezeichnung == b->bezeichnung;
    };
    if (std::equal(found.begin(), found.end(), Terminals.begin(), Terminals.end(), same))
        return;
    for (std::unique_ptr<tgeraet> &old : Terminals)
        m_retiredTerminals.push_back(std::move(old));
    Terminals = std::move(found);
}

const tgeraet *Tdm::GetTerminal(int index) const
{
    if (index < 0 || index >= TerminalCount())
        return nullptr;
    return Terminals[size_t(index)].get();
}
