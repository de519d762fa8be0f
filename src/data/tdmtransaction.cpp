// The data module's write transactions: the writer lock and its wait, writes
// queued to go with the commit, the notification to the other stations, and
// commits whose outcome is not known settled later.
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
#include <QThread>
#include <QTimer>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

QString capitalised(const QString &text)
{
    return text.isEmpty() ? text : text.at(0).toUpper() + text.mid(1);
}

}  // namespace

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
    if (offThread())
        return call([&](Tdm &dm) { dm.queue(sql, values); });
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
    if (offThread())
        return call([&](Tdm &dm) { dm.insertRows(insert, rows); });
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
    m_transactionGeneration = m_generation;
    checkFilesUnchanged();
    m_queued.clear();
    if (serverHandle()) {
        beginOnServer();
        return;
    }
    ++m_roundTrips;
    Bound bound(*this);
    const QString error = kolv::beginWrite(
        m_db, m_lockTimeoutMs,
        [this, &bound](int elapsedMs) {
            bound.renew();
            m_activity = WaitingForLock;
            if (m_watcher)
                m_watcher->waiting(elapsedMs);
        },
        [this] { return m_interrupted.load(); });
    if (!error.isEmpty()) {
        if (bound.wait.end())
            m_timedOut = m_lost = true;
        throw DbError(failure(error));
    }
}

void Tdm::beginOnServer()
{
    m_trailId.reset();
    m_transactionNumber.reset();
    // The start and the first attempt at the writer lock in one exchange;
    // further attempts only while another station writes.
    QElapsedTimer clock;
    clock.start();
    const QString attempt = kolv::writerLockAttempt();
    // The trail's number for the transaction's entry comes with the lock:
    // drawn after it, it follows the order of the writes, and the entry then
    // goes with the commit without a round trip for its number.
    // The transaction's own number is not asked for here: asking would give
    // it one, and every station would then take an empty or reading
    // transaction of this one for a write of a program that does not notify.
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
            if (!kolv::waitForWriterLock(
                    clock, m_lockTimeoutMs,
                    [this](int elapsedMs) {
                        m_activity = WaitingForLock;
                        if (m_watcher)
                            m_watcher->waiting(elapsedMs);
                    },
                    [this] { return m_interrupted.load(); })) {
                rollBack();
                throw DbError(m_interrupted ? kolv::gaveUpText() : kolv::lockTimeoutText(m_lockTimeoutMs));
            }
            ++m_lockRetries;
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
    // The server is asked whether this connection has the transaction open
    // before the commit goes out: a commit without one is answered with a
    // mere warning, and whatever the action wrote before would be lost or
    // committed piecemeal without a word. libpq knows it from the last answer.
    const PGTransactionStatusType before = PQtransactionStatus(serverHandle());
    if (before != PQTRANS_INTRANS) {
        *answered = true;
        if (before == PQTRANS_INERROR) {
            Bound bound(*this);
            ++m_roundTrips;
            PQclear(PQexec(serverHandle(), "rollback"));
        } else if (before == PQTRANS_UNKNOWN) {
            m_lost = true;
        }
        *error = QStringLiteral("Die Änderung wurde nicht gespeichert: der Datenbankserver hatte keine offene "
                                "Transaktion mehr für sie.");
        return false;
    }
    // The transaction's number, known only when it wrote (an empty or
    // reading one costs the server none), comes with the commit, so that
    // the station's change watch knows its own commit.
    statements.push_back({QStringLiteral("select txid_current_if_assigned()"), {}});
    statements.push_back({QStringLiteral("commit"), {}});
    data::ServerAnswer answer;
    {
        Bound bound(*this);
        ++m_roundTrips;
        answer = data::exchange(serverHandle(), statements);
    }
    announceNotifications();
    if (answer.results.size() + 1 >= statements.size()) {
        const data::ServerResult &number = answer.results[statements.size() - 2];
        if (data::rowCount(number) > 0 && !data::ServerRow(number.get()).isNull(0))
            m_transactionNumber = data::ServerRow(number.get()).integer(0);
    }
    // A write before the commit that the server refused, even with the
    // connection's end, means the commit never ran.
    *answered = answer.failedAt >= 0 && (!answer.connectionLost || answer.failedAt + 1 < int(statements.size()));
    if (answer.error.isEmpty() && answer.results.size() == statements.size() &&
        qstrcmp(PQcmdStatus(answer.results.back().get()), "COMMIT") != 0) {
        // The server's answer is its own word that it rolled back.
        *answered = true;
        *error = QStringLiteral("Die Änderung wurde nicht gespeichert: der Datenbankserver hat sie verworfen (%1).")
                     .arg(QString::fromUtf8(PQcmdStatus(answer.results.back().get())));
        return false;
    }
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

void Tdm::rollBackOnServer()
{
    // A transaction that wrote has a number; the station's own change watch
    // is told it, so that a look does not take the rollback for a write of
    // another program. It comes with the rollback, unless a statement of the
    // transaction failed, after which the server answers nothing but the end.
    const bool healthy = PQtransactionStatus(serverHandle()) == PQTRANS_INTRANS;
    std::vector<data::ServerStatement> statements;
    if (healthy)
        statements.push_back({QStringLiteral("select txid_current_if_assigned()"), {}});
    statements.push_back({QStringLiteral("rollback"), {}});
    data::ServerAnswer answer;
    {
        Bound bound(*this);
        ++m_roundTrips;
        answer = data::exchange(serverHandle(), statements);
    }
    announceNotifications();
    if (answer.connectionLost)
        m_lost = true;
    if (healthy && !answer.results.empty() && data::rowCount(answer.results.front()) > 0 &&
        !data::ServerRow(answer.results.front().get()).isNull(0)) {
        m_transactionNumber = data::ServerRow(answer.results.front().get()).integer(0);
        if (m_ownEndListener)
            m_ownEndListener(*m_transactionNumber);
    }
}

void Tdm::finishAll()
{
    Bound bound(*this);
    for (QSqlQuery &q : m_statements)
        q.finish();
}

void Tdm::transaction(const std::function<void()> &work, const WriteCheck &check)
{
    if (offThread())
        return call([&](Tdm &dm) { dm.transaction(work, check); });
    if (m_transactionDepth > 0) {
        work();
        return;
    }
    // Before the next write, the writes whose outcome is still open are
    // asked after once more: the operator hears of them before going on.
    if (!m_unknownOutcomes.empty() && connected())
        settleUnknownOutcomes();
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
    m_carriedWrite = true;
    m_activity = WaitingForLock;
    begin();
    m_activity = Writing;
    ++m_transactionDepth;
    m_written = {};
    const auto abandon = [this] {
        m_written = {};
        m_queued.clear();
        m_trailId.reset();
        m_transactionDepth = 0;
        m_reading = false;
        finishAll();
        if (m_generation != m_transactionGeneration)
            return;  // rolled back on the server with the connection it began on
        if (serverHandle() && !m_lost)
            rollBackOnServer();
        else {
            Bound bound(*this);
            ++m_roundTrips;
            m_db.rollback();
        }
    };
    try {
        work();
        // The last moment to refuse: a file replaced while the work ran
        // would take the commit with it.
        checkFilesUnchanged();
        // Nor is anything committed on a connection other than the one the
        // transaction began on.
        if (!connected() || m_generation != m_transactionGeneration)
            throw DbError(lostInTransactionMessage());
        announceBeforeCommit();
    } catch (const DbError &e) {
        abandon();
        // Inside the transaction the connection was not probed yet.
        if (checkConnection() && !e.text().contains(lostInTransactionMessage())) {
            QString text = e.text();
            text.remove(kolv::serverSilentText());
            text.remove(lostConnectionMessage());
            throw DbError((m_timedOut ? kolv::serverSilentText() : QString()) + lostInTransactionMessage() + text);
        }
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
        if (m_transactionNumber && m_ownEndListener)
            m_ownEndListener(*m_transactionNumber);
        announceCommitted();
        return;
    }
    // What the write touched is told only once it is known to have landed.
    const kolv::Tables written = std::exchange(m_written, {});
    const bool server = kolv::engineOf(m_db) == kolv::Engine::Server;
    if (!server || refused || !checkConnection()) {
        // The server or the engine said no: nothing was committed. A server
        // that ended the session (its idle limit inside a transaction, an
        // administrator) said so with its last answer.
        QString text = failure(commitError, true);
        if (server && m_lost)
            text =
                (m_timedOut ? kolv::serverSilentText() : QString()) + lostInTransactionMessage() + commitError.text();
        if (!m_lost && (!server || PQtransactionStatus(serverHandle()) != PQTRANS_IDLE)) {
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
            // The old session may not have seen its connection end yet (a
            // busy server): asked again a few times, briefly, since the
            // caller waits for the answer anyway.
            for (int again = 0; again < 20 && m_claimedOutcome == Outcome::Undecided && connected(); ++again) {
                QThread::msleep(100);
                settleUnknownOutcomes();
            }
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
    if (offThread())
        return call([](Tdm &dm) { dm.settleUnknownOutcomes(); });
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
