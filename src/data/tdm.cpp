// The data module: the connection (opened on first use, on the server made on
// a thread of its own and retried), the statement cache, statements run and
// their failures told in the operator's words.
#include "data/tdm.h"

#include "data/rights.h"

#include "data/changewatch.h"
#include "data/germanorder.h"
#include "data/serverconnect.h"
#include "data/servermessages.h"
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

}  // namespace

Tdm::Tdm(const QString &connectionName)
    : m_name(connectionName), m_context(std::make_unique<QObject>()), m_home(std::make_unique<QObject>()),
      m_interruptible(std::make_unique<Interruptible>())
{
    m_retryTimer = new QTimer(m_context.get());
    m_retryTimer->setSingleShot(true);
    QObject::connect(m_retryTimer, &QTimer::timeout, m_context.get(), [this] { retry(); });
}

Tdm::~Tdm()
{
    stopThread();
    // An attempt under way ends within its connection timeout; what it
    // reports then reaches no one.
    m_attempt.reset();
    m_context.reset();
    m_retryTimer = nullptr;
    close();
}

void Tdm::setConnectionPath(const QString &dictionaryFile)
{
    if (offThread())
        return call([&](Tdm &) { setConnectionPath(dictionaryFile); });
    m_path = dictionaryFile;
}

void Tdm::openAhead(const QString &dictionaryFile, const std::function<void(Tdm &)> &check)
{
    if (!m_thread || dictionaryFile.isEmpty())
        return;
    QMetaObject::invokeMethod(
        m_context.get(),
        [this, dictionaryFile, check] {
            if (m_db.isValid() || m_attempt)
                return;
            kolv::Dictionary dictionary;
            if (!kolv::readDictionary(dictionaryFile, &dictionary).isEmpty() ||
                dictionary.engine != kolv::Engine::Sqlite)
                return;
            try {
                openSqlite(dictionary);
                // Set once checked: the check's statements open() too.
                if (check)
                    check(*this);
                m_openedAhead = dictionaryFile;
                m_checkedGeneration = m_generation;
            } catch (...) {
                // open() meets it again and tells it.
                close();
            }
        },
        Qt::QueuedConnection);
}

bool Tdm::takeCheckedAhead()
{
    if (offThread())
        return call([](Tdm &dm) { return dm.takeCheckedAhead(); });
    const bool checked = m_checkedGeneration == m_generation && connected();
    m_checkedGeneration.reset();
    return checked;
}

bool Tdm::connected() const
{
    if (offThread())
        return const_cast<Tdm *>(this)->call([](Tdm &dm) { return dm.connected(); });
    return !m_lost && m_db.isOpen();
}

kolv::Engine Tdm::engine() const
{
    if (offThread())
        return const_cast<Tdm *>(this)->call([](Tdm &dm) { return dm.engine(); });
    return kolv::engineOf(m_db);
}

bool Tdm::lostServer() const
{
    if (offThread())
        return const_cast<Tdm *>(this)->call([](Tdm &dm) { return dm.lostServer(); });
    return m_lost && m_db.isValid() && kolv::engineOf(m_db) == kolv::Engine::Server;
}

void Tdm::setLockTimeout(int ms)
{
    if (offThread())
        return call([ms](Tdm &dm) { dm.setLockTimeout(ms); });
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
    m_interruptible->set(nullptr, nullptr);
    m_statements.clear();
    m_queued.clear();
    closeNativeStatements();
    // An open transaction keeps its depth: it ended with the connection on
    // the server's side, and its own statements must find that out rather
    // than run by themselves on the next one.
    m_files.reset();
    m_openedAhead.clear();
    if (m_db.isValid()) {
        ++m_generation;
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
    if (offThread())
        return call([](Tdm &dm) { dm.open(); });
    if (m_transactionDepth > 0 && (!connected() || m_generation != m_transactionGeneration)) {
        // Never connected again inside a transaction: what follows would be
        // committed by itself, without what went before (rolled back with
        // the lost connection).
        throw DbError(lostInTransactionMessage());
    }
    if (!m_openedAhead.isEmpty()) {
        // data.ini may have named another folder than the one connected to now.
        if (m_openedAhead != m_path)
            close();
        m_openedAhead.clear();
    }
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
    if (m_background && (m_signInFailure.kind != kolv::SignInFailure::Kind::None ||
                         (m_failures > 0 && m_sinceFailure.elapsed() < m_retryAfterMs)))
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
    ++m_generation;
    m_files = std::make_unique<FileIdentity>();
    m_files->file = dictionary.file;
    m_files->main = FileIdentity::of(dictionary.file);
    addMissingIndexes(m_db);
    rememberInterruptible();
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
    m_attempt = std::make_unique<ServerConnectAttempt>(dictionary, name, m_lockTimeoutMs, addMissingIndexes, finished,
                                                       m_signIn);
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
    QSqlDatabase db = attempt->take(&error, &m_signInFailure);
    attempt.reset();
    if (!db.isValid()) {
        m_lastError = QStringLiteral("Der Datenbankserver ist nicht erreichbar.\n") + error;
        ++m_failures;
        m_sinceFailure.start();
        m_retryAfterMs = retryDelayMs(m_failures);
        if (!m_background)
            throw DbError(m_lastError);
        // Without a sign-in, the next attempt would fail the same way.
        if (m_signInFailure.kind == kolv::SignInFailure::Kind::None)
            scheduleRetry(m_retryAfterMs);
        throw UnreachableError(unreachableText());
    }
    m_db = db;
    ++m_generation;
    m_socket = kolv::serverSocket(m_db);
    m_backend = kolv::serverBackend(m_db);
    m_failures = 0;
    m_lastError.clear();
    rememberInterruptible();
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
    if (offThread())
        return const_cast<Tdm *>(this)->call([](Tdm &dm) { return dm.connectionState(); });
    ConnectionState state;
    state.connected = connected();
    state.connecting = bool(m_attempt);
    state.lastError = m_lastError;
    state.signIn = m_signInFailure;
    if (!state.connected && !state.connecting && m_failures > 0 && state.signIn.kind == kolv::SignInFailure::Kind::None)
        state.nextAttemptInMs = int(qMax<qint64>(0, m_retryAfterMs - m_sinceFailure.elapsed()));
    return state;
}

QString Tdm::unreachableText() const
{
    if (offThread())
        return const_cast<Tdm *>(this)->call([](Tdm &dm) { return dm.unreachableText(); });
    const ConnectionState state = connectionState();
    if (state.signIn.kind != kolv::SignInFailure::Kind::None)
        return kolv::notSignedInText(state.signIn);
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
    if (!checkConnection()) {
        if (driverText.startsWith(data::serverGaveUpLead()))
            return data::withLockHolders(driverText, lockHolders());
        if (driverText.contains(QLatin1String("database is locked")))
            return lockedFileText(driverText);
        return driverText;
    }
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
    // A read the server refused for lack of a privilege (the driver's own
    // statements are reads): which right allows it.
    if (error.nativeErrorCode() == QLatin1String("42501"))
        return failure(data::refusedText(QString(), error.databaseText()));
    const QString gaveUp = data::serverGaveUpText(error.nativeErrorCode().toLatin1().constData(), error.databaseText());
    if (!gaveUp.isEmpty())
        return failure(gaveUp);
    return failure(error.text());
}

QString Tdm::lockHolders()
{
    // Only outside a transaction, whose statements the server refuses after
    // an error, and never while asking this already.
    if (m_transactionDepth > 0 || m_askingHolders || !serverHandle())
        return {};
    m_askingHolders = true;
    QString tables;
    try {
        const std::vector<data::ServerResult> results = serverExchange(
            {{QStringLiteral("select string_agg(distinct c.relname, ', ' order by c.relname) from pg_locks l "
                             "join pg_class c on c.oid = l.relation where l.granted and "
                             "l.mode = 'AccessExclusiveLock' and l.pid <> pg_backend_pid() and "
                             "c.relnamespace = current_schema()::regnamespace"),
              {}}});
        if (data::rowCount(results.front()) > 0)
            tables = data::ServerRow(results.front().get()).text(0);
    } catch (const DbError &) {
        // The text goes without them.
    }
    m_askingHolders = false;
    return tables;
}

QString Tdm::lockedFileText(const QString &driverText) const
{
    return QStringLiteral("Die Datenbank %1 ist von einem anderen Programm gesperrt; die Station hat %2 s "
                          "gewartet.\nMeldung von SQLite: %3")
        .arg(QDir::toNativeSeparators(QDir::cleanPath(m_path)))
        .arg(m_lockTimeoutMs / 1000)
        .arg(driverText);
}

QString Tdm::lostConnectionMessage()
{
    return QStringLiteral("Die Verbindung zum Datenbankserver wurde unterbrochen; die Station verbindet sich neu.\n");
}

QString Tdm::lostInTransactionMessage()
{
    return lostConnectionMessage() +
           QStringLiteral("Die Änderung war noch nicht abgeschlossen; es wurde nichts davon gespeichert.\n");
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
    if (offThread())
        throw DbError(QStringLiteral("Interner Fehler: eine Anweisung außerhalb des Datenfadens: ") + sql);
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
    if (offThread())
        throw DbError(QStringLiteral("Interner Fehler: eine Anweisung außerhalb des Datenfadens: ") + sql);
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
    if (offThread())
        return call([&](Tdm &dm) { return dm.execute(sql, values); });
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
