// Reading the audit trail for the windows: newest first, filtered, a page at
// a time. A page continues after the last row of the one before (by time and
// id), so that every page reads only the rows it returns, however long the
// trail has grown.
#pragma once

#include <QDate>
#include <QString>
#include <QVector>
#include <cstdint>
#include <functional>
#include <optional>

class Tdm;

struct TrailFilter
{
    std::optional<int32_t> pid;  // entries whose number or new number it is
    QDate from;                  // first local day, or null for no lower bound
    QDate to;                    // last local day (included), or null
    QString action;              // an action code (data/trail.h), or empty for all
};

struct TrailRow
{
    qint64 id = 0;
    QString localTime;  // "yyyy-mm-dd hh:mm:ss" at the writing station
    QString utcTime;
    QString station;
    QString account;
    QString action;  // the code
    std::optional<int32_t> pid;
    std::optional<int32_t> pidTo;
    QString fingers;  // "2,7"
    std::optional<int32_t> fingerTo;
    QString terminals;  // identifiers, "1,4"
    QString details;
    // Stamped by the server (empty on SQLite and before the chain): the
    // login role, the client's address, the server's clock in UTC.
    QString login;
    QString address;
    QString serverTime;
    QString chain;  // the chain value (data/trailchain.h), empty before the chain began
};

// Where a page ends: the next page holds the rows older than this one.
struct TrailPosition
{
    QString utcTime;
    qint64 id = 0;
};

namespace data {

// At most limit rows matching the filter, newest first, after the position
// when one is given. Empty when the installation has no trail yet. Throws DbError.
QVector<TrailRow> readTrailPage(Tdm &dm, const TrailFilter &filter, const std::optional<TrailPosition> &after,
                                int limit);

// Every matching row, newest first, page by page; visit returns false to stop.
void forEachTrailRow(Tdm &dm, const TrailFilter &filter, const std::function<bool(const TrailRow &)> &visit,
                     int pageSize = 2000);

// The entries whose number or new number is pid, with an id below beforeId
// (all for 0), newest first by id: the order in which they were committed.
QVector<TrailRow> readEntriesOf(Tdm &dm, int32_t pid, qint64 beforeId = 0);

// The time of the trail's oldest entry, local and UTC; empty when it has none.
struct TrailStart
{
    QString local;
    QString utc;
};
TrailStart trailStart(Tdm &dm);

// The position after a row.
inline TrailPosition positionAfter(const TrailRow &row)
{
    return {row.utcTime, row.id};
}

// The UTC text bounds of local days: the start of from, the start of the day after to.
QString utcStartOf(const QDate &localDay);

}  // namespace data
