#include "data/trail.h"

#include "data/clock.h"
#include "data/dberror.h"
#include "data/operatoridentity.h"
#include "data/rowreader.h"
#include "data/tdm.h"
#include "data/trailchain.h"
#include "data/trailschema.h"

#include <QRandomGenerator>
#include <QSqlQuery>

namespace {

struct ActionName
{
    TrailAction action;
    const char *code;
    const char *text;
};

const ActionName names[] = {
    {TrailAction::Enrolled, "enrolled", "Erfasst"},
    {TrailAction::Rescanned, "rescanned", "Neu gescannt"},
    {TrailAction::Deleted, "deleted", "Gelöscht"},
    {TrailAction::Renamed, "renamed", "Name geändert"},
    {TrailAction::Renumbered, "renumbered", "Personalnummer geändert"},
    {TrailAction::FingerMoved, "finger_moved", "Finger verschoben"},
    {TrailAction::Assigned, "assigned", "Gerät zugewiesen"},
    {TrailAction::Unassigned, "unassigned", "Gerätezuweisung entfernt"},
    {TrailAction::SettingsChanged, "settings", "Einstellungen geändert"},
    {TrailAction::SyncRequested, "sync_requested", "Abgleich angefordert"},
    {TrailAction::FirmwareLoaded, "firmware", "Firmware geladen"},
    {TrailAction::DuplicateStored, "duplicate_stored", "Trotz Treffer gespeichert"},
    {TrailAction::ConsentGiven, "consent_given", "Einwilligung erfasst"},
    {TrailAction::ConsentRevoked, "consent_revoked", "Einwilligung widerrufen"},
};

QVariant optionalInt(const std::optional<int32_t> &value)
{
    // A typed null, so that the server binds it as an integer.
    return value ? QVariant(*value) : QVariant(QMetaType::fromType<int>());
}

QVariant optionalText(const QString &text)
{
    return text.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text);
}

QString timestamp(const QDateTime &t)
{
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Under the writer lock, so that two stations finding it missing at once
// create it once; inside the transaction, so that a rolled-back write takes
// the new table back with it.
void ensureTrailTable(Tdm &dm)
{
    const bool exists = data::trailExists(dm);
    // A trail from before the chain gets its columns the same way; on the
    // server that takes the table's owner (kolv-setup), so a station there
    // goes on writing unchained entries until the owner adds them.
    if (exists && (dm.engine() == kolv::Engine::Server || data::trailHasChainColumns(dm)))
        return;
    try {
        const QStringList statements =
            exists ? data::trailUpgradeStatements(dm.engine()) : data::trailTableStatements(dm.engine());
        for (const QString &statement : statements)
            dm.execute(statement);
    } catch (const DbError &e) {
        throw DbError(QStringLiteral("Das Protokoll (Tabelle %1) fehlt in dieser Installation und konnte nicht "
                                     "angelegt werden; es wurde nichts geschrieben.\n")
                          .arg(data::trailTable()) +
                      e.text());
    }
}

}  // namespace

QString data::trailCode(TrailAction action)
{
    for (const ActionName &n : names)
        if (n.action == action)
            return QString::fromLatin1(n.code);
    return {};
}

QString data::trailActionText(const QString &code)
{
    for (const ActionName &n : names)
        if (code == QLatin1String(n.code))
            return QString::fromUtf8(n.text);
    return code;
}

QList<TrailAction> data::trailActions()
{
    QList<TrailAction> all;
    for (const ActionName &n : names)
        all << n.action;
    return all;
}

bool data::trailExists(Tdm &dm)
{
    // Connected first: the engine is known only from the open connection.
    dm.open();
    if (dm.engine() == kolv::Engine::Sqlite)
        return dm.exists(QStringLiteral("select 1 from sqlite_master where type='table' and name=?"), {trailTable()});
    // Found the way the statements find it: along the search path.
    return dm.exists(QStringLiteral("select 1 where to_regclass('%1') is not null").arg(trailTable()));
}

QString data::fingerListText(const QList<int32_t> &fingers)
{
    QStringList texts;
    for (int32_t f : fingers)
        texts << QString::number(f);
    return texts.join(QStringLiteral(", "));
}

TrailMark data::appendTrail(Tdm &dm, const Clock &clock, const TrailEntry &entry)
{
    // On the server the transaction's start drew the entry's number when the
    // table is there: the entry then goes with the commit, and the write
    // costs no exchange more for it.
    const std::optional<qint64> reserved = dm.takeTrailId();
    if (!reserved)
        ensureTrailTable(dm);
    const QDateTime now = clock.now();
    const OperatorIdentity &who = operatorIdentity();
    QStringList fingers;
    for (int32_t f : entry.fingers)
        fingers << QString::number(f);
    TrailMark mark;
    mark.token = qint64(QRandomGenerator::system()->generate64() >> 1);
    const QVariantList values{mark.token,
                              timestamp(now),
                              timestamp(now.toUTC()),
                              who.station.left(64),
                              who.account.left(64),
                              trailCode(entry.action),
                              optionalInt(entry.pid),
                              optionalInt(entry.pidTo),
                              optionalText(fingers.join(QLatin1Char(','))),
                              optionalInt(entry.fingerTo),
                              optionalText(entry.terminals.join(QLatin1Char(','))),
                              optionalText(entry.details)};
    const QString columns =
        QStringLiteral("token,zeit_lokal,zeit_utc,station,konto,aktion,pid,pid_neu,finger,finger_neu,geraete,details");
    if (dm.engine() == kolv::Engine::Sqlite) {
        // The write transaction holds the file's write lock: the entry read
        // here stays the last one until the commit.
        qint64 previousId = 0;
        QString previousChain;
        dm.forEachTypedRow(QStringLiteral("select id, kette from %1 order by id desc limit 1").arg(trailTable()), {},
                           [&](const RowReader &r) {
                               previousId = r.integer(0);
                               previousChain = r.isNull(1) ? QString() : r.text(1);
                           });
        mark.id = previousId + 1;
        const QVariant null(QMetaType::fromType<QString>());
        const QVariant predecessor =
            previousChain.isEmpty() ? QVariant(QMetaType::fromType<qlonglong>()) : QVariant(previousId);
        // In the order of data::chainFields(); the server's stamps stay
        // empty, as no server is there to make them.
        const QVariantList chained{mark.id,   predecessor, values[0], values[1],  values[2], null,
                                   values[3], values[4],   null,      null,       values[5], values[6],
                                   values[7], values[8],   values[9], values[10], values[11]};
        dm.queue(QStringLiteral("insert into %1 (id,vorgaenger,%2,kette) values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)")
                     .arg(trailTable(), columns),
                 QVariantList{mark.id, predecessor} + values + QVariantList{chainValue(previousChain, chained)});
        return mark;
    }
    if (reserved) {
        mark.id = *reserved;
        dm.queue(QStringLiteral("insert into %1 (id,%2) values(?,?,?,?,?,?,?,?,?,?,?,?,?)").arg(trailTable(), columns),
                 QVariantList{mark.id} + values);
        return mark;
    }
    QSqlQuery &q = dm.run(
        QStringLiteral("insert into %1 (%2) values(?,?,?,?,?,?,?,?,?,?,?,?) returning id").arg(trailTable(), columns),
        values);
    if (q.next())
        mark.id = q.value(0).toLongLong();
    q.finish();
    return mark;
}

bool data::trailEntryStored(Tdm &dm, const TrailMark &mark)
{
    return trailExists(dm) && dm.exists(QStringLiteral("select 1 from %1 where id=? and token=?").arg(trailTable()),
                                        {mark.id, mark.token});
}

WriteCheck data::trailCheck(const QString &what, const std::shared_ptr<TrailMark> &mark)
{
    WriteCheck check;
    check.what = what;
    check.landed = [mark](Tdm &dm) { return mark->id == 0 || trailEntryStored(dm, *mark); };
    return check;
}

TrailEntry data::duplicateStoredEntry(int32_t pid, int32_t finger, int32_t matchedPid, int32_t matchedFinger, int score)
{
    TrailEntry entry;
    entry.action = TrailAction::DuplicateStored;
    entry.pid = pid;
    entry.fingers = {finger};
    entry.details = QStringLiteral("Treffer: Personal-ID %1, Finger %2, Übereinstimmung %3")
                        .arg(matchedPid)
                        .arg(matchedFinger)
                        .arg(score);
    return entry;
}
