#include "data/changewatch.h"

#include <QThread>

#include "data/dberror.h"
#include "data/tdm.h"

#include <QCoreApplication>
#include <QSqlQuery>

namespace changes {

data::ServerStatement notification(kolv::Tables tables)
{
    // The transaction's own number lets a receiver that looks at snapshots
    // tell this commit from one of a writer that does not notify.
    return {QStringLiteral("select pg_notify(?, current_schema() || ';' || txid_current() || ';' || ?)"),
            {channel, kolv::tableNames(tables)}};
}

void notifyOthers(Tdm &dm, kolv::Tables tables)
{
    const data::ServerStatement statement = notification(tables);
    dm.exists(statement.sql, statement.values);
}

Snapshot Snapshot::parse(const QString &text)
{
    Snapshot s;
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 3)
        return s;
    bool okMin = false, okMax = false;
    s.xmin = parts[0].toLongLong(&okMin);
    s.xmax = parts[1].toLongLong(&okMax);
    if (!okMin || !okMax)
        return s;
    for (const QString &x : parts[2].split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        s.running.insert(x.toLongLong(&ok));
        if (!ok)
            return s;
    }
    s.valid = true;
    return s;
}

std::set<qint64> completedUnnotified(const Snapshot &before, const Snapshot &after, const std::set<qint64> &notified)
{
    std::set<qint64> found;
    if (!before.valid || !after.valid || after.xmax < before.xmax || after.xmax - before.xmax > 100000)
        return found;
    const auto completed = [&](qint64 x) { return !after.running.count(x) && !notified.count(x); };
    for (qint64 x : before.running)
        if (completed(x))
            found.insert(x);
    for (qint64 x = before.xmax; x < after.xmax; ++x)
        if (completed(x))
            found.insert(x);
    return found;
}

bool unexplainedCompletion(const Snapshot &before, const Snapshot &after, const std::set<qint64> &notified)
{
    if (!before.valid || !after.valid)
        return true;
    // Thousands of transactions between two looks are another database's on
    // the same server, or a busy site: not worth walking.
    constexpr qint64 widestGap = 100000;
    if (after.xmax - before.xmax > widestGap || after.xmax < before.xmax)
        return true;
    const auto completedUnnotified = [&](qint64 x) { return !after.running.count(x) && !notified.count(x); };
    for (qint64 x : before.running)
        if (completedUnnotified(x))
            return true;
    for (qint64 x = before.xmax; x < after.xmax; ++x)
        if (completedUnnotified(x))
            return true;
    return false;
}

kolv::Tables fingerprintedTables()
{
    return kolv::Tables(kolv::Table::Persons) | kolv::Table::Templates | kolv::Table::Assignments | kolv::Table::Tree |
           kolv::Table::Settings;
}

QHash<QString, QString> tableFingerprints(Tdm &dm)
{
    // Every row's creating transaction counts, so that an insert, a delete
    // and an update each change the sum or the number. The archive and the
    // journal are left out: nothing on the screen shows them, and the
    // archive is by far the largest table.
    static const QStringList tables{QStringLiteral("fingerid"), QStringLiteral("fingerdata"),
                                    QStringLiteral("fingerid_to_geraet"), QStringLiteral("geraetetree"),
                                    QStringLiteral("ini")};
    QStringList parts;
    for (const QString &table : tables)
        parts << QStringLiteral("select '%1', count(*)::text || ':' || coalesce(sum(xmin::text::bigint), 0)::text "
                                "from %1")
                     .arg(table);
    QHash<QString, QString> prints;
    dm.forEachRow(parts.join(QStringLiteral(" union all ")), {},
                  [&](const QSqlQuery &q) { prints.insert(q.value(0).toString(), q.value(1).toString()); });
    return prints;
}

}  // namespace changes

ChangeWatch::ChangeWatch(Tdm &dm, QObject *parent) : QObject(parent), m_dm(dm), m_looks(this), m_delivery(this)
{
    // The looks and the notifications belong with the connection.
    if (dm.thread() && !parent)
        moveToThread(dm.thread());
    connect(&m_looks, &QTimer::timeout, this, &ChangeWatch::look);
    m_delivery.setSingleShot(true);
    connect(&m_delivery, &QTimer::timeout, this, &ChangeWatch::deliver);
    m_dm.setCommitListener([this](kolv::Tables tables) { ownCommit(tables); });
    // The station's own transactions that ended without notifying (rolled
    // back) are no other writer's either.
    m_dm.setOwnTransactionListener([this](qint64 own) { m_notified.insert(own); });
}

ChangeWatch::~ChangeWatch()
{
    m_dm.setCommitListener({});
    m_dm.setOwnTransactionListener({});
}

bool ChangeWatch::carried() const
{
    return thread() != QThread::currentThread();
}

namespace {
// The actions open on the calling thread, and whether one of them looked.
thread_local int t_actions = 0;
thread_local bool t_looked = false;
}  // namespace

ChangeWatch::Action::Action()
{
    ++t_actions;
}

ChangeWatch::Action::~Action()
{
    if (--t_actions == 0)
        t_looked = false;
}

bool ChangeWatch::lookedInAction()
{
    const bool looked = t_actions > 0 && t_looked;
    if (t_actions > 0)
        t_looked = true;
    return looked;
}

bool ChangeWatch::follow()
{
    return follow(!lookedInAction());
}

bool ChangeWatch::follow(bool lookFirst)
{
    if (carried())
        return m_dm.call([this, lookFirst](Tdm &) { return follow(lookFirst); });
    // The follower is about to rely on the counts: what was committed since
    // the last look is found and told first, so that the follower neither
    // misses it nor reads it again when its signal arrives.
    const bool sure = lookFirst ? look() : m_sure;
    if (m_pending && !m_dm.inTransaction()) {
        m_delivery.stop();
        deliver();
    }
    if (m_followers++ == 0) {
        const bool server = m_dm.connected() && m_dm.engine() == kolv::Engine::Server;
        m_looks.start(server ? serverLookMs : sqliteLookMs);
    }
    return sure;
}

void ChangeWatch::unfollow()
{
    if (carried())
        return m_dm.call([this](Tdm &) { unfollow(); });
    if (m_followers > 0 && --m_followers == 0)
        m_looks.stop();
}

void ChangeWatch::check()
{
    if (lookedInAction())
        return;
    if (carried())
        return m_dm.call([this](Tdm &) { look(); });
    look();
}

void ChangeWatch::lookSoon(QObject *context, std::function<void(bool)> then)
{
    QMetaObject::invokeMethod(
        this,
        [this, context = QPointer<QObject>(context), then = std::move(then)] {
            const bool sure = look();
            if (context)
                QMetaObject::invokeMethod(
                    context.data(), [then, sure] { then(sure); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

kolv::Tables ChangeWatch::checkNow()
{
    return checkNow(!lookedInAction());
}

kolv::Tables ChangeWatch::checkNow(bool lookFirst)
{
    if (carried())
        return m_dm.call([this, lookFirst](Tdm &) { return checkNow(lookFirst); });
    if (lookFirst)
        look();
    if (!m_pending || m_dm.inTransaction())
        return {};
    m_delivery.stop();
    const kolv::Tables tables = m_pending;
    deliver();
    return tables;
}

void ChangeWatch::ownCommit(kolv::Tables tables)
{
    // Known before its notification comes back: a look in between must not
    // take it for another writer's.
    if (const std::optional<qint64> own = m_dm.lastTransactionNumber())
        m_notified.insert(*own);
    add(tables);
}

void ChangeWatch::add(kolv::Tables tables)
{
    if (!tables)
        return;
    // The directory is read again where it is next needed, whoever follows.
    if (tables & kolv::directoryTables())
        m_dm.terminalsChanged();
    m_pending |= tables;
    if (!m_delivery.isActive())
        m_delivery.start(0);
}

void ChangeWatch::deliver()
{
    // A write waiting in an event loop of its own (the pause of a
    // renumbering) must not have windows read beneath it.
    if (m_dm.inTransaction()) {
        m_delivery.start(50);
        return;
    }
    const kolv::Tables tables = std::exchange(m_pending, {});
    if (!tables)
        return;
    for (int bit = 0; bit < 32; ++bit)
        if (unsigned(tables.toInt()) & (1u << bit))
            ++m_changeCounts[bit];
    emit changed(tables);
}

void ChangeWatch::notified(const QString &name, QSqlDriver::NotificationSource source, const QVariant &payload)
{
    if (name != changes::channel)
        return;
    const QStringList parts = payload.toString().split(QLatin1Char(';'));
    if (parts.size() != 3)
        return;
    bool ok = false;
    const qint64 xid = parts[1].toLongLong(&ok);
    if (ok)
        m_notified.insert(xid);
    // The station's own writes came already, from the data module.
    if (source == QSqlDriver::SelfSource || parts[0] != m_schema)
        return;
    kolv::Tables tables = kolv::tablesNamed(parts[2]);
    // A commit whose notification came after a look had found it completed:
    // the fingerprints announced their tables already, once is enough (a
    // second announcement would have the duplicate check read every
    // template again).
    if (ok && m_fingerprinted.erase(xid))
        tables &= ~changes::fingerprintedTables();
    add(tables);
}

void ChangeWatch::attach()
{
    // Never connects by itself: the status bar and the next action do.
    if (!m_dm.connected() || m_dm.inTransaction())
        return;
    QSqlDriver *driver = m_dm.database().driver();
    const bool server = m_dm.engine() == kolv::Engine::Server;
    if (driver == m_driver && (!server || driver->subscribedToNotifications().contains(changes::channel)))
        return;
    // A connection of its own since the last look (the old one was lost):
    // what was committed meanwhile went unseen.
    const bool replaced = m_attached;
    m_driver = driver;
    m_attached = true;
    m_snapshot = {};
    m_dataVersion = -1;
    m_notified.clear();
    m_fingerprinted.clear();
    try {
        if (server) {
            if (!m_dm.listen(changes::channel)) {
                m_driver = nullptr;
                return;
            }
            connect(driver, &QSqlDriver::notification, this, &ChangeWatch::notified, Qt::UniqueConnection);
            QSqlQuery &q = m_dm.run(QStringLiteral("select current_schema(), txid_current_snapshot()::text"));
            if (q.next()) {
                m_schema = q.value(0).toString();
                m_snapshot = changes::Snapshot::parse(q.value(1).toString());
            }
            q.finish();
            // Once per connection: it reads the tables whole, but without it
            // the first foreign change, of whatever database on the server,
            // would count for every table.
            m_fingerprints = changes::tableFingerprints(m_dm);
        } else {
            m_dm.forEachTypedRow(QStringLiteral("pragma data_version"), {},
                                 [&](const RowReader &row) { m_dataVersion = row.integer(0); });
        }
    } catch (const DbError &) {
        // The next look tries again; the status bar tells the operator.
        m_driver = nullptr;
        return;
    }
    if (replaced)
        add(kolv::allTables());
}

bool ChangeWatch::look()
{
    m_sure = false;
    if (!m_dm.connected() || m_dm.inTransaction())
        return false;
    attach();
    if (!m_driver)
        return false;
    try {
        if (m_dm.engine() == kolv::Engine::Server) {
            QSqlQuery &q = m_dm.run(QStringLiteral("select txid_current_snapshot()::text"));
            const changes::Snapshot now = changes::Snapshot::parse(q.next() ? q.value(0).toString() : QString());
            q.finish();
            // Notifications that arrived with the statement's answer wait in
            // the driver's queue: they count before the comparison.
            QCoreApplication::sendPostedEvents(m_driver, QEvent::MetaCall);
            const bool foreign = changes::unexplainedCompletion(m_snapshot, now, m_notified);
            const std::set<qint64> unnotified = changes::completedUnnotified(m_snapshot, now, m_notified);
            m_lastUnexplained = unnotified;
            // Some transaction that did not notify completed: of the Kolv
            // software, or of another database or installation on the same
            // server, or an automatic analysis. The installation's own
            // tables tell whether it was one of them, and which. When they
            // cannot be read now (a lock, the statement limit), the snapshot
            // stays where it was, so that the next look finds the same
            // completion and reads them again.
            if (foreign) {
                ++m_fingerprintReads;
                const QHash<QString, QString> prints = changes::tableFingerprints(m_dm);
                kolv::Tables changed;
                for (auto it = prints.cbegin(); it != prints.cend(); ++it)
                    if (m_fingerprints.value(it.key()) != it.value())
                        changed |= kolv::tablesNamed(it.key());
                m_fingerprints = prints;
                add(changed);
                // Their notifications may still come (one sent at commit
                // reaches a session busy with this look only after it).
                m_fingerprinted.insert(unnotified.begin(), unnotified.end());
                while (m_fingerprinted.size() > 1000)
                    m_fingerprinted.erase(m_fingerprinted.begin());
            }
            // Notified transactions that have completed are accounted for.
            for (auto it = m_notified.begin(); it != m_notified.end();)
                it = *it < now.xmax && !now.running.count(*it) ? m_notified.erase(it) : std::next(it);
            m_snapshot = now;
        } else {
            qint64 version = -1;
            m_dm.forEachTypedRow(QStringLiteral("pragma data_version"), {},
                                 [&](const RowReader &row) { version = row.integer(0); });
            if (version != m_dataVersion && m_dataVersion != -1)
                add(kolv::allTables());
            m_dataVersion = version;
        }
    } catch (const DbError &) {
        // A lost connection shows in the status bar; the watch attaches to
        // the next one.
        return false;
    }
    m_sure = true;
    return true;
}
