#include "data/trailreading.h"

#include "data/rowreader.h"
#include "data/tdm.h"
#include "data/trail.h"
#include "data/trailchain.h"
#include "data/trailschema.h"

#include <QDateTime>
#include <QVariantList>

QString data::utcStartOf(const QDate &localDay)
{
    return QDateTime(localDay, QTime(0, 0)).toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

namespace {

// The entries of a number, found through the two number indexes. Written as
// a list of ids rather than "pid=? or pid_neu=?": with statistics at hand
// (after an ANALYZE) SQLite would walk the whole time index for the OR,
// looking for the few rows of one person.
QString ofNumber()
{
    return QStringLiteral(" id in (select id from %1 where pid=? union all select id from %1 where pid_neu=?)")
        .arg(data::trailTable());
}

// A trail from before the chain has none of its columns; its entries read
// with them empty.
QString selectColumns(Tdm &dm)
{
    return QStringLiteral("select id, zeit_lokal, zeit_utc, station, konto, aktion, pid, pid_neu, finger,"
                          " finger_neu, geraete, details, %1 from %2")
        .arg(data::trailChained(dm) ? QStringLiteral("anmeldung, adresse, zeit_server, kette")
                                    : QStringLiteral("null, null, null, null"),
             data::trailTable());
}

TrailRow trailRow(const RowReader &r)
{
    TrailRow row;
    row.id = r.integer(0);
    row.localTime = r.text(1);
    row.utcTime = r.text(2);
    row.station = r.text(3);
    row.account = r.text(4);
    row.action = r.text(5);
    int32_t n = 0;
    if (r.int32(6, n))
        row.pid = n;
    if (r.int32(7, n))
        row.pidTo = n;
    row.fingers = r.text(8);
    if (r.int32(9, n))
        row.fingerTo = n;
    row.terminals = r.text(10);
    row.details = r.text(11);
    row.login = r.text(12);
    row.address = r.text(13);
    row.serverTime = r.text(14);
    row.chain = r.text(15);
    return row;
}

}  // namespace

QVector<TrailRow> data::readEntriesOf(Tdm &dm, int32_t pid, qint64 beforeId)
{
    QVector<TrailRow> rows;
    if (!trailExists(dm))
        return rows;
    QString sql = selectColumns(dm) + QStringLiteral(" where") + ofNumber();
    QVariantList values{pid, pid};
    if (beforeId > 0) {
        sql += QStringLiteral(" and id<?");
        values << beforeId;
    }
    sql += QStringLiteral(" order by id desc");
    dm.forEachTypedRow(sql, values, [&](const RowReader &r) { rows.push_back(trailRow(r)); });
    return rows;
}

data::TrailStart data::trailStart(Tdm &dm)
{
    TrailStart start;
    if (!trailExists(dm))
        return start;
    // The oldest by time, found at the start of the time index.
    dm.forEachTypedRow(
        QStringLiteral("select zeit_lokal, zeit_utc from %1 order by zeit_utc, id limit 1").arg(trailTable()), {},
        [&](const RowReader &r) {
            start = {r.text(0), r.text(1)};
        });
    return start;
}

QVector<TrailRow> data::readTrailPage(Tdm &dm, const TrailFilter &filter, const std::optional<TrailPosition> &after,
                                      int limit)
{
    QVector<TrailRow> rows;
    if (limit <= 0 || !trailExists(dm))
        return rows;
    // Only fixed fragments make up the statement; every value is bound.
    QString sql = selectColumns(dm) + QStringLiteral(" where 1=1");
    QVariantList values;
    if (filter.pid) {
        sql += QStringLiteral(" and") + ofNumber();
        values << *filter.pid << *filter.pid;
    }
    if (filter.from.isValid()) {
        sql += QStringLiteral(" and zeit_utc>=?");
        values << utcStartOf(filter.from);
    }
    if (filter.to.isValid()) {
        sql += QStringLiteral(" and zeit_utc<?");
        values << utcStartOf(filter.to.addDays(1));
    }
    if (!filter.action.isEmpty()) {
        sql += QStringLiteral(" and aktion=?");
        values << filter.action;
    }
    if (after) {
        // A row value, so that either engine continues the index range
        // where the last page ended instead of reading from the start.
        sql += QStringLiteral(" and (zeit_utc, id) < (?, ?)");
        values << after->utcTime << after->id;
    }
    sql += QStringLiteral(" order by zeit_utc desc, id desc limit ?");
    values << limit;
    rows.reserve(limit);
    dm.forEachTypedRow(sql, values, [&](const RowReader &r) { rows.push_back(trailRow(r)); });
    return rows;
}

void data::forEachTrailRow(Tdm &dm, const TrailFilter &filter, const std::function<bool(const TrailRow &)> &visit,
                           int pageSize)
{
    std::optional<TrailPosition> after;
    for (;;) {
        const QVector<TrailRow> page = readTrailPage(dm, filter, after, pageSize);
        for (const TrailRow &row : page)
            if (!visit(row))
                return;
        if (page.size() < pageSize)
            return;
        after = positionAfter(page.last());
    }
}
