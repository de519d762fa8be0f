#include "assign/personrecords.h"

#include "assign/changedpersons.h"
#include "assign/personlistcache.h"
#include "data/changewatch.h"
#include "data/tdm.h"

#include <QScopeGuard>
#include <QSqlQuery>
#include <algorithm>

namespace {

// Names in German order, whatever the database's own collation; equal names
// keep the order of their numbers.
bool isNameOrder(const QString &sortField)
{
    return sortField.compare(QLatin1String("name"), Qt::CaseInsensitive) == 0;
}

}  // namespace

QString assign::sortFieldOf(PersonColumn column)
{
    switch (column) {
    case PersonColumn::Pid:
        return QStringLiteral("pid");
    case PersonColumn::Name:
        return QStringLiteral("name");
    case PersonColumn::Ok:
        break;
    }
    return {};
}

QString assign::invalidPidText()
{
    return QStringLiteral("Fehler: ungültige PID");
}

QString assign::invalidPidRefusal(const PersonRow &person)
{
    return QStringLiteral("Die gespeicherte Personalid von '%1' ist keine gültige Ganzzahl - "
                          "bitte in der Quorvel-Kolv Software korrigieren")
        .arg(person.name);
}

namespace {

using assign::ContinuedReading;
using assign::ServerReadMark;

// The rows written since the mark, continued from the last reading; nothing
// when the server's answer does not allow it (then the persons are read whole).
std::optional<ContinuedReading> readChangedRows(Tdm &dm, const QVector<PersonRow> &last, const ServerReadMark &mark,
                                                ServerReadMark &next)
{
    std::vector<assign::ChangedPerson> changed;
    qint64 count = -1;
    QString snapshot;
    bool numbers = true;
    dm.forEachTypedRow(assign::changedPersonsSql(), {assign::markValue(mark)}, [&](const RowReader &row) {
        if (row.isNull(0)) {
            count = row.integer(2);
            snapshot = row.text(3);
            return;
        }
        assign::ChangedPerson person;
        numbers = numbers && row.int32(0, person.pid);
        person.name = row.text(1);
        changed.push_back(std::move(person));
    });
    const changes::Snapshot now = changes::Snapshot::parse(snapshot);
    if (!numbers || !now.valid || !assign::agesComparable(mark, now.xmax) || dm.connectionNumber() != mark.connection)
        return std::nullopt;
    std::optional<ContinuedReading> reading = assign::continueReading(last, std::move(changed), count);
    if (reading)
        next = {mark.connection, now.xmin};
    return reading;
}

// Every person, in number order, each row noting the row of the last reading
// it continues unchanged. With MARKED, on a server outside a transaction,
// NEXT is where this reading began.
ContinuedReading readAllRows(Tdm &dm, const QVector<PersonRow> &last, bool marked, ServerReadMark &next)
{
    ContinuedReading out;
    // Room for as many as last time, so that thousands of rows are not
    // moved again and again while the list grows.
    out.rows.reserve(last.size());
    out.continues.reserve(size_t(last.size()));
    qsizetype j = 0;
    std::vector<Tdm::Read> reads;
    QString snapshot;
    // Taken before the rows are read: what is committed in between is read
    // now and again next time, never missed.
    if (marked)
        reads.push_back({QStringLiteral("select txid_current_snapshot()::text"), {}, [&](const RowReader &row) {
                             snapshot = row.text(0);
                         }});
    reads.push_back({QStringLiteral("select pid, name from fingerid order by pid"), {}, [&](const RowReader &row) {
                         PersonRow person;
                         int from = -1;
                         if (row.int32(0, person.pid)) {
                             // Both readings are in number order: one walk
                             // along the last finds each person's old row.
                             while (j < last.size() && (!last[j].pidValid || last[j].pid < person.pid))
                                 ++j;
                         } else {
                             person.pid = 0;
                             person.pidValid = false;
                         }
                         // The name is taken over later; an old row is continued once.
                         if (person.pidValid && j < last.size() && last[j].pid == person.pid &&
                             row.sameText(1, last[j].name))
                             from = int(j++);
                         else
                             person.name = row.text(1);
                         out.rows.push_back(std::move(person));
                         out.continues.push_back(from);
                     }});
    dm.readTogether(reads);
    const changes::Snapshot began = changes::Snapshot::parse(snapshot);
    if (marked && began.valid)
        next = {dm.connectionNumber(), began.xmin};
    return out;
}

}  // namespace

QVector<PersonRow> assign::readPersons(Tdm &dm, const QString &sortField, PersonListCache *cache)
{
    PersonListCache once;
    // A reading begun while this one waits for its rows (a handler its wait
    // ran) builds on nothing: the cache stays this one's.
    PersonListCache &kept = cache && !cache->reading ? *cache : once;
    kept.reading = true;
    const auto done = qScopeGuard([&] { kept.reading = false; });
    const QVector<PersonRow> &last = kept.byPid;
    const ServerReadMark mark = std::exchange(kept.since, {});
    const bool marked = &kept != &once;
    ContinuedReading read = dm.call([&](Tdm &d) {
        d.open();
        // A rollback of the station's own open transaction would bring back
        // rows older than any mark: read whole, and keep no mark.
        const bool markable = marked && d.engine() == kolv::Engine::Server && !d.inTransaction();
        if (markable && mark.valid() && mark.connection == d.connectionNumber())
            if (std::optional<ContinuedReading> changed = readChangedRows(d, last, mark, kept.since)) {
                kept.onlyWritten = true;
                return std::move(*changed);
            }
        kept.onlyWritten = false;
        return readAllRows(d, last, markable, kept.since);
    });
    QVector<PersonRow> &rows = read.rows;
    const std::vector<int> &continues = read.continues;
    // The unchanged names are the last reading's own: moved over where no
    // window holds that reading any longer (it is then let go without
    // touching each name), shared where one does.
    const bool ours = kept.byPid.isDetached();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const int from = continues[size_t(i)];
        if (from >= 0)
            rows[i].name = ours ? std::move(kept.byPid[from].name) : std::as_const(kept.byPid)[from].name;
    }
    // The list is kept while the window lives: no more than a little room for
    // growth is held with it.
    if (rows.capacity() - rows.size() > rows.size() / 16)
        rows.squeeze();
    kept.byPid = rows;
    // Once there is a name order, it follows every reading, so that the
    // operator's change of the order shown costs nothing; a list only ever
    // shown by number is never sorted by name.
    if (isNameOrder(sortField) || kept.nameOrder.ordered()) {
        const QVector<PersonRow> byName = kept.nameOrder.follow(kept.byPid, continues);
        if (isNameOrder(sortField))
            return byName;
    }
    return kept.byPid;
}

QVector<PersonRow> assign::keptPersons(PersonListCache &cache, const QString &sortField)
{
    if (!isNameOrder(sortField))
        return cache.byPid;
    if (!cache.nameOrder.ordered())
        return cache.nameOrder.follow(cache.byPid, {});
    return cache.nameOrder.rows();
}

QSet<int32_t> assign::readTemplatePids(Tdm &dm, int expected)
{
    QSet<int32_t> pids;
    pids.reserve(expected + expected / 16);
    dm.forEachTypedRow(QStringLiteral("select distinct(pid) from fingerdata"), {}, [&](const RowReader &row) {
        int32_t pid;
        if (row.int32(0, pid))
            pids.insert(pid);
    });
    return pids;
}

QSet<QString> assign::readAssignedTerminals(Tdm &dm, int32_t pid)
{
    QSet<QString> terminals;
    dm.forEachTypedRow(QStringLiteral("select geraet from fingerid_to_geraet where pid=?"), {pid},
                       [&](const RowReader &row) { terminals.insert(row.text(0)); });
    return terminals;
}

QSet<int32_t> assign::readAssignedPids(Tdm &dm, const QString &terminalId, int expected)
{
    QSet<int32_t> pids;
    // Room for them at once: growing by steps would hash every number again at each step.
    pids.reserve(expected + expected / 4);
    dm.forEachTypedRow(QStringLiteral("select pid from fingerid_to_geraet where geraet=?"), {terminalId},
                       [&](const RowReader &row) {
                           int32_t pid;
                           if (row.int32(0, pid))
                               pids.insert(pid);
                       });
    return pids;
}

int assign::findByPrefix(const QVector<PersonRow> &rows, const QString &sortField, const QString &text)
{
    if (text.isEmpty())
        return -1;
    if (sortField.compare(QLatin1String("name"), Qt::CaseInsensitive) == 0) {
        // A name can only begin with the text when its first letter folds to
        // the text's: that one comparison passes over the thousands of names
        // before the match. Letters outside the first plane take the full
        // comparison.
        const auto folded = [](char16_t c) -> char32_t {
            if (c < 0x80)
                return c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c;
            return QChar::toCaseFolded(char32_t(c));
        };
        const char16_t first = text.front().unicode();
        const bool quick = !QChar::isSurrogate(first);
        const char32_t wanted = folded(first);
        for (int i = 0; i < rows.size(); ++i) {
            const QString &name = rows[i].name;
            if (quick && !name.isEmpty() && !QChar::isSurrogate(name.front().unicode()) &&
                folded(name.front().unicode()) != wanted)
                continue;
            if (name.startsWith(text, Qt::CaseInsensitive))
                return i;
        }
        return -1;
    }
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].pidValid && QString::number(rows[i].pid).startsWith(text))
            return i;
    return -1;
}

QVector<int32_t> assign::readStoredFingers(Tdm &dm, int32_t pid)
{
    QVector<int32_t> fids;
    dm.forEachRow(QStringLiteral("select fid from fingerdata where pid=? order by fid"), {pid},
                  [&](const QSqlQuery &q) { fids << int32_t(q.value(0).toInt()); });
    return fids;
}
