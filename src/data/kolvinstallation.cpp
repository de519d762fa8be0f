#include "data/kolvinstallation.h"

#include "data/inifile.h"
#include "data/serverclient.h"
#include "data/serverwatchdog.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <libpq-fe.h>
#include <sqlite3.h>

namespace kolv {

namespace {

const QString sqliteDriver = QStringLiteral("QSQLITE");
const QString serverDriver = QStringLiteral("QPSQL");

// Every writer of the installation takes this transaction-level lock first,
// so that on the server, as with SQLite's write lock, one writer runs at a time.
constexpr qint64 writerLockKey = 0x4B4F4C56;  // "KOLV"

bool startsWithSqliteHeader(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return true;  // the driver reports what is wrong with it
    const QByteArray head = f.read(16);
    return head.isEmpty() || head == QByteArray("SQLite format 3\0", 16);
}

QString exec(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    return q.exec(sql) ? QString() : q.lastError().text();
}

// Short enough that the operator sees the wait counted and the lock is taken
// soon after it comes free; long enough not to keep a core busy.
constexpr int attemptPauseMs = 50;

struct LockWait
{
    QElapsedTimer clock;
    int timeoutMs;
    const std::function<void(int)> *waiting;
    const std::function<bool()> *giveUp = nullptr;
    bool timedOut = false;
    bool gaveUp = false;

    // Whether to try again; waits and tells the caller in between.
    bool again()
    {
        if (giveUp && *giveUp && (*giveUp)()) {
            gaveUp = true;
            return false;
        }
        const qint64 elapsed = clock.elapsed();
        if (elapsed >= timeoutMs) {
            timedOut = true;
            return false;
        }
        try {
            (*waiting)(int(elapsed));
        } catch (...) {
            // Telling is a courtesy: it never decides about the write.
        }
        QThread::msleep(ulong(qMin<qint64>(attemptPauseMs, timeoutMs - elapsed)));
        return true;
    }
};

int onSqliteBusy(void *wait, int)
{
    return static_cast<LockWait *>(wait)->again() ? 1 : 0;
}

sqlite3 *nativeHandle(const QSqlDatabase &db)
{
    const QVariant handle = db.driver()->handle();
    if (qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.data());
}

}  // namespace

QString readDictionary(const QString &file, Dictionary *dictionary)
{
    *dictionary = Dictionary{};
    dictionary->file = file;
    if (!QFile::exists(file) || startsWithSqliteHeader(file))
        return {};
    const IniFile ini(file);
    const QString driver = ini.readString(QStringLiteral("SERVER"), QStringLiteral("DRIVER"), QString()).trimmed();
    const QString connect = ini.readString(QStringLiteral("SERVER"), QStringLiteral("CONNECT"), QString()).trimmed();
    if (driver.isEmpty() && connect.isEmpty())
        return QStringLiteral("%1 ist weder eine SQLite-Datenbank noch eine Serverbeschreibung ([SERVER])").arg(file);
    if (driver.compare(serverDriver, Qt::CaseInsensitive) != 0)
        return QStringLiteral("%1: Datenbanktreiber '%2' wird nicht unterstützt (DRIVER=QPSQL)").arg(file, driver);
    if (const QString missing = data::serverClientMissing(); !missing.isEmpty())
        return QStringLiteral("%1: %2").arg(file, missing);
    if (connect.isEmpty())
        return QStringLiteral("%1: CONNECT fehlt im Abschnitt [SERVER]").arg(file);
    const QString secret = secretIn(connect);
    if (!secret.isEmpty())
        return QStringLiteral(
                   "%1 enthält in CONNECT ein Passwort (%2). Diese Datei liest jede Station der Installation; "
                   "ein Passwort gehört stattdessen in die Passwortdatei von libpq (~/.pgpass, unter Windows "
                   "%APPDATA%\\postgresql\\pgpass.conf) oder in ihre Dienstdatei (pg_service.conf). "
                   "Die Station verbindet sich erst, wenn es aus der Datei entfernt ist.")
            .arg(file, secret);
    dictionary->engine = Engine::Server;
    dictionary->connect = connect;
    return {};
}

QByteArray serverDescription(const QString &connect)
{
    return QStringLiteral("[SERVER]\r\nDRIVER=QPSQL\r\nCONNECT=%1\r\n").arg(connect).toUtf8();
}

QString secretIn(const QString &connect)
{
    static const char *const secrets[] = {"password", "sslpassword"};
    // Read as the driver hands it to libpq: ';' separates pairs like a blank.
    QString text = connect;
    text.replace(QLatin1Char(';'), QLatin1Char(' '));
    char *error = nullptr;
    PQconninfoOption *options = PQconninfoParse(text.toUtf8().constData(), &error);
    if (!options) {
        // Not even libpq can read it (the driver then fails to connect);
        // a keyword written in it still counts.
        PQfreemem(error);
        static const QRegularExpression keyword(QStringLiteral("(^|[\\s;])(ssl)?password\\s*="),
                                                QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch found = keyword.match(connect);
        return found.hasMatch() ? found.captured(2).toLower() + QStringLiteral("password") : QString();
    }
    QString found;
    for (const PQconninfoOption *o = options; o->keyword && found.isEmpty(); ++o)
        for (const char *secret : secrets)
            if (qstrcmp(o->keyword, secret) == 0 && o->val)
                found = QString::fromLatin1(secret);
    PQconninfoFree(options);
    return found;
}

QString openConnection(const Dictionary &dictionary, const QString &name, int lockTimeoutMs, const SignIn &signIn,
                       SignInFailure *signInFailure)
{
    if (signInFailure)
        *signInFailure = {};
    if (QSqlDatabase::contains(name)) {
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
    if (dictionary.engine == Engine::Sqlite) {
        QSqlDatabase db = QSqlDatabase::addDatabase(sqliteDriver, name);
        // The Kolv software and its service write at the same time; wait for their locks.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(lockTimeoutMs));
        db.setDatabaseName(dictionary.file);
        return db.open() ? QString() : db.lastError().text();
    }
    if (const QString missing = data::serverClientMissing(); !missing.isEmpty())
        return missing;
    QSqlDatabase db = QSqlDatabase::addDatabase(serverDriver, name);
    if (!db.isValid())
        return QStringLiteral("Der Datenbanktreiber QPSQL ist nicht installiert");
    // The driver appends the options to its own connection string, so that
    // settings named in CONNECT win over these defaults (a dropped network is
    // noticed within a minute), except the connection timeout, which comes
    // last: it is bounded whatever CONNECT says, 0 (wait for ever) included.
    const int timeoutSeconds = connectTimeoutSeconds(dictionary.connect);
    const QString options = QStringLiteral("keepalives_idle=30;keepalives_interval=10;keepalives_count=3;") +
                            connectFor(dictionary.connect, signIn) +
                            QStringLiteral(";connect_timeout=%1").arg(timeoutSeconds);
    db.setConnectOptions(options);
    // The driver quotes each of them; the options would turn a ';' in them
    // into a separator.
    db.setUserName(signIn.user);
    db.setPassword(signIn.password);
    QElapsedTimer took;
    took.start();
    if (!db.open()) {
        // A server that let the attempt run into its bound never asked for
        // a password; asking again would only double the wait.
        if (signInFailure && took.elapsed() < timeoutSeconds * 1000 - 500)
            *signInFailure = diagnoseFailedConnect(options, signIn);
        return db.lastError().text();
    }
    // Set here rather than in options=, which CONNECT may use itself. A lock
    // held elsewhere ends a wait after the lock timeout, as the busy timeout
    // does on SQLite; a statement the server works on for longer than the
    // statement limit is cancelled by the server itself, before the client's
    // own limit (serverwatchdog) would cut the connection; and a session
    // left idle inside a transaction (its station stopped, put to sleep or
    // cut off) is ended by the server, so that it cannot hold the writer
    // lock for longer than the others wait for it.
    QString error;
    {
        data::ServerWait bound(serverSocket(db));
        error = exec(db, QStringLiteral("set lock_timeout = %1; set statement_timeout = %2; "
                                        "set idle_in_transaction_session_timeout = %3")
                             .arg(lockTimeoutMs)
                             .arg(serverStatementTimeoutMs)
                             .arg(serverIdleInTransactionTimeoutMs));
        if (bound.end())
            error = serverSilentText() + error;
    }
    if (!error.isEmpty())
        db.close();
    return error;
}

QString serverSilentText()
{
    return QStringLiteral("Der Datenbankserver hat %1 Sekunden lang nicht geantwortet; die Verbindung wurde "
                          "getrennt.\n")
        .arg(data::serverWaitLimitMs / 1000);
}

int connectTimeoutSeconds(const QString &connect)
{
    QString text = connect;
    text.replace(QLatin1Char(';'), QLatin1Char(' '));
    int seconds = 0;
    if (PQconninfoOption *options = PQconninfoParse(text.toUtf8().constData(), nullptr)) {
        for (const PQconninfoOption *o = options; o->keyword; ++o)
            if (qstrcmp(o->keyword, "connect_timeout") == 0 && o->val)
                seconds = QByteArray(o->val).trimmed().toInt();
        PQconninfoFree(options);
    }
    // libpq takes less than 2 as 2, and 0 as no limit at all.
    return seconds <= 0 || seconds > maxConnectTimeoutSeconds ? maxConnectTimeoutSeconds : qMax(2, seconds);
}

PGconn *serverConnection(const QSqlDatabase &db)
{
    if (!db.isValid() || !db.driver())
        return nullptr;
    // The driver declares the handle as PGconn*, which this Qt names after
    // the structure behind the typedef.
    const QVariant handle = db.driver()->handle();
    if (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0)
        return nullptr;
    return *static_cast<PGconn *const *>(handle.data());
}

QString lockTimeoutText(int timeoutMs)
{
    return QStringLiteral("Die Datenbank ist seit %1 Sekunden von einem anderen Programm zum Schreiben gesperrt; "
                          "es wurde nichts geschrieben.")
        .arg(QLocale(QLocale::German).toString(timeoutMs / 1000.0, 'g', 3));
}

QString gaveUpText()
{
    return QStringLiteral("Das Warten auf die Schreibsperre wurde abgebrochen; es wurde nichts geschrieben.");
}

qint64 writerLockId()
{
    return writerLockKey;
}

QString writerLockAttempt()
{
    return QStringLiteral("select pg_try_advisory_xact_lock(%1)").arg(writerLockKey);
}

bool waitForWriterLock(const QElapsedTimer &clock, int timeoutMs, const std::function<void(int elapsedMs)> &waiting,
                       const std::function<bool()> &giveUp)
{
    LockWait wait{clock, timeoutMs, &waiting, &giveUp};
    return wait.again();
}

int serverSocket(const QSqlDatabase &db)
{
    PGconn *connection = serverConnection(db);
    return connection ? PQsocket(connection) : -1;
}

int serverBackend(const QSqlDatabase &db)
{
    PGconn *connection = serverConnection(db);
    return connection ? PQbackendPID(connection) : 0;
}

Engine engineOf(const QSqlDatabase &db)
{
    return db.driverName() == sqliteDriver ? Engine::Sqlite : Engine::Server;
}

QString beginWrite(QSqlDatabase &db)
{
    if (engineOf(db) == Engine::Sqlite) {
        // A deferred transaction that reads first would fail once another
        // process wrote meanwhile; take the write lock at the start.
        return exec(db, QStringLiteral("BEGIN IMMEDIATE"));
    }
    if (!db.transaction())
        return db.lastError().text();
    const QString error = exec(db, QStringLiteral("select pg_advisory_xact_lock(%1)").arg(writerLockKey));
    if (!error.isEmpty())
        db.rollback();
    return error;
}

QString beginWrite(QSqlDatabase &db, int timeoutMs, const std::function<void(int elapsedMs)> &waiting,
                   const std::function<bool()> &giveUp)
{
    LockWait wait{{}, timeoutMs, &waiting, &giveUp};
    wait.clock.start();
    if (engineOf(db) == Engine::Sqlite) {
        sqlite3 *native = nativeHandle(db);
        if (!native)
            return beginWrite(db);
        // The engine asks the handler each time it finds the lock taken; the
        // connection's own busy timeout comes back for every other statement.
        sqlite3_busy_handler(native, onSqliteBusy, &wait);
        QString error = exec(db, QStringLiteral("BEGIN IMMEDIATE"));
        sqlite3_busy_timeout(native, timeoutMs);
        if (!error.isEmpty() && wait.timedOut)
            error = lockTimeoutText(timeoutMs) + QLatin1Char('\n') + error;
        else if (!error.isEmpty() && wait.gaveUp)
            error = gaveUpText();
        return error;
    }
    if (!db.transaction())
        return db.lastError().text();
    // pg_try_ answers at once, so the wait is counted here rather than by
    // the server's lock timeout.
    QSqlQuery attempt(db);
    const QString sql = writerLockAttempt();
    for (;;) {
        if (!attempt.exec(sql)) {
            const QString error = attempt.lastError().text();
            db.rollback();
            return error;
        }
        const bool taken = attempt.next() && attempt.value(0).toBool();
        attempt.finish();
        if (taken)
            return {};
        if (!wait.again()) {
            db.rollback();
            return wait.gaveUp ? gaveUpText() : lockTimeoutText(timeoutMs);
        }
    }
}

QString blobType(const QSqlDatabase &db)
{
    return engineOf(db) == Engine::Sqlite ? QStringLiteral("blob") : QStringLiteral("bytea");
}

}  // namespace kolv
