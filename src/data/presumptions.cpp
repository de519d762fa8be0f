/*
 * Collects the reads and checks that one write presumes, then runs them together. person and
 * terminals each queue reads whose visitors fill results held by shared_ptr, plus a verdict
 * closure that later judges those results. check hands all queued reads to Tdm::readTogether, then
 * calls the verdicts in the order they were added, so the first failure thrown is the one
 * reported. The free functions wrap one Presumptions for a single check, or put stored terminal
 * assignments in the directory's order.
 */
#include "data/presumptions.h"

#include "data/kolvinstallation.h"
#include "data/settingskeys.h"
#include "data/tdbini.h"
#include "data/tdm.h"
#include "data/terminals.h"

#include <QHash>
#include <QSet>
#include <QSqlQuery>
#include <algorithm>
#include <memory>

namespace {

// Appended below a line break to every StaleViewError's text, after the change itself.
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
    // Set only by the two person factories, so a terminal's StaleViewError reports no person
    // change.
    e.m_personChanged = true;
    return e;
}

StaleViewError StaleViewError::personRenamed(int32_t pid, const QString &shownName, const QString &storedName)
{
    // %3 comes before %2 in the text: once arg(pid) has filled %1, arg(shownName, storedName)
    // fills %2 with the shown name and %3 with the stored one.
    StaleViewError e(QStringLiteral("Die Person %1 heißt inzwischen '%3' statt '%2': sie wurde an einer anderen "
                                    "Station oder in der Kolv-Software geändert.")
                         .arg(pid)
                         .arg(shownName, storedName),
                     storedName);
    e.m_personChanged = true;
    return e;
}

namespace {

StaleViewError terminalGone(const QString &shownName)
{
    return StaleViewError(QStringLiteral("Das Terminal '%1' steht inzwischen nicht mehr als Fingerprint-Terminal im "
                                         "Geräteverzeichnis: es wurde in der Kolv-Software geändert.")
                              .arg(shownName));
}

}  // namespace

void data::Presumptions::read(const QString &sql, const QVariantList &values,
                              const std::function<void(const RowReader &)> &visit)
{
    // Only queued; nothing runs until check().
    m_reads.push_back({sql, values, visit});
}

void data::Presumptions::person(const ShownPerson &person)
{
    // The server locks the row for the rest of a write transaction; SQLite's
    // writer lock covers the whole file already, and knows no "for update".
    const bool lockRow = m_dm.inTransaction() && m_dm.engine() == kolv::Engine::Server;
    // Shared by both closures, so the verdict sees what the read's visitor stored; it stays empty
    // when no row comes back.
    auto stored = std::make_shared<std::optional<QString>>();
    read(lockRow ? QStringLiteral("select name from fingerid where pid=? for update")
                 : QStringLiteral("select name from fingerid where pid=?"),
         {person.pid}, [stored](const RowReader &row) {
             // Only the first row counts, should several come back.
             if (!*stored)
                 *stored = row.text(0);
         });
    m_verdicts.push_back([stored, person] {
        if (!*stored)
            throw StaleViewError::personGone(person.pid, person.name);
        // Compared exactly, so a change only in case or in blanks also counts as a rename.
        if (**stored != person.name)
            throw StaleViewError::personRenamed(person.pid, person.name, **stored);
    });
}

void data::Presumptions::terminals(const QList<QPair<QString, QString>> &terminals)
{
    if (terminals.isEmpty())
        return;
    // One terminal by its keys. Several: the tree has no index on the
    // terminal's id, so each read by key would scan it whole; it is read
    // once instead. Their FINGERTYPE settings: on the server all in one read
    // (one round trip however many), on SQLite each by its key through the
    // index (a statement costs no round trip there, and LIKE scans the table).
    auto inTree = std::make_shared<QSet<QString>>();
    auto settings = std::make_shared<QHash<QString, QString>>();
    const bool byKey = terminals.size() == 1;
    if (!byKey)
        read(QStringLiteral("select typid from geraetetree where typ='G'"), {},
             [inTree](const RowReader &row) { inTree->insert(row.text(0)); });
    if (!byKey && m_dm.engine() != kolv::Engine::Sqlite) {
        // Its visitor holds the map by pointer; the verdict below keeps it.
        m_reads.push_back(Tdbini::keysStartingWith(settingskeys::dockPort, settings.get()));
    } else {
        // Reached for a single terminal on either engine, or for several on SQLite; the tree is
        // read by id only for the single one.
        for (const auto &terminal : terminals) {
            const QString id = terminal.first;
            const QString key = Tdbini::settingsKey(settingskeys::dockPort + id, settingskeys::fingerType);
            if (byKey)
                read(QStringLiteral("select 1 from geraetetree where typ='G' and typid=?"), {id},
                     [inTree, id](const RowReader &) { inTree->insert(id); });
            read(QStringLiteral("select wert from ini where schluessel=?"), {key},
                 [settings, key](const RowReader &row) {
                     // The first row for a key wins, as in person().
                     if (!settings->contains(key))
                         settings->insert(key, row.text(0));
                 });
        }
    }
    // Each terminal needs its id among the tree's type "G" rows, a FINGERTYPE setting, and that
    // setting's value above 0 as Tdbini::integerOf reads it; the first terminal failing any of
    // these throws, named by its shown name.
    m_verdicts.push_back([inTree, settings, terminals] {
        for (const auto &[id, shownName] : terminals) {
            const auto fingerType =
                settings->constFind(Tdbini::settingsKey(settingskeys::dockPort + id, settingskeys::fingerType));
            if (!inTree->contains(id) || fingerType == settings->cend() || Tdbini::integerOf(*fingerType, 0) <= 0)
                throw terminalGone(shownName);
        }
    });
}

void data::Presumptions::check()
{
    // Both queues are emptied before anything runs (clear makes the moved-from vectors empty), so
    // the object can collect a new set; if readTogether throws, the verdicts stay queued.
    std::vector<Tdm::Read> reads = std::move(m_reads);
    m_reads.clear();
    m_dm.readTogether(reads);
    std::vector<std::function<void()>> verdicts = std::move(m_verdicts);
    m_verdicts.clear();
    // A verdict runs only after every read has visited its rows; the first one to throw stops the
    // rest.
    for (const auto &verdict : verdicts)
        verdict();
}

std::optional<StaleViewError> data::personStale(Tdm &dm, const ShownPerson &person)
{
    Presumptions presumed(dm);
    presumed.person(person);
    try {
        // Only a StaleViewError becomes the result; any other error from the read still
        // propagates.
        presumed.check();
    } catch (const StaleViewError &stale) {
        return stale;
    }
    return std::nullopt;
}

void data::requirePerson(Tdm &dm, const ShownPerson &person)
{
    Presumptions presumed(dm);
    presumed.person(person);
    presumed.check();
}

void data::requireTerminal(Tdm &dm, const QString &terminalId, const QString &shownName)
{
    Presumptions presumed(dm);
    presumed.terminals({{terminalId, shownName}});
    presumed.check();
}

QStringList data::assignedTerminals(Tdm &dm, int32_t pid, const QStringList &directoryOrder, bool alsoOutsideIt)
{
    QStringList assigned;
    dm.forEachTypedRow(QStringLiteral("select geraet from fingerid_to_geraet where pid=?"), {pid},
                       [&](const RowReader &row) { assigned << row.text(0); });
    // The rows come in whatever order the query returns; the directory decides the order instead.
    return inDirectoryOrder(assigned, directoryOrder, alsoOutsideIt);
}

QStringList data::inDirectoryOrder(const QStringList &stored, const QStringList &directoryOrder, bool alsoOutsideIt)
{
    // A set, so a terminal stored twice appears once, and removing each one as it is found leaves
    // only those the directory lacks. Example: stored {B, X, A} with directory [A, B, C] gives [A,
    // B], then X with alsoOutsideIt.
    QSet<QString> assigned(stored.cbegin(), stored.cend());
    QStringList ordered;
    for (const QString &id : directoryOrder)
        if (assigned.remove(id))
            ordered << id;
    if (alsoOutsideIt) {
        QStringList others(assigned.cbegin(), assigned.cend());
        // Sorted, because a set's iteration order is arbitrary.
        std::sort(others.begin(), others.end());
        ordered << others;
    }
    return ordered;
}

QStringList data::directoryTerminalIds(const Tdm &dm)
{
    QStringList ids;
    // In the data module's own terminal order, by index.
    for (int i = 0; i < dm.TerminalCount(); ++i)
        ids << dm.GetTerminal(i)->typid;
    return ids;
}
