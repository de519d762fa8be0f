/*
 * Turns journal and assignment changes into writes on the Tdm: a single row goes through queue
 * with bound values, and a batch goes through insertRows as one statement head plus one value row
 * per terminal.
 */
#include "data/changejournal.h"

#include "data/clock.h"
#include "data/datetimevalue.h"
#include "data/tdm.h"

void data::AppendJournalRow(Tdm &dm, const Clock &clock, int32_t pid, const QString &terminalId, const QString &action)
{
    // Read once, so the row carries the second in which it was queued.
    const QString postet = datetimevalue::formatTimestamp(clock.now(), datetimevalue::timeSeparator());
    dm.queue(QStringLiteral("insert into  fingerstatus (pid,geraet,action,postet) values(?,?,?,?)"),
             {pid, terminalId, action, postet});
}

void data::AppendJournalRows(Tdm &dm, const Clock &clock, int32_t pid, const QStringList &terminalIds,
                             const QString &action)
{
    std::vector<QVariantList> rows;
    for (const QString &id : terminalIds)
        rows.push_back({pid, id, action, datetimevalue::formatTimestamp(clock.now(), datetimevalue::timeSeparator())});
    dm.insertRows(QStringLiteral("insert into  fingerstatus (pid,geraet,action,postet)"), rows);
}

void data::DeleteJournalRows(Tdm &dm, int32_t pid)
{
    dm.queue(QStringLiteral("delete from fingerstatus where pid=?"), {pid});
}

void data::DeletePendingPuts(Tdm &dm, int32_t pid)
{
    // Only "+" rows go, so "-" rows still queued keep taking the templates off terminals.
    dm.queue(QStringLiteral("delete from fingerstatus where pid=? and action=?"), {pid, journal::put});
}

void data::insertAssignment(Tdm &dm, int32_t pid, const QString &terminalId)
{
    dm.queue(QStringLiteral("insert into  fingerid_to_geraet (pid,geraet) values(?,?)"), {pid, terminalId});
}

void data::insertAssignments(Tdm &dm, int32_t pid, const QStringList &terminalIds)
{
    std::vector<QVariantList> rows;
    for (const QString &id : terminalIds)
        rows.push_back({pid, id});
    dm.insertRows(QStringLiteral("insert into  fingerid_to_geraet (pid,geraet)"), rows);
}

void data::deleteAssignment(Tdm &dm, int32_t pid, const QString &terminalId)
{
    // Removes the one pair; the person's other assignments stay.
    dm.queue(QStringLiteral("delete from fingerid_to_geraet where pid=? and geraet=?"), {pid, terminalId});
}
