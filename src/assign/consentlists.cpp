/*
 * Reads the consent lists of "Übersicht" from fingerid, the template and scan tables, fingerstatus
 * and the consent table, and turns each into a TextTable. Every list goes through read(), which
 * runs one select, keeps only rows whose first column is a valid 32-bit number, and builds each
 * person's detail text from the row through a callback. A person's state is the consent event with
 * the highest id, picked by lastEvent(). Without a consent table, the revoked and old-consent
 * lists are empty, and every person with templates counts as having no consent recorded.
 */
#include "assign/consentlists.h"

#include "data/consent.h"
#include "data/tdm.h"

namespace {

// Persons of fingerid by number; a stored number that is not a 32-bit
// integer is left out, never read as another one.
QVector<assign::ConsentListPerson> read(Tdm &dm, const QString &sql, const QVariantList &values,
                                        const std::function<QString(const RowReader &)> &detail)
{
    QVector<assign::ConsentListPerson> persons;
    dm.forEachTypedRow(sql, values, [&](const RowReader &row) {
        int32_t pid = 0;
        if (row.int32(0, pid))
            persons.push_back({pid, row.text(1), detail ? detail(row) : QString()});
    });
    return persons;
}

// The row of the person's last event, for a join on e.
QString lastEvent()
{
    // The subquery is correlated on p.pid, so it only works inside a select whose fingerid alias
    // is p and whose event alias is e.
    return QStringLiteral("e.id = (select max(x.id) from %1 x where x.pid = p.pid)").arg(data::consentTable());
}

}  // namespace

QVector<assign::ConsentListPerson> assign::templatesWithoutConsent(Tdm &dm)
{
    const QString withTemplates = QStringLiteral("exists (select 1 from Fingerdata d where d.PID = p.pid)");
    // With no consent table no consent can exist, so every person with templates is listed as
    // "keine erfasst".
    if (!data::consentTableExists(dm))
        return read(dm,
                    QStringLiteral("select p.pid, p.name from fingerid p where %1 order by p.pid").arg(withTemplates),
                    {}, [](const RowReader &) { return QStringLiteral("keine erfasst"); });
    // The scalar column is the art of the last event. It is null when the person has no event at
    // all. The not-exists test drops persons whose last event is 'erteilt', so any non-null art
    // left over is shown as "widerrufen".
    return read(dm,
                QStringLiteral("select p.pid, p.name, (select e.art from %1 e where %2) from fingerid p where %3 and "
                               "not exists (select 1 from %1 e where %2 and e.art = 'erteilt') order by p.pid")
                    .arg(data::consentTable(), lastEvent(), withTemplates),
                {}, [](const RowReader &row) {
                    // Column 2 is null only where the person has no event.
                    return row.isNull(2) ? QStringLiteral("keine erfasst") : QStringLiteral("widerrufen");
                });
}

QVector<assign::ConsentListPerson> assign::revokedWithData(Tdm &dm)
{
    if (!data::consentTableExists(dm))
        return {};
    // Joining on lastEvent() keeps one event row per person, the last one. The exists tests keep
    // only persons with something left, and the three counts supply the detail.
    return read(
        dm,
        QStringLiteral("select p.pid, p.name, e.datum, (select count(*) from Fingerdata d where d.PID = p.pid), "
                       "(select count(*) from Fingerdata_archiv a where a.PID = p.pid), "
                       "(select count(*) from fingerstatus s where s.pid = p.pid and s.action = '+') "
                       "from fingerid p join %1 e on e.pid = p.pid where %2 and e.art = 'widerrufen' and "
                       "(exists (select 1 from Fingerdata d where d.PID = p.pid) or "
                       "exists (select 1 from Fingerdata_archiv a where a.PID = p.pid) or "
                       "exists (select 1 from fingerstatus s where s.pid = p.pid and s.action = '+')) order by p.pid")
            .arg(data::consentTable(), lastEvent()),
        {}, [](const RowReader &row) {
            // Columns 3 to 5 are the counts of templates, archived scans and open "+" rows. For
            // example, 2, 0 and 1 read "2 Vorlagen, 0 Scans, 1 offene „+“-Zeilen".
            return QStringLiteral("widerrufen am %1; %2 Vorlagen, %3 Scans, %4 offene „+“-Zeilen")
                .arg(data::germanDate(QDate::fromString(row.text(2), Qt::ISODate)))
                .arg(row.integer(3))
                .arg(row.integer(4))
                .arg(row.integer(5));
        });
}

QVector<assign::ConsentListPerson> assign::consentsSignedBefore(Tdm &dm, const QDate &cutoff)
{
    if (!data::consentTableExists(dm))
        return {};
    // The cutoff is bound as ISO text, whose order follows the date. Sorting by datum and then pid
    // puts the oldest consent first.
    return read(dm,
                QStringLiteral("select p.pid, p.name, e.datum from fingerid p join %1 e on e.pid = p.pid where %2 and "
                               "e.art = 'erteilt' and e.datum < ? order by e.datum, p.pid")
                    .arg(data::consentTable(), lastEvent()),
                {cutoff.toString(Qt::ISODate)},
                [](const RowReader &row) { return data::germanDate(QDate::fromString(row.text(2), Qt::ISODate)); });
}

QDate assign::consentCutoff(const QDate &today, int years)
{
    // For example, years 0 gives today, so every consent signed before today is listed.
    return today.addYears(-years);
}

TextTable assign::consentListTable(const QVector<ConsentListPerson> &persons, const QString &detailTitle)
{
    // Only the header row is given; the rows and pids start empty.
    TextTable table{{QStringLiteral("Personal-ID"), QStringLiteral("Name"), detailTitle}, {}, {}};
    for (const ConsentListPerson &p : persons) {
        table.rows << QStringList{QString::number(p.pid), p.name, p.detail};
        // pids gets one number per row in the same order, so row i belongs to pids[i].
        table.pids << p.pid;
    }
    return table;
}
