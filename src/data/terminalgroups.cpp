/*
 * Reads every non-terminal row of geraetetree through Tdm and returns the groups sorted by level,
 * then by name.
 */
#include "data/terminalgroups.h"

#include "data/germanorder.h"
#include "data/tdm.h"

#include <QSqlQuery>

std::vector<TerminalGroup> data::readTerminalGroups(Tdm &dm)
{
    std::vector<TerminalGroup> groups;
    dm.forEachRow(QStringLiteral("select typ, level, ref, bezeichnung from geraetetree"), {}, [&](const QSqlQuery &q) {
        // Rows of typ "G" are terminals and skipped; any other typ counts as a group.
        if (q.value(0).toString() != QLatin1String("G"))
            groups.push_back({q.value(3).toString(), Tgergroup{q.value(1).toInt(), q.value(2).toString()}});
    });
    data::sortByLevelAndName(
        groups, [](const TerminalGroup &g) { return g.group.level; },
        [](const TerminalGroup &g) { return g.bezeichnung; });
    return groups;
}
