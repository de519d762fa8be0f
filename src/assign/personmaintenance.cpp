#include "assign/personmaintenance.h"

#include "data/changejournal.h"
#include "data/clock.h"
#include "data/consent.h"
#include "data/personname.h"
#include "data/personnelnumber.h"
#include "data/presumptions.h"
#include "data/tdm.h"
#include "data/trail.h"
#include "enrol/enrolmentstore.h"
#include "module/templateheader.h"

#include <QPair>
#include <QSqlQuery>
#include <QVector>

namespace {

TrailEntry assignmentEntry(int32_t pid, const QString &terminalId, bool assigned)
{
    TrailEntry entry;
    entry.action = assigned ? TrailAction::Assigned : TrailAction::Unassigned;
    entry.pid = pid;
    entry.terminals = {terminalId};
    return entry;
}

// The terminals that held the person (read before anything is deleted, in
// the order the trail lists them), and how many terminals receive a "-" row.
TrailEntry deletionEntry(int32_t pid, const QStringList &assigned, int journalled)
{
    TrailEntry entry;
    entry.action = TrailAction::Deleted;
    entry.pid = pid;
    entry.terminals = assigned;
    entry.details = QStringLiteral("„-“ an alle %1 Geräte").arg(journalled);
    return entry;
}

// What "Eintrag bearbeiten" changes, as one entry; none when it changes
// nothing (the same number and name). STORED is the name the person has,
// checked inside the transaction; terminals are those journalled for a
// renumbering.
std::optional<TrailEntry> changeEntry(const QString &stored, int32_t oldPid, int32_t newPid, const QString &name,
                                      const QStringList &terminals)
{
    const bool renamed = stored != name;
    TrailEntry entry;
    entry.pid = oldPid;
    if (newPid != oldPid) {
        entry.action = TrailAction::Renumbered;
        entry.pidTo = newPid;
        entry.terminals = terminals;
        if (renamed)
            entry.details = QStringLiteral("Name geändert");
        return entry;
    }
    if (!renamed)
        return std::nullopt;
    entry.action = TrailAction::Renamed;
    return entry;
}

TrailEntry fingerMoveEntry(int32_t pid, int32_t oldFid, int32_t newFid, const QStringList &journalled)
{
    TrailEntry entry;
    entry.action = TrailAction::FingerMoved;
    entry.pid = pid;
    entry.fingers = {oldFid};
    entry.fingerTo = newFid;
    entry.terminals = journalled;
    return entry;
}

}  // namespace

bool assign::setAssignment(Tdm &dm, const Clock &clock, const data::ShownPerson &person, const QString &terminalId,
                           const QString &terminalName, bool assigned)
{
    bool written = false;
    const auto mark = std::make_shared<TrailMark>();
    const QString what = assigned ? QStringLiteral("die Zuweisung der Person %1 an das Gerät '%2'")
                                  : QStringLiteral("das Entfernen der Person %1 vom Gerät '%2'");
    dm.transaction(data::trailCheck(what.arg(person.pid).arg(terminalName), mark), [&] {
        data::Presumptions presumed(dm);
        presumed.person(person);
        presumed.terminals({{terminalId, terminalName}});
        bool stored = false;
        presumed.read(QStringLiteral("select 1 from fingerid_to_geraet where pid=? and geraet=?"),
                      {person.pid, terminalId}, [&](const RowReader &) { stored = true; });
        presumed.check();
        // A second row would make the assignment count twice; a second "+"
        // or "-" would announce what another station announced already.
        if (stored == assigned)
            return;
        if (assigned)
            data::insertAssignment(dm, person.pid, terminalId);
        else
            data::deleteAssignment(dm, person.pid, terminalId);
        data::AppendJournalRow(dm, clock, person.pid, terminalId, assigned ? journal::put : journal::remove);
        *mark = data::appendTrail(dm, clock, assignmentEntry(person.pid, terminalId, assigned));
        written = true;
    });
    return written;
}

void assign::appendJournalRows(Tdm &dm, const Clock &clock, int32_t pid, const QStringList &terminalIds,
                               const QString &action)
{
    dm.transaction([&] { data::AppendJournalRows(dm, clock, pid, terminalIds, action); });
}

void assign::deletePerson(Tdm &dm, const Clock &clock, const data::ShownPerson &person,
                          const QStringList &allTerminalIds)
{
    const int32_t pid = person.pid;
    const auto mark = std::make_shared<TrailMark>();
    const QString what = QStringLiteral("das Löschen der Person %1 (%2)").arg(pid).arg(person.name);
    dm.transaction(data::trailCheck(what, mark), [&] {
        data::Presumptions presumed(dm);
        presumed.person(person);
        // In the order the trail lists them.
        QStringList assigned;
        presumed.read(QStringLiteral("select geraet from fingerid_to_geraet where pid=? order by geraet"), {pid},
                      [&](const RowReader &row) { assigned << row.text(0); });
        const auto consents = std::make_shared<data::ConsentReading>();
        data::presumeConsentTable(presumed, dm, consents);
        presumed.check();
        data::deleteConsents(dm, pid, consents->tableExists);
        // Terminals the window does not list (assigned at another station
        // after a change of the directory) lose the person too.
        QStringList terminals = allTerminalIds;
        for (const QString &id : data::inDirectoryOrder(assigned, allTerminalIds, true))
            if (!terminals.contains(id))
                terminals << id;
        *mark = data::appendTrail(dm, clock, deletionEntry(pid, assigned, int(terminals.size())));
        data::DeleteJournalRows(dm, pid);
        data::AppendJournalRows(dm, clock, pid, terminals, journal::remove);
        dm.queue(QStringLiteral("delete from fingerid_to_geraet where pid=?"), {pid});
        dm.queue(QStringLiteral("delete from fingerdata where pid=?"), {pid});
        dm.queue(QStringLiteral("delete from fingerdata_archiv where pid=?"), {pid});
        dm.queue(QStringLiteral("delete from fingerid where pid=?"), {pid});
    });
}

void assign::checkNumberFree(Tdm &dm, int32_t oldPid, int32_t newPid)
{
    if (newPid == oldPid)
        return;
    if (const std::optional<QString> holder = enrol::personHolding(dm, newPid))
        throw InputError(enrol::pidTakenMessage(*holder));
}

namespace {

// Rewrites the header number of every template of the person in one table,
// each row found again by the table's key columns after the person's number.
// Table and key names are fixed by the caller, never taken from input.
void rewriteHeaders(Tdm &dm, const QString &table, const QStringList &keyColumns, int32_t pid)
{
    struct Row
    {
        QVariantList key;
        QByteArray data;
    };
    QVector<Row> templates;
    dm.forEachRow(QStringLiteral("select fdata, %1 from %2 where pid=?").arg(keyColumns.join(QLatin1Char(',')), table),
                  {pid}, [&](const QSqlQuery &q) {
                      Row row{{}, q.value(0).toByteArray()};
                      for (int i = 0; i < keyColumns.size(); ++i)
                          row.key << q.value(i + 1);
                      templates.push_back(row);
                  });
    QString update = QStringLiteral("update %1 set fdata=? where pid=?").arg(table);
    for (const QString &column : keyColumns)
        update += QStringLiteral(" and %1=?").arg(column);
    for (Row &row : templates) {
        // A block too short for the header cannot carry the new number; the
        // terminals would receive it under the old one. The caller's
        // transaction rolls the renumbering back.
        if (row.data.size() <= TEMPLATE_FINGER_BYTE)
            throw InputError(QStringLiteral("Die Personalnummer kann nicht geändert werden: die gespeicherte Vorlage "
                                            "von Finger %1 in %2 ist mit %3 Bytes keine Vorlage.")
                                 .arg(row.key[0].toInt())
                                 .arg(table)
                                 .arg(row.data.size()));
        module::writeHeaderPid(row.data, pid);
        dm.queue(update, QVariantList{row.data, pid} + row.key);
    }
}

// The archive rows of two fingers of the person change finger numbers, their
// header byte 8 following. No finger is ever numbered 0, so the rows of b
// wait there while those of a take their place (the archive's key is
// person, finger and scan number).
void swapArchiveFingers(Tdm &dm, int32_t pid, int32_t a, int32_t b)
{
    const QString renumber = QStringLiteral("update Fingerdata_archiv set FID=? where PID=? and FID=?");
    const int32_t parked = 0;
    dm.queue(renumber, {parked, pid, b});
    dm.queue(renumber, {b, pid, a});
    dm.queue(renumber, {a, pid, parked});
    struct Row
    {
        int32_t fid;
        int32_t scan;
        QByteArray data;
    };
    QVector<Row> rows;
    dm.forEachRow(QStringLiteral("select FID, Scannumber, fdata from Fingerdata_archiv "
                                 "where PID=? and (FID=? or FID=?)"),
                  {pid, a, b}, [&](const QSqlQuery &q) {
                      rows.push_back({q.value(0).toInt(), q.value(1).toInt(), q.value(2).toByteArray()});
                  });
    const QString update =
        QStringLiteral("update Fingerdata_archiv set fdata=? where PID=? and FID=? and Scannumber=?");
    for (Row &row : rows) {
        if (row.data.size() <= TEMPLATE_FINGER_BYTE)
            continue;
        module::writeHeaderFinger(row.data, row.fid);
        dm.queue(update, {row.data, pid, row.fid, row.scan});
    }
}

}  // namespace

void assign::storePersonChange(Tdm &dm, int32_t oldPid, int32_t newPid, const QString &name)
{
    data::checkedPersonName(name);
    dm.transaction([&] {
        assign::checkNumberFree(dm, oldPid, newPid);
        dm.queue(QStringLiteral("update fingerid set pid=?, name=? where pid=?"), {newPid, name, oldPid});
        if (newPid == oldPid)
            return;
        dm.queue(QStringLiteral("update Fingerdata set pid=? where PID=?"), {newPid, oldPid});
        dm.queue(QStringLiteral("update Fingerdata_archiv set pid=? where PID=?"), {newPid, oldPid});
        dm.queue(QStringLiteral("update fingerid_to_geraet set pid=? where pid=?"), {newPid, oldPid});
        rewriteHeaders(dm, QStringLiteral("Fingerdata"), {QStringLiteral("FID")}, newPid);
        rewriteHeaders(dm, QStringLiteral("Fingerdata_archiv"), {QStringLiteral("FID"), QStringLiteral("Scannumber")},
                       newPid);
    });
}

void assign::changePerson(Tdm &dm, const Clock &clock, const data::ShownPerson &person, int32_t newPid,
                          const QString &name, const QStringList &directoryIds, const std::function<void()> &pause)
{
    const int32_t oldPid = person.pid;
    const auto mark = std::make_shared<TrailMark>();
    const QString what = QStringLiteral("die Änderung der Person %1 (%2)").arg(oldPid).arg(person.name);
    dm.transaction(data::trailCheck(what, mark), [&] {
        data::Presumptions presumed(dm);
        presumed.person(person);
        QStringList assigned;
        presumed.read(QStringLiteral("select geraet from fingerid_to_geraet where pid=?"), {oldPid},
                      [&](const RowReader &row) { assigned << row.text(0); });
        const auto consents = std::make_shared<data::ConsentReading>();
        if (newPid != oldPid)
            data::presumeConsentTable(presumed, dm, consents);
        presumed.check();
        if (newPid == oldPid) {
            if (const auto entry = changeEntry(person.name, oldPid, newPid, name, {}))
                *mark = data::appendTrail(dm, clock, *entry);
            assign::storePersonChange(dm, oldPid, newPid, name);
            return;
        }
        // The terminals as stored, not as the window ticked them: one ticked
        // meanwhile at another station must lose the old number too.
        const QStringList off = data::inDirectoryOrder(assigned, directoryIds, true);
        const QStringList on = data::inDirectoryOrder(assigned, directoryIds);
        *mark = data::appendTrail(dm, clock, *changeEntry(person.name, oldPid, newPid, name, off));
        assign::storePersonChange(dm, oldPid, newPid, name);
        // The consent is the person's: it goes with the number.
        data::moveConsents(dm, oldPid, newPid, consents->tableExists);
        assign::appendJournalRows(dm, clock, oldPid, off, journal::remove);
        if (pause)
            pause();
        assign::appendJournalRows(dm, clock, newPid, on, journal::put);
    });
}

void assign::moveStoredTemplate(Tdm &dm, const Clock &clock, const data::ShownPerson &person, int32_t oldFid,
                                int32_t newFid, const QStringList &directoryIds)
{
    const int32_t pid = person.pid;
    const auto mark = std::make_shared<TrailMark>();
    const QString what =
        QStringLiteral("das Verschieben von Finger %1 der Person %2 auf Finger %3").arg(oldFid).arg(pid).arg(newFid);
    dm.transaction(data::trailCheck(what, mark), [&] {
        data::requirePerson(dm, person);
        bool found = false;
        QByteArray stored;
        dm.forEachRow(QStringLiteral("select fdata from fingerdata where pid=? and fid=?"), {pid, oldFid},
                      [&](const QSqlQuery &q) {
                          found = true;
                          stored = q.value(0).toByteArray();
                      });
        if (!found)
            throw StaleViewError(QStringLiteral("Finger %1 der Person %2 hat inzwischen keine gespeicherte Vorlage "
                                                "mehr: sie wurde an einer anderen Station verschoben, neu gescannt "
                                                "oder gelöscht.")
                                     .arg(oldFid)
                                     .arg(pid));
        // Onto its own finger nothing moves: the template stays as stored,
        // and nothing is written, journalled or entered in the trail.
        if (newFid == oldFid)
            return;
        if (dm.exists(QStringLiteral("select 1 from fingerdata where pid=? and fid=?"), {pid, newFid}))
            throw InputError(QStringLiteral("Finger ") + QString::number(newFid) +
                             QStringLiteral(" hat bereits eine gespeicherte Vorlage"));
        module::writeHeaderFinger(stored, newFid);
        dm.queue(QStringLiteral("update fingerdata set fid=?, fdata=? where pid=? and fid=?"),
                 {newFid, stored, pid, oldFid});
        swapArchiveFingers(dm, pid, oldFid, newFid);
        // Announced with the move itself: "Abbrechen" after "<" keeps the
        // move, and the terminals must not keep the template under the old
        // finger until some later change.
        const QStringList journalled = data::assignedTerminals(dm, pid, directoryIds);
        assign::appendJournalRows(dm, clock, pid, journalled, journal::put);
        *mark = data::appendTrail(dm, clock, fingerMoveEntry(pid, oldFid, newFid, journalled));
    });
}

void assign::revokeConsent(Tdm &dm, const Clock &clock, const data::ShownPerson &person, const QDate &revokedOn)
{
    const int32_t pid = person.pid;
    const auto mark = std::make_shared<TrailMark>();
    const QString what = QStringLiteral("der Widerruf der Einwilligung der Person %1 (%2)").arg(pid).arg(person.name);
    dm.transaction(data::trailCheck(what, mark), [&] {
        data::Presumptions presumed(dm);
        presumed.person(person);
        // Every terminal the person is assigned to, also one the directory
        // no longer lists: none may keep a template.
        QStringList assigned;
        presumed.read(QStringLiteral("select geraet from fingerid_to_geraet where pid=? order by geraet"), {pid},
                      [&](const RowReader &row) { assigned << row.text(0); });
        int templates = 0, scans = 0;
        presumed.read(QStringLiteral("select (select count(*) from Fingerdata where PID=?), "
                                     "(select count(*) from Fingerdata_archiv where PID=?)"),
                      {pid, pid}, [&](const RowReader &row) {
                          templates = int(row.integer(0));
                          scans = int(row.integer(1));
                      });
        const auto consents = std::make_shared<data::ConsentReading>();
        data::presumeConsentTable(presumed, dm, consents);
        presumed.check();
        // The person and the assignments stay: badge and PIN keep working at
        // the terminals, which drop only the templates.
        dm.queue(QStringLiteral("delete from Fingerdata where PID=?"), {pid});
        dm.queue(QStringLiteral("delete from Fingerdata_archiv where PID=?"), {pid});
        TrailEntry entry;
        entry.action = TrailAction::ConsentRevoked;
        entry.pid = pid;
        entry.terminals = assigned;
        entry.details = QStringLiteral("widerrufen am %1; %2 Vorlagen und %3 Scans gelöscht, „-“ an %4 Geräte")
                            .arg(data::germanDate(revokedOn))
                            .arg(templates)
                            .arg(scans)
                            .arg(assigned.size());
        *mark = data::appendTrail(dm, clock, entry);
        data::appendConsent(dm, clock, pid, data::ConsentEvent::Revoked, revokedOn, {}, {}, consents->tableExists);
        // A "+" not applied yet would announce templates that are gone.
        data::DeletePendingPuts(dm, pid);
        data::AppendJournalRows(dm, clock, pid, assigned, journal::remove);
    });
}
