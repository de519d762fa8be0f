/*
 * Reads the person lists of "Übersicht" and formats each one as a TextTable. The lists are persons
 * without templates, persons assigned to terminals but without templates, persons assigned to no
 * terminal, counts per terminal, and persons untouched since a cutoff. Each person list goes
 * through forEachPerson, which drops rows whose number is not a 32-bit integer. Terminal ids are
 * shown by the names in the directory or in the passed hash, and fall back to the id itself.
 * untouchedSince reads the trail's start first, then each person's newest trail entry under their
 * number or under a renumbering onto it.
 */
#include "assign/overviewlists.h"

#include "data/tdm.h"
#include "data/terminals.h"
#include "data/trail.h"
#include "data/trailreading.h"
#include "data/trailschema.h"
#include "data/trailtext.h"

#include <QMap>
#include <QSqlQuery>
#include <algorithm>

namespace {

// Persons of fingerid by number; a stored number that is not a 32-bit
// integer is left out, never read as another one.
template <typename Visit>
void forEachPerson(Tdm &dm, const QString &sql, const QVariantList &values, Visit visit)
{
    dm.forEachTypedRow(sql, values, [&](const RowReader &row) {
        int32_t pid = 0;
        if (row.int32(0, pid))
            visit(pid, row);
    });
}

}  // namespace

QVector<assign::OverviewPerson> assign::personsWithoutTemplates(Tdm &dm)
{
    QVector<OverviewPerson> persons;
    // Ordered by pid, so the list comes back in number order.
    forEachPerson(dm,
                  QStringLiteral("select pid, name from fingerid p where not exists "
                                 "(select 1 from Fingerdata d where d.PID = p.pid) order by pid"),
                  {}, [&](int32_t pid, const RowReader &row) {
                      persons.push_back({pid, row.text(1), {}, {}, {}});
                  });
    return persons;
}

QVector<assign::OverviewPerson> assign::assignedWithoutTemplates(Tdm &dm, const QHash<QString, QString> &terminalNames)
{
    // Keyed by pid, the map folds a person's several assignment rows into one entry. Its key order
    // means values() returns the persons ascending by number.
    QMap<int32_t, OverviewPerson> persons;
    forEachPerson(
        dm,
        QStringLiteral("select p.pid, p.name, a.geraet from fingerid p join fingerid_to_geraet a on a.pid = p.pid "
                       "where not exists (select 1 from Fingerdata d where d.PID = p.pid) "
                       "order by p.pid, a.geraet"),
        {}, [&](int32_t pid, const RowReader &row) {
            OverviewPerson &person = persons[pid];
            person.pid = pid;
            person.name = row.text(1);
            const QString id = row.text(2);
            // Rows arrive by pid and then by terminal id, so a person's terminals are joined in id
            // order. For example, ids "3" and "7" give "<name of 3>, <name of 7>".
            if (!person.terminals.isEmpty())
                person.terminals += QStringLiteral(", ");
            // An id missing from terminalNames is shown as the id itself.
            person.terminals += terminalNames.value(id, id);
        });
    return persons.values().toVector();
}

QVector<assign::OverviewPerson> assign::personsWithoutTerminals(Tdm &dm)
{
    QVector<OverviewPerson> persons;
    // Here the terminals field carries the template count as text. withoutTerminalsTable shows it
    // under "Gespeicherte Vorlagen".
    forEachPerson(dm,
                  QStringLiteral("select p.pid, p.name, (select count(*) from Fingerdata d where d.PID = p.pid) "
                                 "from fingerid p where not exists "
                                 "(select 1 from fingerid_to_geraet a where a.pid = p.pid) order by p.pid"),
                  {}, [&](int32_t pid, const RowReader &row) {
                      persons.push_back({pid, row.text(1), QString::number(row.integer(2)), {}, {}});
                  });
    return persons;
}

QVector<assign::TerminalCount> assign::terminalCounts(Tdm &dm, const QVector<const tgeraet *> &directory,
                                                      const QHash<QString, QString> &terminalNames)
{
    QHash<QString, TerminalCount> counted;
    QStringList others;
    // Only assignments whose person still exists in fingerid are counted. The case has no else, so
    // it yields null for persons without templates, and count(distinct) skips those nulls.
    dm.forEachTypedRow(QStringLiteral("select a.geraet, count(distinct a.pid), count(distinct case when exists "
                                      "(select 1 from Fingerdata d where d.PID = a.pid) then a.pid end) "
                                      "from fingerid_to_geraet a where exists "
                                      "(select 1 from fingerid p where p.pid = a.pid) group by a.geraet"),
                       {}, [&](const RowReader &row) {
                           TerminalCount c;
                           c.typid = row.text(0);
                           c.assigned = int(row.integer(1));
                           c.withTemplates = int(row.integer(2));
                           counted.insert(c.typid, c);
                           // others starts with every counted id. Ids found in the directory are
                           // removed below, which leaves those that appear only in assignments.
                           others << c.typid;
                       });
    QVector<TerminalCount> result;
    // Directory terminals come first, in directory order. A terminal with no assignments gets
    // counted.value()'s default TerminalCount, with its typid and name filled in.
    for (const tgeraet *t : directory) {
        TerminalCount c = counted.value(t->typid);
        c.typid = t->typid;
        c.name = t->bezeichnung;
        result << c;
        others.removeAll(t->typid);
    }
    // The leftover ids sort as strings, so "10" comes before "9".
    std::sort(others.begin(), others.end());
    for (const QString &id : others) {
        TerminalCount c = counted.value(id);
        // Only the name is set here; typid and the counts come from the counted entry.
        c.name = terminalNames.value(id, QStringLiteral("Gerät %1").arg(id)) +
                 QStringLiteral(" (nicht im Geräteverzeichnis)");
        result << c;
    }
    return result;
}

QDateTime assign::untouchedCutoff(const QDateTime &now, int months)
{
    // For example, months 6 gives the same moment six months back.
    return now.addMonths(-months);
}

QVector<assign::OverviewPerson> assign::untouchedSince(Tdm &dm, const QDateTime &cutoff, QString *trailStart)
{
    QVector<OverviewPerson> persons;
    const data::TrailStart start = data::trailStart(dm);
    // The trail's start is passed out before the check, so the caller has it even when the list
    // comes back empty.
    if (trailStart)
        *trailStart = start.local;
    // Without a trail nothing tells when anyone was changed last.
    if (start.utc.isEmpty())
        return persons;
    // The cutoff is converted to UTC and formatted as text. It is compared as text with the
    // trail's zeit_utc values and the trail start.
    const QString cutoffText = cutoff.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Only when the trail began before the cutoff does a person with no entry at all count as
    // untouched since the cutoff. Otherwise that person's age is unknown and they are left out.
    const bool trailOlder = start.utc < cutoffText;
    struct Last
    {
        QString utc, local, action;
    };
    // Each person's newest entry under the number and under a renumbering
    // onto it, found through the number indexes.
    const QString table = data::trailTable();
    // %1 is the trail table, %2 the number column and %3 the value read. Ordering by zeit_utc and
    // then id picks one entry when times tie.
    const QString newest =
        QStringLiteral("(select %3 from %1 t where t.%2 = p.pid order by t.zeit_utc desc, t.id desc limit 1)");
    // Six subqueries follow: columns 2 to 4 hold the newest entry under pid, and columns 5 to 7
    // the newest under pid_neu.
    QString sql = QStringLiteral("select p.pid, p.name");
    for (const char *column : {"pid", "pid_neu"})
        for (const char *value : {"zeit_utc", "zeit_lokal", "aktion"})
            sql += QStringLiteral(", ") + newest.arg(table, QLatin1String(column), QLatin1String(value));
    sql += QStringLiteral(" from fingerid p order by p.pid");
    struct Found
    {
        OverviewPerson person;
        QString utc;
    };
    // Each found person keeps the utc text it is sorted by. Persons without an entry have an empty
    // text, which sorts first. The stable sort keeps number order among equal times.
    QVector<Found> found;
    forEachPerson(dm, sql, {}, [&](int32_t pid, const RowReader &row) {
        Last last{row.text(2), row.text(3), row.text(4)};
        const Last renumbered{row.text(5), row.text(6), row.text(7)};
        // The renumbering wins only when it is strictly newer. For example, a pid entry at 10:00
        // and a pid_neu entry at 11:00 on the same day make 11:00 the person's last entry.
        if (!renumbered.utc.isEmpty() && (last.utc.isEmpty() || renumbered.utc > last.utc))
            last = renumbered;
        if (last.utc.isEmpty()) {
            if (trailOlder)
                found.push_back(
                    {{pid,
                      row.text(1),
                      {},
                      QStringLiteral("kein Eintrag seit Protokollbeginn (%1)").arg(data::germanTime(start.local)),
                      {}},
                     QString()});
            return;
        }
        // Only entries older than the cutoff are listed.
        if (last.utc < cutoffText)
            found.push_back(
                {{pid, row.text(1), {}, data::germanTime(last.local), data::trailActionText(last.action)}, last.utc});
    });
    // Oldest first; those without an entry are the oldest of all.
    std::stable_sort(found.begin(), found.end(), [](const Found &a, const Found &b) { return a.utc < b.utc; });
    for (const Found &f : found)
        persons << f.person;
    return persons;
}

TextTable assign::withoutTemplatesTable(const QVector<OverviewPerson> &persons)
{
    TextTable table{{QStringLiteral("Personal-ID"), QStringLiteral("Name")}, {}, {}};
    for (const OverviewPerson &p : persons) {
        // pids gets one number per row, so row i belongs to pids[i].
        table.rows << QStringList{QString::number(p.pid), p.name};
        table.pids << p.pid;
    }
    return table;
}

TextTable assign::assignedWithoutTemplatesTable(const QVector<OverviewPerson> &persons)
{
    TextTable table{
        {QStringLiteral("Personal-ID"), QStringLiteral("Name"), QStringLiteral("Zugewiesene Geräte")}, {}, {}};
    for (const OverviewPerson &p : persons) {
        table.rows << QStringList{QString::number(p.pid), p.name, p.terminals};
        table.pids << p.pid;
    }
    return table;
}

TextTable assign::withoutTerminalsTable(const QVector<OverviewPerson> &persons)
{
    TextTable table{
        {QStringLiteral("Personal-ID"), QStringLiteral("Name"), QStringLiteral("Gespeicherte Vorlagen")}, {}, {}};
    for (const OverviewPerson &p : persons) {
        table.rows << QStringList{QString::number(p.pid), p.name, p.terminals};
        // The third column shows the template count that personsWithoutTerminals stored in
        // terminals.
        table.pids << p.pid;
    }
    return table;
}

TextTable assign::terminalCountsTable(const QVector<TerminalCount> &terminals)
{
    TextTable table{{QStringLiteral("Gerät"), QStringLiteral("Kennung"), QStringLiteral("Zugewiesene Personen"),
                     QStringLiteral("davon mit Vorlagen")},
                    {},
                    {}};
    // No pids are filled, so rows of this table belong to no person.
    for (const TerminalCount &t : terminals)
        table.rows << QStringList{t.name, t.typid, QString::number(t.assigned), QString::number(t.withTemplates)};
    return table;
}

TextTable assign::untouchedTable(const QVector<OverviewPerson> &persons)
{
    TextTable table{{QStringLiteral("Personal-ID"), QStringLiteral("Name"), QStringLiteral("Letzter Protokolleintrag"),
                     QStringLiteral("Aktion")},
                    {},
                    {}};
    for (const OverviewPerson &p : persons) {
        // lastEntry is already in German time format, and lastAction is the text for the action.
        table.rows << QStringList{QString::number(p.pid), p.name, p.lastEntry, p.lastAction};
        table.pids << p.pid;
    }
    return table;
}
