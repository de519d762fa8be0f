// The data module: the connection to the Kolv data dictionary, the statements
// every window shares, the write transactions, and the terminal directory.
//
// Every value reaches SQL as a bound parameter. A select is always read to its
// end and finished at once: an unfinished SQLite statement would hold its read
// snapshot, so that later reads on the connection miss what the Kolv software
// and its service wrote meanwhile, and the server's driver drops the rest of
// a select as soon as the connection runs another statement.
//
// The engine (SQLite file or database server) is what daten/kolv.add names;
// its differences stay in here and in kolvinstallation.
//
// On the server, every wait for an answer is bounded on the client
// (serverwatchdog.h): a server that stops answering ends the action with a
// message after a few seconds instead of freezing the station. A connection
// is made on a thread of its own (serverconnect.h); in the background mode the
// operator's station uses, the caller does not even wait for it: an action
// that needs the database meanwhile fails at once with UnreachableError, and
// attempts repeat by themselves, further and further apart.
//
// Threads. A module can be given a data thread of its own (startThread):
// from then on its connection, statements and transactions live there, and
// every public call made on another thread is carried over and waited for
// through the DataWaiter (the operator's windows keep painting and the
// operator can give up); work of a timer is handed over with post() and
// never waits. Without a data thread everything runs on the caller's thread.
#pragma once

#include "data/datawaiter.h"
#include "data/dberror.h"
#include "data/kolvinstallation.h"
#include "data/kolvtables.h"
#include "data/rowreader.h"
#include "data/serverexchange.h"
#include "data/terminals.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

class QObject;
class QSqlError;
class QThread;
class QTimer;
class ServerConnectAttempt;
class Tdbini;
class Tdm;
class WriteWatcher;

// What an action's write can be asked after its commit's answer was lost:
// the connection broke (or the server fell silent) while the commit was
// under way, so it may have landed or not. LANDED runs on a new connection
// once the server has decided, and tells whether the write is there.
struct WriteCheck
{
    QString what;  // the write as the operator knows it: "die Erfassung der Person 4711 (Anna Muster)"
    std::function<bool(Tdm &dm)> landed;
};

class Tdm
{
public:
    explicit Tdm(const QString &connectionName = QStringLiteral("kolv"));
    ~Tdm();
    Tdm(const Tdm &) = delete;
    Tdm &operator=(const Tdm &) = delete;

    // Moves the module onto a data thread of its own (see the top of this
    // file). Call before the first connect; the destructor ends the thread.
    void startThread();
    // The data thread, or null while the module runs on its caller's thread.
    QThread *thread() const { return m_thread; }
    // How long a carried call's caller simply blocks before it waits through
    // the waiter, with its event loop running.
    static constexpr int blockingWaitMs = 200;
    // How the operator's thread waits for a carried call; null blocks. Not owned.
    void setWaiter(DataWaiter *waiter) { m_waiter = waiter; }
    // Runs WORK on the data thread with this module and returns its result
    // (or throws what it threw) to the caller, who waits through the waiter.
    // WORK may run every call of the module; it must not touch a window.
    template <class Work>
    auto call(Work &&work) -> decltype(work(std::declval<Tdm &>()))
    {
        using Result = decltype(work(*this));
        if constexpr (std::is_void_v<Result>) {
            carry([&] { work(*this); });
        } else {
            std::optional<Result> result;
            carry([&] { result.emplace(work(*this)); });
            return std::move(*result);
        }
    }
    // Hands JOB to the data thread without waiting: for timers, whose work
    // must never hold the operator's thread. DONE then runs on CONTEXT's
    // thread with the exception JOB threw, or null. Jobs run in the order
    // they were posted, after the calls before them.
    void post(QObject *context, std::function<void(Tdm &)> job, std::function<void(std::exception_ptr)> done);
    // Whether an operator's call is being waited for on some thread (the
    // windows then hold back what would start another).
    static bool operatorWaiting() { return s_waiting.load() > 0; }
    // From any thread: the statement under way is interrupted and the
    // carried call ends with "abgebrochen"; a write is rolled back.
    void interrupt();
    // On the data thread, in a wait of the caller's own (a pause): throws
    // DbError once the operator gave up.
    void checkInterrupted() const;

    // The path of daten/kolv.add; takes effect at the next connect.
    void setConnectionPath(const QString &dictionaryFile);
    // Opens an SQLite dictionary on the data thread without anyone waiting
    // for it, while the station builds its windows, and runs CHECK on the
    // new connection: the open() that follows for the same file takes that
    // connection, one for another file closes it first. A server is
    // connected to when asked, as before. A failure here is not told: the
    // connection is closed, and the open() asked for tries again and tells
    // it.
    void openAhead(const QString &dictionaryFile, const std::function<void(Tdm &)> &check = {});
    // Whether the open connection is the one opened ahead and its check
    // passed there; told once, so that a later start-up of the same
    // connection checks again.
    bool takeCheckedAhead();
    const QString &connectionPath() const { return m_path; }

    // Connects when not connected yet, or again after the connection to the
    // server was lost. Throws DbError; in the background mode
    // UnreachableError while no server connection is there yet.
    void open();
    bool connected() const;
    // The engine of the open connection.
    kolv::Engine engine() const;
    // Whether the server connection was found broken (or cut by the
    // client's limit) and is not made again yet.
    bool lostServer() const;
    // How long a statement waits for a lock held elsewhere.
    void setLockTimeout(int ms);
    QSqlDatabase database() const { return m_db; }

    // Server connections are then made without the caller waiting (see the
    // top of this file). Needs an event loop on the calling thread.
    void setConnectInBackground(bool on) { m_background = on; }
    struct ConnectionState
    {
        bool connected = false;
        bool connecting = false;   // an attempt is under way
        int nextAttemptInMs = -1;  // when none is: until the next one (-1: none due)
        QString lastError;         // why the last attempt failed, or empty
        // It failed for want of a sign-in: no attempt follows until setSignIn.
        kolv::SignInFailure signIn;
    };
    ConnectionState connectionState() const;
    // What an action is told while the server cannot be reached.
    QString unreachableText() const;
    // Told, on the calling thread, whenever a background attempt ended or began.
    void setConnectionListener(const std::function<void()> &listener) { m_listener = listener; }
    // The operator's own sign-in (data/serversignin.h), for every attempt from
    // now on: a server connection open now is given up as a lost one is, and
    // a new attempt starts. Not while an attempt is under way, which would
    // still sign in the old way.
    void setSignIn(const kolv::SignIn &signIn);
    // The operator's sign-in, for a second connection of the same login
    // (the duplicate check's own).
    kolv::SignIn signIn() const;

    // Told the truth about writes whose commit had an unknown outcome, once it
    // is known (see WriteCheck), and whether the write landed; without a
    // reporter it is dropped.
    void setOutcomeReporter(const std::function<void(const QString &text, bool landed)> &reporter)
    {
        m_reporter = reporter;
    }
    // Asks the server about such writes now (after every new connection it
    // does so by itself). Needs the connection; does nothing without one.
    void settleUnknownOutcomes();
    bool hasUnknownOutcomes() const;

    // A statement, kept for reuse; prepared when it takes values. Throws
    // DbError when it cannot be prepared.
    QSqlQuery &prepared(const QString &sql, bool withValues = true);
    // Binds values in order and executes; throws DbError with the driver's text.
    QSqlQuery &run(const QString &sql, const QVariantList &values = {});
    // Executes a statement without result; returns the number of rows it changed.
    int execute(const QString &sql, const QVariantList &values = {});
    // Runs a select and hands every row to visit, then finishes the statement.
    void forEachRow(const QString &sql, const QVariantList &values,
                    const std::function<void(const QSqlQuery &)> &visit);
    // The same with typed column reads, for selects of many rows.
    void forEachTypedRow(const QString &sql, const QVariantList &values,
                         const std::function<void(const RowReader &)> &visit);
    // Several selects whose rows are read together: on the server in one
    // exchange (after the queued writes), on SQLite one after the other.
    struct Read
    {
        QString sql;
        QVariantList values;
        std::function<void(const RowReader &)> visit;
        bool binary = false;  // on the server: rows in binary form (ServerStatement::binary)
    };
    void readTogether(const std::vector<Read> &reads);
    // True when the select returns at least one row.
    bool exists(const QString &sql, const QVariantList &values = {});
    // A write whose count of changed rows nobody needs. On the server inside
    // a transaction it travels with the transaction's next exchange (a read,
    // or the commit), so that an action's writes cost one round trip
    // together; when it fails, the transaction fails there. Otherwise it runs
    // at once.
    void queue(const QString &sql, const QVariantList &values = {});
    // Rows inserted, queued as above: on the server by one statement per at
    // most rowsPerInsert rows, on SQLite by one per row. INSERT is "insert
    // into TABLE (COLUMNS)", ROWS the values of each row in column order.
    void insertRows(const QString &insert, const std::vector<QVariantList> &rows);
    static constexpr int rowsPerInsert = 50;
    // On the server: a number for the audit trail's entry of the open write
    // transaction, drawn from the trail's own sequence with the
    // transaction's start, after the writer lock (data/trail.h). Empty on
    // SQLite, where the installation has no trail table yet, or once taken.
    std::optional<qint64> takeTrailId() { return std::exchange(m_trailId, std::nullopt); }
    // The exchanges with the server so far (each statement on SQLite), for
    // the tests and benchmarks that count an action's round trips.
    quint64 roundTrips() const { return m_roundTrips; }
    // Of those, the attempts at the writer lock while another writer held
    // it: the cost of waiting, not of the action.
    quint64 lockRetries() const { return m_lockRetries; }

    // Runs work in one write transaction: committed when work returns, rolled
    // back when it throws (the exception goes on). Nested calls join the outer one.
    // The outer one waits for another program's writer lock at most the lock
    // timeout, telling the watcher while it waits. When the connection breaks
    // during the commit, CHECK (of the outer call) finds out later whether
    // the write landed: at once after connecting again in the blocking mode
    // (the call then returns when it landed), in the background mode when
    // the connection is back (the reporter is told); meanwhile the call
    // throws DbError saying that the outcome is not known yet.
    void transaction(const std::function<void()> &work, const WriteCheck &check = {});
    void transaction(const WriteCheck &check, const std::function<void()> &work) { transaction(work, check); }
    // Told about every outer write transaction; null for none. Not owned.
    void setWriteWatcher(WriteWatcher *watcher) { m_watcher = watcher; }
    bool inTransaction() const { return m_transactionDepth > 0; }
    // On the data thread: which of this module's connections is open (it
    // changes with every connection made or given up), for what a caller
    // keeps that holds only for the connection it was read on.
    quint64 connectionNumber() const { return m_generation; }
    // Told after every committed write with the tables it wrote (a write
    // outside a transaction counts as one). On the server the transaction
    // also tells the other programs of the installation (changewatch.h).
    void setCommitListener(std::function<void(kolv::Tables)> listener) { m_commitListener = std::move(listener); }
    // On the server, the number of the last transaction of this module that
    // wrote, so that the change watch knows its own commit before the
    // server's notification of it arrives.
    std::optional<qint64> lastTransactionNumber() const { return m_transactionNumber; }
    // Told the number of each transaction of this module that ended, committed
    // or rolled back, once the server has given it one (on the server it
    // gets one only when it writes).
    // Subscribes the connection to CHANNEL's notifications, under the same
    // bound as every other wait on the server; false when it could not.
    bool listen(const QString &channel);
    void setOwnTransactionListener(std::function<void(qint64)> listener) { m_ownEndListener = std::move(listener); }

    // The terminal directory: the fingerprint terminals of the tree, read once
    // per run (again while none qualifies, and after terminalsChanged).
    void LoadTerminals(Tdbini &settings);
    // The tree or its settings changed: the next LoadTerminals reads them
    // again. Records handed out before stay valid for the run.
    void terminalsChanged();
    // The records are read on the thread that loads them (the operator's,
    // which waits for the data thread while it loads).
    int TerminalCount() const { return int(m_terminals.size()); }
    const tgeraet *GetTerminal(int index) const;

private:
    // Whether the caller is not on the data thread, so the call is carried.
    bool offThread() const;
    // Runs WORK on the data thread while the caller waits (see call()).
    void carry(const std::function<void()> &work);
    // The text of an interrupted call: what was not done.
    QString interruptedText(const QString &failure, bool writing) const;
    void stopThread();
    // Tells interrupt() the handles of the connection just opened, or none.
    void rememberInterruptible();
    struct NativeStatements;
    struct Bound;
    // The server connection's libpq handle, or null (SQLite, none).
    pg_conn *serverHandle() const;
    // Sends the queued writes and STATEMENTS in one exchange; returns the
    // results of STATEMENTS. Throws DbError.
    std::vector<data::ServerResult> serverExchange(std::vector<data::ServerStatement> statements,
                                                   const QString &failedSql = {});
    void announceNotifications();
    // Sends the queued writes, when there are any.
    void flushQueued();
    void beginOnServer();
    // Commits with the queued writes; false with the error when it failed.
    // ANSWERED tells whether the server's own answer said so (nothing was
    // committed then, even when the connection broke with it).
    bool commitOnServer(QString *error, bool *answered);
    // Rolls the open transaction back, learning its number when it has one.
    void rollBackOnServer();
    struct FileIdentity;
    struct UnknownOutcome
    {
        WriteCheck check;
        int backend;  // the server process that was committing it
        int id;
    };
    void openSqlite(const kolv::Dictionary &dictionary);
    void startAttempt(const kolv::Dictionary &dictionary);
    // Takes the finished attempt's connection; throws when it failed.
    void adoptAttempt();
    void attemptFinished();
    void retry();
    void scheduleRetry(int delayMs);
    void closeNativeStatements();
    void begin();
    void finishAll();
    // SQLite: refuses, and gives up the connection, when the dictionary or
    // the files beside it are no longer the ones the connection has open.
    void checkFilesUnchanged();
    // After a failed statement: a server connection that no longer answers is
    // given up, so that the next action connects again. True when it was.
    bool checkConnection();
    // The text of a failed statement's error, led by what a lost connection
    // or a full or write-protected disk means.
    QString failure(const QString &driverText);
    QString failure(const QSqlError &error, bool writing = false);
    static QString lostConnectionMessage();
    // The tables another session holds locked against every reader, on the
    // server, for a statement the server gave up on; empty when none or
    // not known.
    QString lockHolders();
    bool m_askingHolders = false;
    // A statement that found the SQLite file locked by another program.
    QString lockedFileText(const QString &driverText) const;
    // The same, when the connection was lost while a transaction was open.
    static QString lostInTransactionMessage();
    bool prepares(bool withValues) const;
    // A write committed: the other programs and the listener are told.
    void announceBeforeCommit();
    void announceCommitted();
    QString statementKey(const QString &sql, bool withValues) const;
    void close();
    // Whether the write is decided on the server, and if so whether it landed.
    enum class Outcome { Undecided, Landed, Lost };
    Outcome settle(const UnknownOutcome &unknown);

    QString m_name;
    QString m_path;
    // The file the open connection was opened for ahead of open(), until
    // open() has taken it or closed it.
    QString m_openedAhead;
    std::optional<quint64> m_checkedGeneration;  // the connection whose check passed ahead
    QSqlDatabase m_db;
    int m_socket = -1;  // the server connection's socket, bounded while it waits
    int m_backend = 0;  // the server process of the connection
    int m_connectionCount = 0;
    // Counts the connections this module has had: a transaction takes it at
    // its start, and none of its statements, nor its commit, may run on a
    // later one (the server rolled the transaction back with the old one).
    quint64 m_generation = 0;
    quint64 m_transactionGeneration = 0;
    QHash<QString, QSqlQuery> m_statements;
    std::vector<data::ServerStatement> m_queued;  // writes of the open transaction not sent yet
    std::atomic<quint64> m_roundTrips{0};
    std::atomic<quint64> m_lockRetries{0};
    std::optional<qint64> m_trailId;
    std::unique_ptr<NativeStatements> m_native;  // SQLite statements of the typed reads
    std::unique_ptr<FileIdentity> m_files;       // SQLite: the files the connection has open
    std::atomic<int> m_transactionDepth{0};
    bool m_lost = false;
    bool m_timedOut = false;  // the client's limit cut the connection
    bool m_reading = false;
    int m_lockTimeoutMs = kolv::defaultLockTimeoutMs;
    WriteWatcher *m_watcher = nullptr;
    kolv::Tables m_written;  // by the open transaction
    std::function<void(kolv::Tables)> m_commitListener;
    std::function<void(qint64)> m_ownEndListener;
    std::optional<qint64> m_transactionNumber;
    std::vector<std::unique_ptr<tgeraet>> m_terminals;
    bool m_terminalsStale = false;
    // Replaced records, kept because windows may still hold them.
    std::vector<std::unique_ptr<tgeraet>> m_retiredTerminals;

    bool m_background = false;
    std::unique_ptr<ServerConnectAttempt> m_attempt;
    int m_failures = 0;
    QString m_lastError;
    QElapsedTimer m_sinceFailure;
    int m_retryAfterMs = 0;
    std::function<void()> m_listener;
    kolv::SignIn m_signIn;
    kolv::SignInFailure m_signInFailure;
    std::function<void(const QString &, bool)> m_reporter;
    std::vector<UnknownOutcome> m_unknownOutcomes;
    int m_lastUnknownId = 0;
    int m_claimedId = 0;  // settled for the transaction that waits for it, not reported
    Outcome m_claimedOutcome = Outcome::Undecided;
    // Lives on the data thread (the owner's without one): the attempts'
    // ends, the retries and the carried calls reach the module through it.
    // Destroyed before the rest of the module.
    std::unique_ptr<QObject> m_context;
    QThread *m_thread = nullptr;
    DataWaiter *m_waiter = nullptr;
    // Set by interrupt(), cleared when the next carried call starts.
    std::atomic<bool> m_interrupted{false};
    // What the data thread does for the operator now, for the wait's notice.
    enum Activity { Reading, Writing, WaitingForLock };
    std::atomic<int> m_activity{Reading};
    // Whether the carried call under way began a write transaction.
    std::atomic<bool> m_carriedWrite{false};
    // Lives on the thread that made the module: what post() hands back
    // reaches the caller through it.
    std::unique_ptr<QObject> m_home;
    // The engine handles an interrupt reaches from another thread.
    struct Interruptible;
    std::unique_ptr<Interruptible> m_interruptible;
    static std::atomic<int> s_waiting;
    QTimer *m_retryTimer = nullptr;
};
