// What an operator's write presumes of the stored rows, checked inside its
// write transaction, after the writer lock: a window may show what it read
// minutes ago, and another station, the Kolv software or its service may
// have changed it since. When a presumption fails nothing is written and the
// window that acted reads its data again (it recognises StaleViewError).
#pragma once

#include "data/stationerror.h"
#include "data/tdm.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// A presumption of the operator's action no longer holds. change() says what
// changed, for the operator; text() adds that nothing was written.
class StaleViewError : public StationError
{
public:
    explicit StaleViewError(const QString &change, std::optional<QString> storedName = std::nullopt);

    const QString &change() const { return m_change; }
    // For a person whose number still exists under another name: that name.
    const std::optional<QString> &storedName() const { return m_storedName; }
    // The person is gone from the number, or named otherwise now.
    bool personChanged() const { return m_personChanged; }

    static StaleViewError personGone(int32_t pid, const QString &shownName);
    static StaleViewError personRenamed(int32_t pid, const QString &shownName, const QString &storedName);

private:
    QString m_change;
    std::optional<QString> m_storedName;
    bool m_personChanged = false;
};

namespace data {

// A person as a window shows it: the number and the name read with it.
struct ShownPerson
{
    int32_t pid = 0;
    QString name;
};

// The person is stored under that number with that name; otherwise throws
// StaleViewError. The name tells a person renumbered away from a new one
// enrolled under the freed number. Inside a write transaction the row stays
// locked on the server until the end, so that the Kolv software, which takes
// no writer lock, cannot change it before the write is done.
void requirePerson(Tdm &dm, const ShownPerson &person);
// The same check, its outcome instead of the throw.
std::optional<StaleViewError> personStale(Tdm &dm, const ShownPerson &person);

// The terminal is still a fingerprint terminal of the tree (the directory's
// rule: a row of type "G" with that identifier and DOCKPORT<id>/FINGERTYPE
// above 0); otherwise throws StaleViewError naming it by shownName.
void requireTerminal(Tdm &dm, const QString &terminalId, const QString &shownName);

// The terminals the person is assigned to as stored now, in the order of
// directoryOrder; with alsoOutsideIt, then those it does not list (a terminal
// the Kolv software no longer counts as a fingerprint terminal), by identifier.
QStringList assignedTerminals(Tdm &dm, int32_t pid, const QStringList &directoryOrder, bool alsoOutsideIt = false);
// The same order for assignments read already.
QStringList inDirectoryOrder(const QStringList &assigned, const QStringList &directoryOrder,
                             bool alsoOutsideIt = false);

// What one write presumes, checked inside its transaction once it holds the
// writer lock, in one read (on the server one exchange): check() throws the
// first failed presumption's StaleViewError, in the order they were added.
// Reads the write needs besides (what is stored now) go with them.
class Presumptions
{
public:
    explicit Presumptions(Tdm &dm) : m_dm(dm) {}
    // As requirePerson.
    void person(const ShownPerson &person);
    // As requireTerminal, for each of (identifier, shown name).
    void terminals(const QList<QPair<QString, QString>> &terminals);
    void read(const QString &sql, const QVariantList &values, const std::function<void(const RowReader &)> &visit);
    // A check of the action's own on what the reads found, in its place
    // among the others; it throws what it finds.
    void require(const std::function<void()> &verdict) { m_verdicts.push_back(verdict); }
    void check();

private:
    Tdm &m_dm;
    std::vector<Tdm::Read> m_reads;
    std::vector<std::function<void()>> m_verdicts;
};

// The identifiers of the data module's terminal directory, in its order.
QStringList directoryTerminalIds(const Tdm &dm);

}  // namespace data
