#include "data/presumptions.h"

#include "data/kolvinstallation.h"
#include "data/settingskeys.h"
#include "data/tdbini.h"
#include "data/tdm.h"
#include "data/terminals.h"

#include <QSet>
#include <QSqlQuery>
#include <algorithm>

namespace {

const QString nothingWritten = QStringLiteral("Es wurde nichts gespeichert; die Anzeige wird neu gelesen.");

}  // namespace

StaleViewError::StaleViewError(const QString &change, std::optional<QString> storedName)
    : StationError(change + QLatin1Char('\n') + nothingWritten), m_change(change), m_storedName(std::move(storedName))
{}

StaleViewError StaleViewError::personGone(int32_t pid, const QString &shownName)
{
    StaleViewError e(QStringLiteral("Die Person %1 (%2) gibt es nicht mehr: sie wurde inzwischen an einer anderen "
                                    "Station oder in der Kolv-Software gelöscht oder umnummeriert.")
                         .arg(pid)
                         .arg(shownName));
    e.m_personChanged = true;
    return e;
}

StaleViewError StaleViewError::personRenamed(int32_t pid, const QString &shownName, const QString &storedName)
{
    StaleViewError e(QStringLiteral("Die Person %1 heißt inzwischen '%3' statt '%2': sie wurde an einer anderen "
                                    "Station oder in der Kolv-Software geändert.")
                         .arg(pid)
                         .arg(shownName, storedName),
                     storedName);
    e.m_personChanged = true;
    return e;
}

std::optional<StaleViewError> data::personStale(Tdm &dm, const ShownPerson &person)
{
    // The server locks the row for the rest of a write transaction; SQLite's
    // writer lock covers the whole file already, and knows no "for update".
    const bool lockRow = dm.inTransaction() && dm.engine() == kolv::Engine::Server;
    std::optional<QString> stored;
    dm.forEachRow(lockRow ? QStringLiteral("select name from fingerid where pid=? for update")
                          : QStringLiteral("select name from fingerid where pid=?"),
                  {person.pid}, [&](const QSqlQuery &q) {
                      if (!stored)
                          stored = q.value(0).toString();
                  });
    if (!stored)
        return StaleViewError::personGone(person.pid, person.name);
    if (*stored != person.name)
        return StaleViewError::personRenamed(person.pid, person.name, *stored);
    return std::nullopt;
}

void data::requirePerson(Tdm &dm, const ShownPerson &person)
{
    if (std::optional<StaleViewError> stale = personStale(dm, person))
        throw *stale;
}

void data::requireTerminal(Tdm &dm, const QString &terminalId, const QString &shownName)
{
    const bool inTree = dm.exists(QStringLiteral("select 1 from geraetetree where typ='G' and typid=?"), {terminalId});
    Tdbini settings(dm);
    if (inTree && settings.ReadInteger(settingskeys::dockPort + terminalId, settingskeys::fingerType, 0) > 0)
        return;
    throw StaleViewError(QStringLiteral("Das Terminal '%1' steht inzwischen nicht mehr als Fingerprint-Terminal im "
                                        "Geräteverzeichnis: es wurde in der Kolv-Software geändert.")
                             .arg(shownName));
}

QStringList data::assignedTerminals(Tdm &dm, int32_t pid, const QStringList &directoryOrder, bool alsoOutsideIt)
{
    QSet<QString> assigned;
    dm.forEachRow(QStringLiteral("select geraet from fingerid_to_geraet where pid=?"), {pid},
                  [&](const QSqlQuery &q) { assigned.insert(q.value(0).toString()); });
    QStringList ordered;
    for (const QString &id : directoryOrder)
        if (assigned.remove(id))
            ordered << id;
    if (alsoOutsideIt) {
        QStringList others(assigned.cbegin(), assigned.cend());
        std::sort(others.begin(), others.end());
        ordered << others;
    }
    return ordered;
}

QStringList data::directoryTerminalIds(const Tdm &dm)
{
    QStringList ids;
    for (int i = 0; i < dm.TerminalCount(); ++i)
        ids << dm.GetTerminal(i)->typid;
    return ids;
}
