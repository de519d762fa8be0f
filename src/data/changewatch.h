// How a station learns that the installation changed: what another station,
// the Kolv software or its service committed, and the station's own writes.
// Windows that show stored rows follow it and read again; anything else that
// keeps stored rows in memory can do the same.
//
// - The station's own writes: the data module tells the watch after each
//   commit, with the tables the write touched.
// - Our other programs on a server (stations, the stand-in service): each
//   write transaction sends a notification naming its tables; it arrives at
//   its commit, on the socket, without a statement of the receiver's.
// - Writers that do not notify (the Kolv software; on SQLite every other
//   process): while someone follows, the watch looks every so often at a
//   value that changes with every commit. On SQLite that is data_version (a
//   read of the shared memory, no file access); such a change names no
//   tables and counts as all of them. On the server it is the transaction
//   snapshot, whose completed transactions it matches against those that
//   notified; only when one completed without notifying does it read a
//   fingerprint of each table the windows show, which names the tables.
// When nothing changed, following costs that one look and nothing else.
#pragma once

#include "data/kolvinstallation.h"
#include "data/kolvtables.h"
#include "data/serverexchange.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSqlDriver>
#include <QTimer>
#include <array>
#include <atomic>
#include <functional>
#include <set>

class Tdm;

namespace changes {

// The notification channel of every installation on the server; the payload
// names the schema, so that installations sharing a database tell apart.
inline const QString channel = QStringLiteral("kolv_changes");

// Inside an open write transaction on the server: tells the other programs
// of the installation, at commit, which tables it changed. Throws DbError.
void notifyOthers(Tdm &dm, kolv::Tables tables);
// The same as a statement, for a transaction that sends it with its commit.
data::ServerStatement notification(kolv::Tables tables);

// The transactions a server snapshot ("xmin:xmax:xip,...") counts as completed.
struct Snapshot
{
    qint64 xmin = 0;
    qint64 xmax = 0;
    std::set<qint64> running;
    bool valid = false;
    static Snapshot parse(const QString &text);
};

// What completed between two snapshots and was not among the notified
// transactions: true when some other writer, which did not notify, may have
// changed something. A gap too wide to walk counts as such a change.
bool unexplainedCompletion(const Snapshot &before, const Snapshot &after, const std::set<qint64> &notified);
// Those transactions, where the two snapshots allow listing them (none when
// they are too far apart).
std::set<qint64> completedUnnotified(const Snapshot &before, const Snapshot &after, const std::set<qint64> &notified);
// The tables the fingerprints of a look cover.
kolv::Tables fingerprintedTables();

// For each table the windows show (by its name in lower case), a text that
// changes with every insert, update or delete on it. Server only; reads
// the tables whole, so it is taken only when something did not notify.
QHash<QString, QString> tableFingerprints(Tdm &dm);

}  // namespace changes

// With a data module on a thread of its own, the watch lives there too
// (its looks are statements, the notifications arrive on the connection);
// its calls from another thread are carried there and waited for, and
// changed() reaches receivers on other threads through their event loops.
// It must then be destroyed on the data thread (Tdm::call).
class ChangeWatch : public QObject
{
    Q_OBJECT

public:
    // How often the watch looks while followed: on SQLite a look costs no
    // file access; on the server it is a statement, so it looks less often.
    static constexpr int sqliteLookMs = 1000;
    static constexpr int serverLookMs = 2000;

    explicit ChangeWatch(Tdm &dm, QObject *parent = nullptr);
    ~ChangeWatch() override;

    // While at least one follower is there, the watch looks for writers
    // that do not notify; each follow() has its unfollow(). follow() looks
    // (once per action, see Action) and tells what it found before it
    // returns, so that a follower reads what it shows after calling it and
    // can tell from changesTo() whether anything it keeps went out of date.
    // Returns whether the look could compare, i.e. whether the counts are
    // as sure as the watch can be (false: not connected, inside a write, a
    // failed look, a connection of its own since the last look).
    bool follow();
    void unfollow();
    int followers() const { return m_followers; }

    // One look serves one action of the operator. While an Action lives on
    // a thread, the first look asked for from that thread is made; the
    // later ones only tell what is pending (the station's own commits,
    // notifications come meanwhile), without a statement. A commit of a
    // writer that does not notify, made within the milliseconds of the
    // action, is found by the next action's look, as one made just after
    // the action would be.
    class Action
    {
    public:
        Action();
        ~Action();
        Action(const Action &) = delete;
        Action &operator=(const Action &) = delete;
    };

    // Looks now, followed or not (a window that is about to read rows).
    void check();
    // Looks on the watch's own thread when it comes to it; the caller does
    // not wait (a new connection: the subscription and the first state are
    // taken before any window needs them). Then runs then(whether the look
    // compared) on context's thread.
    void lookSoon(QObject *context, std::function<void(bool)> then);
    // The same, and what is pending is told at once rather than from the
    // event loop (never inside a write transaction), and returned, so that a
    // caller about to rely on rows it keeps in memory has heard of every
    // commit found (on another thread than the watch's, the signal comes
    // later; the answer does not).
    kolv::Tables checkNow();

    // How many times changed() has named TABLE so far: from any thread, so
    // that a caller on another thread than the watch's can tell, right
    // after checkNow(), whether something it keeps is out of date, without
    // waiting for the signal to reach it.
    quint64 changesTo(kolv::Table table) const { return m_changeCounts[bitOf(table)].load(); }
    // The same for every table at once, by bit of kolv::Table.
    using Counts = std::array<quint64, 32>;
    Counts counts() const
    {
        Counts all;
        for (size_t bit = 0; bit < all.size(); ++bit)
            all[bit] = m_changeCounts[bit].load();
        return all;
    }

    // How many looks read the tables' fingerprints because some transaction
    // on the server completed without notifying (another database's, the
    // Kolv software's), from any thread: an action's exchanges on a server
    // shared with others include them now and then.
    quint64 fingerprintReads() const { return m_fingerprintReads.load(); }

    // The transactions the last look found completed without a notification
    // (another program's, as far as the watch can tell), for the tests.
    const std::set<qint64> &unexplainedAtLastLook() const { return m_lastUnexplained; }

signals:
    // Something was committed; tables says what as far as known
    // (kolv::allTables() when not). Emitted from the event loop, never
    // inside a write transaction of the station.
    void changed(kolv::Tables tables);

private:
    // Whether the caller is on another thread than the watch.
    bool carried() const;
    // Whether this caller's action has looked already; marks it looked.
    static bool lookedInAction();
    kolv::Tables checkNow(bool lookFirst);
    bool follow(bool lookFirst);
    void ownCommit(kolv::Tables tables);
    void notified(const QString &name, QSqlDriver::NotificationSource source, const QVariant &payload);
    // Whether the look compared with an earlier state of the same connection.
    bool look();
    // Subscribes on the current server connection, or finds the SQLite
    // connection replaced; a new connection may have missed changes.
    void attach();
    void add(kolv::Tables tables);
    void deliver();

    static int bitOf(kolv::Table table)
    {
        int bit = 0;
        while (bit < 31 && !(unsigned(table) & (1u << bit)))
            ++bit;
        return bit;
    }

    Tdm &m_dm;
    std::atomic<quint64> m_changeCounts[32] = {};
    std::atomic<quint64> m_fingerprintReads{0};
    QTimer m_looks;
    QTimer m_delivery;
    int m_followers = 0;
    kolv::Tables m_pending;
    QPointer<QSqlDriver> m_driver;  // the connection looked at
    bool m_attached = false;
    bool m_sure = false;  // the last look compared
    qint64 m_dataVersion = -1;
    QString m_schema;
    changes::Snapshot m_snapshot;
    std::set<qint64> m_notified;
    std::set<qint64> m_fingerprinted;  // completed unnotified, announced by their fingerprints
    QHash<QString, QString> m_fingerprints;
    std::set<qint64> m_lastUnexplained;
};
