// "Übersicht": the lists a data-protection officer asks for, each read with
// a few selects over the whole installation, never one per person.
#pragma once

#include "ui/texttable.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdint>

class Tdm;
struct tgeraet;

namespace assign {

struct OverviewPerson
{
    int32_t pid = 0;
    QString name;
    QString terminals;   // assigned terminals by name (list 2); stored templates (list 3)
    QString lastEntry;   // local time of the last trail entry, or why there is none (list 4)
    QString lastAction;  // that entry's action (list 4)
};

struct TerminalCount
{
    QString typid;
    QString name;
    int assigned = 0;       // persons assigned to it
    int withTemplates = 0;  // of those, persons with at least one stored template
};

// Persons without any stored template, by number.
QVector<OverviewPerson> personsWithoutTemplates(Tdm &dm);

// Persons assigned to a terminal but without any stored template, by number,
// with the terminals' names (the identifier where the tree has no name).
QVector<OverviewPerson> assignedWithoutTemplates(Tdm &dm, const QHash<QString, QString> &terminalNames);

// Persons assigned to no terminal, by number, with the number of their stored
// templates in terminals: biometric data that no terminal uses.
QVector<OverviewPerson> personsWithoutTerminals(Tdm &dm);

// For every terminal of the directory, in its order, the assigned persons
// and those with templates; then any other terminal that assignments name
// (not in the directory: a terminal without reader or one removed from the
// tree), by identifier.
QVector<TerminalCount> terminalCounts(Tdm &dm, const QVector<const tgeraet *> &directory,
                                      const QHash<QString, QString> &terminalNames);

// Persons whose last trail entry (under their number, or a renumbering onto
// it) is older than cutoff, oldest first. A person without any entry was last
// changed before the trail began: listed when the trail began before cutoff,
// otherwise not, since nothing tells how long ago. trailStart receives the
// local time of the oldest entry (empty without one).
QVector<OverviewPerson> untouchedSince(Tdm &dm, const QDateTime &cutoff, QString *trailStart = nullptr);

// The cutoff for "untouched for more than months months" at now.
QDateTime untouchedCutoff(const QDateTime &now, int months);

// The lists as the window shows and exports them, one row per person (with
// its number in pids) or per terminal.
TextTable withoutTemplatesTable(const QVector<OverviewPerson> &persons);
TextTable assignedWithoutTemplatesTable(const QVector<OverviewPerson> &persons);
TextTable withoutTerminalsTable(const QVector<OverviewPerson> &persons);
TextTable terminalCountsTable(const QVector<TerminalCount> &terminals);
TextTable untouchedTable(const QVector<OverviewPerson> &persons);

}  // namespace assign
