// What daten/kolv.add names: the embedded SQLite database itself, or, for an
// installation with several stations, a short INI text naming a database
// server. Every program of the installation reads it through this rule, and
// the connection to either engine is made here only.
//
//   [SERVER]
//   DRIVER=QPSQL
//   CONNECT=host=kolvdb;port=5432;dbname=kolv;user=kolv
//
// CONNECT is a libpq connection string (pairs separated by ';' or blanks). It
// never holds a password: libpq's password or service file supplies that.
// Every station reads this file, so a password in it is refused.
#pragma once

#include "data/serversignin.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QString>
#include <functional>

struct pg_conn;

namespace kolv {

// Relative path of the data dictionary below an installation directory.
inline const char *dictionaryPath()
{
    return "daten/kolv.add";
}

enum class Engine { Sqlite, Server };

struct Dictionary
{
    Engine engine = Engine::Sqlite;
    QString file;     // daten/kolv.add itself
    QString connect;  // the server's connection string (Engine::Server only)
};

// Reads which engine the dictionary file names. A missing or empty file, or
// one that starts with the SQLite header, is the SQLite database; otherwise
// the file must describe a server. Returns an empty text on success, else a
// message naming the file.
QString readDictionary(const QString &file, Dictionary *dictionary);

// The text of a server description for CONNECT.
QByteArray serverDescription(const QString &connect);

// The keyword of a secret the connection string holds (password,
// sslpassword, or a password in a postgresql:// address), or an empty text.
QString secretIn(const QString &connect);
// True when it holds one.
inline bool connectHoldsPassword(const QString &connect)
{
    return !secretIn(connect).isEmpty();
}

// How long a statement waits for a lock another process holds.
constexpr int defaultLockTimeoutMs = 8000;

// The server's own limits on a station's session. A statement it works on
// for longer is cancelled by the server (before the client's limit of
// serverwatchdog.h cuts the connection); a session idle inside a transaction
// for longer is ended, which frees the writer lock well before another
// station's wait for it (defaultLockTimeoutMs) gives up. No action of the
// station pauses that long inside a transaction (the longest pause, a
// renumbering's, is one second).
constexpr int serverStatementTimeoutMs = 7000;
constexpr int serverIdleInTransactionTimeoutMs = 5000;
// The longest a connection attempt may take, whatever CONNECT says; libpq
// applies it to each address it tries.
constexpr int maxConnectTimeoutSeconds = 5;

// The connect_timeout a connection uses for CONNECT: its own when it names
// one within the bound, else the bound.
int connectTimeoutSeconds(const QString &connect);

// The lead of a message after the client's own limit cut a connection to a
// server that did not answer.
QString serverSilentText();

// Adds connection NAME for the dictionary (replacing one of that name) and
// opens it. Returns an empty text on success, else the driver's text; the
// connection stays registered either way, so the caller removes it. On a
// server it signs in with SIGNIN (serversignin.h), and when it failed,
// SIGNINFAILURE (where given) says whether that was the sign-in's fault.
QString openConnection(const Dictionary &dictionary, const QString &name, int lockTimeoutMs = defaultLockTimeoutMs,
                       const SignIn &signIn = {}, SignInFailure *signInFailure = nullptr);

// The engine of an open connection.
Engine engineOf(const QSqlDatabase &db);

// The socket of a server connection, or -1 (SQLite, or none).
int serverSocket(const QSqlDatabase &db);
// The process id of a server connection's backend on the server, or 0.
int serverBackend(const QSqlDatabase &db);
// The libpq handle of a server connection, or null (SQLite, none).
pg_conn *serverConnection(const QSqlDatabase &db);

// One attempt at the server's writer lock, answering true when taken.
QString writerLockAttempt();
// The lock's key, for server-side code that takes it too (the trail's chain).
qint64 writerLockId();
// Between two attempts at the writer lock: false once TIMEOUTMS have passed
// since CLOCK started; otherwise tells WAITING how long it waits, and pauses.
// GIVEUP, asked before each attempt, ends the wait early (false then too).
bool waitForWriterLock(const QElapsedTimer &clock, int timeoutMs, const std::function<void(int elapsedMs)> &waiting,
                       const std::function<bool()> &giveUp = {});
// Why a write stopped waiting for the writer lock when its caller gave up.
QString gaveUpText();
// Why a write gave up waiting for the writer lock.
QString lockTimeoutText(int timeoutMs);

// Starts a write transaction that holds the installation's one writer lock
// until it ends, on either engine. Returns an empty text or the driver's text
// (the transaction is rolled back then).
QString beginWrite(QSqlDatabase &db);
// The same, waiting for the lock in short attempts so that the caller learns
// how long it waits: between two attempts it calls WAITING with the ms since
// the first one. After TIMEOUTMS without the lock it gives up with a text
// saying so (the driver's own text follows on SQLite).
QString beginWrite(QSqlDatabase &db, int timeoutMs, const std::function<void(int elapsedMs)> &waiting,
                   const std::function<bool()> &giveUp = {});

// The column type for binary data.
QString blobType(const QSqlDatabase &db);

}  // namespace kolv
