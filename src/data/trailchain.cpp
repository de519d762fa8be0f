/*
 * Computes and checks the trail's hash chain. chainValue builds a text of the previous chain value
 * followed by each chained field, length-prefixed, and hashes it with SHA-256. checkTrail reads
 * the trail in id order, 5000 rows per page, rebuilds the same text from the engine's bytes and
 * compares its hash with each row's stored kette. Whether an installation has the chain columns is
 * cached per connection path in a mutex-guarded set shared by trailChained and forgetTrailColumns.
 * The first row that fails is classified only after its page is read, with further queries for a
 * shortening anchor, the predecessor's chain or an entry in between.
 */
#include "data/trailchain.h"

#include "data/rowreader.h"
#include "data/tdm.h"
#include "data/trail.h"
#include "data/trailschema.h"
#include "data/trailtext.h"

#include <QCryptographicHash>
#include <QLocale>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <limits>
#include <optional>

namespace {

// The byte-length prefix keeps field boundaries apart: "ab","c" gives "2:ab1:c" while "a","bc"
// gives "1:a2:bc". A null gives "-" with no length, so it differs from an empty value, which gives
// "0:".
void addField(QByteArray &text, bool null, QByteArrayView utf8)
{
    if (null) {
        text += '-';
        return;
    }
    text += QByteArray::number(utf8.size());
    text += ':';
    text += utf8;
}

QString hashed(const QByteArray &text)
{
    // toHex yields lower-case hex, 64 digits for SHA-256, which is the form compared with kette
    // and matched by the anchor pattern in checkTrail.
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex());
}

// Installations known to have the chain's columns, by data dictionary: once
// there they stay, so the question is asked once per run.
QMutex knownMutex;
// Keyed by connectionPath. Only positive answers are stored, so an installation without the
// columns is queried again on each call until they appear.
QSet<QString> knownChained;

QString selectChained()
{
    // The column order is chainFields() followed by kette, so kette sits at index
    // chainFields().size() in checkTrail's rows.
    return QStringLiteral("select %1, kette from %2")
        .arg(data::chainFields().join(QStringLiteral(", ")), data::trailTable());
}

struct Entry
{
    qint64 id = 0;
    std::optional<qint64> predecessor;
    QString chain;  // empty for none
    QString computed;
    QString time;
};

}  // namespace

const QStringList &data::chainFields()
{
    static const QStringList fields{"id",      "vorgaenger", "token",      "zeit_lokal", "zeit_utc", "zeit_server",
                                    "station", "konto",      "anmeldung",  "adresse",    "aktion",   "pid",
                                    "pid_neu", "finger",     "finger_neu", "geraete",    "details"};
    return fields;
}

QString data::chainValue(const QString &previous, const QVariantList &values)
{
    // The previous value is hex, so toLatin1 loses nothing; at the chain's start it is empty and
    // the text begins with the first field.
    QByteArray text = previous.toLatin1();
    for (const QVariant &v : values)
        addField(text, v.isNull(), v.isNull() ? QByteArray() : v.toString().toUtf8());
    return hashed(text);
}

bool data::trailChained(Tdm &dm)
{
    // The lock is released before the queries, so two threads may both query and insert; inserting
    // the same key twice leaves the set unchanged.
    const QString key = dm.connectionPath();
    {
        QMutexLocker lock(&knownMutex);
        if (knownChained.contains(key))
            return true;
    }
    // trailExists comes first, so the column query only runs against a table that exists.
    const bool chained = trailExists(dm) && trailHasChainColumns(dm);
    if (chained) {
        QMutexLocker lock(&knownMutex);
        knownChained.insert(key);
    }
    return chained;
}

bool data::trailHasChainColumns(Tdm &dm)
{
    return dm.engine() == kolv::Engine::Sqlite
               ? dm.exists(QStringLiteral("select 1 from pragma_table_info('%1') where name='kette'").arg(trailTable()))
               : dm.exists(QStringLiteral("select 1 from information_schema.columns where table_schema=current_schema()"
                                          " and table_name='%1' and column_name='kette'")
                               .arg(trailTable()));
}

void data::forgetTrailColumns(Tdm &dm)
{
    QMutexLocker lock(&knownMutex);
    knownChained.remove(dm.connectionPath());
}

QString data::TrailCheck::text() const
{
    const QLocale german(QLocale::German);
    if (!hasTrail)
        return QStringLiteral("Die Installation hat noch kein Protokoll.");
    const auto at = [](qint64 entry, const QString &when) {
        return QStringLiteral("Eintrag Nr. %1 vom %2").arg(entry).arg(germanTime(when));
    };
    QString text;
    switch (finding) {
    case Finding::Unchanged:
        // checked is 0 when no row carrying a chain value was verified.
        if (checked == 0)
            text = QStringLiteral("Das Protokoll hat noch keinen Eintrag mit Kettenwert.");
        else if (shortenedBy)
            text = QStringLiteral("Protokoll unverändert seit %1 (%2 Einträge); die Einträge davor wurden entfernt, "
                                  "wie Eintrag Nr. %3 festhält.")
                       .arg(at(firstId, firstTime), german.toString(checked))
                       .arg(shortenedBy);
        else if (unchained == 0)
            text = QStringLiteral("Protokoll unverändert seit Beginn (%1 Einträge).").arg(german.toString(checked));
        else
            text = QStringLiteral("Protokoll unverändert seit %1 (%2 Einträge).")
                       .arg(at(firstId, firstTime), german.toString(checked));
        break;
    case Finding::Changed:
        text = QStringLiteral("Das Protokoll wurde verändert: %1 stimmt nicht mehr mit seinem Kettenwert überein.")
                   .arg(at(id, time));
        break;
    case Finding::Inserted:
        text = QStringLiteral("Das Protokoll wurde verändert: %1 steht nicht an seinem Platz in der Kette (eingefügt "
                              "oder umgestellt).")
                   .arg(at(id, time));
        break;
    case Finding::Removed:
        text = QStringLiteral("Das Protokoll wurde verändert: vor %1 fehlen Einträge (zuletzt Nr. %2).")
                   .arg(at(id, time))
                   .arg(missingId);
        break;
    }
    // Added after whichever finding text was chosen above.
    if (unchained > 0)
        text += QStringLiteral(" Die %1 älteren Einträge vor Beginn der Kette tragen keinen Kettenwert und sind nicht "
                               "geprüft.")
                    .arg(german.toString(unchained));
    // After a break, lastId and checked describe the prefix that was still verified in order.
    if (finding == Finding::Unchanged && checked > 0)
        text += QStringLiteral(" Kettenwert des letzten Eintrags (Nr. %1): %2").arg(lastId).arg(lastChain);
    else if (finding != Finding::Unchanged && checked > 0)
        text += QStringLiteral(" Bis Eintrag Nr. %1 ist die Kette unverändert (%2 Einträge).")
                    .arg(lastId)
                    .arg(german.toString(checked));
    return text;
}

data::TrailCheck data::checkTrail(Tdm &dm, const std::function<void(qint64)> &progress)
{
    TrailCheck check;
    if (!trailExists(dm)) {
        check.hasTrail = false;
        return check;
    }
    if (!trailChained(dm)) {
        // The trail has no chain columns, so every row counts as unchained. An empty table leaves
        // 0; otherwise count(*) replaces the 1.
        check.unchained = dm.exists(QStringLiteral("select 1 from %1").arg(trailTable())) ? 1 : 0;
        if (check.unchained)
            dm.forEachTypedRow(QStringLiteral("select count(*) from %1").arg(trailTable()), {},
                               [&](const RowReader &r) { check.unchained = r.integer(0); });
        return check;
    }
    const int columns = int(chainFields().size());
    const int timeColumn = int(chainFields().indexOf(QStringLiteral("zeit_lokal")));
    const QString page = selectChained() + QStringLiteral(" where id>? order by id limit ?");
    constexpr int pageSize = 5000;
    bool started = false;
    qint64 previousId = 0;
    QString previousChain;
    // Starting at the minimum lets the first page's "id>?" cover every id. Afterwards after holds
    // the last id read, so each page continues where the previous one ended.
    qint64 after = std::numeric_limits<qint64>::min();
    std::optional<Entry> found;
    TrailCheck::Finding finding = TrailCheck::Finding::Unchanged;
    // Reused for each row and cleared before it is filled.
    QByteArray text;
    // Reads one entry's time, for an entry named by a finding other than the one at hand.
    const auto entryAfter = [&](qint64 id, qint64 before) {
        Entry e;
        dm.forEachTypedRow(
            QStringLiteral("select id, zeit_lokal from %1 where id>? and id<? order by id limit 1").arg(trailTable()),
            {id, before}, [&](const RowReader &r) {
                e.id = r.integer(0);
                e.time = r.text(1);
            });
        return e;
    };
    const auto chainOf = [&](qint64 id) {
        QString chain;
        dm.forEachTypedRow(QStringLiteral("select kette from %1 where id=?").arg(trailTable()), {id},
                           [&](const RowReader &r) { chain = r.text(0); });
        return chain;
    };
    for (;;) {
        int rows = 0;
        // Each row's chain text is built straight from the engine's bytes;
        // the decision about a row that breaks the chain waits until the
        // page is read, as further statements may not run during it.
        struct Row
        {
            Entry entry;
            QByteArray fields;  // the chain text without the value before
        };
        std::vector<Row> broken;
        bool stop = false;
        dm.forEachTypedRow(page, {after, pageSize}, [&](const RowReader &r) {
            // Counted even after stop, so the short-page test below sees the page's real row
            // count.
            ++rows;
            if (stop)
                return;
            Entry e;
            e.id = r.integer(0);
            after = e.id;
            if (!r.isNull(1))
                e.predecessor = r.integer(1);
            e.chain = r.isNull(columns) ? QString() : r.text(columns);
            text.clear();
            for (int c = 0; c < columns; ++c)
                addField(text, r.isNull(c), r.bytes(c));
            // Rows before the first chained row only add to unchained. Once the chain has started,
            // a row without a chain value is a break.
            if (e.chain.isEmpty() && !started) {
                ++check.unchained;
                return;
            }
            // The first chained entry must have no predecessor; every later one must name
            // previousId. For example, with previousId 41, an entry naming 41 continues and one
            // naming 40 does not.
            const bool continues = !e.chain.isEmpty() && (started ? e.predecessor == previousId : !e.predecessor);
            if (continues) {
                QByteArray whole = previousChain.toLatin1();
                whole += text;
                if (hashed(whole) == e.chain) {
                    if (!started) {
                        started = true;
                        check.firstId = e.id;
                        check.firstTime = r.text(timeColumn);
                    }
                    previousId = e.id;
                    previousChain = e.chain;
                    ++check.checked;
                    // Called each time checked reaches a multiple of 5000.
                    if (progress && check.checked % pageSize == 0)
                        progress(check.checked);
                    return;
                }
            }
            e.time = r.text(timeColumn);
            broken.push_back({e, text});
            stop = true;
        });
        // Applies only when the first chained row names a predecessor, which means the chain's
        // start may have been cut off on purpose.
        if (!broken.empty() && !started && broken.front().entry.predecessor && !broken.front().entry.chain.isEmpty()) {
            // The chain's first entry continues an entry that is gone: the
            // trail was shortened when the newest shortening entry names
            // that entry with the chain value this one continues.
            const Entry &e = broken.front().entry;
            static const QRegularExpression anchorText(QStringLiteral("Kettenwert von Nr\\. (\\d+): ([0-9a-f]{64})"));
            bool anchored = false;
            dm.forEachTypedRow(
                QStringLiteral("select id, details from %1 where aktion=? order by id desc limit 1").arg(trailTable()),
                {trailShortenedCode()}, [&](const RowReader &r) {
                    const QRegularExpressionMatch m = anchorText.match(r.text(1));
                    // The anchor must name exactly this entry's predecessor, and its captured hash
                    // followed by this entry's fields must hash to the entry's kette. Example:
                    // details "Kettenwert von Nr. 812: <64 hex>" with vorgaenger 812.
                    if (m.hasMatch() && m.captured(1).toLongLong() == *e.predecessor &&
                        hashed(m.captured(2).toLatin1() + broken.front().fields) == e.chain) {
                        anchored = true;
                        check.shortenedBy = r.integer(0);
                        previousChain = m.captured(2);
                    }
                });
            if (anchored) {
                started = true;
                check.firstId = e.id;
                check.firstTime = e.time;
                previousId = e.id;
                previousChain = e.chain;
                ++check.checked;
                // after already equals this entry's id, because stop kept later rows from
                // advancing it, so the next page resumes right after the anchored entry.
                continue;
            }
        }
        if (!broken.empty()) {
            Entry e = broken.front().entry;
            // Both cases are classified as Inserted.
            if (e.chain.isEmpty() || (e.predecessor && *e.predecessor >= e.id)) {
                // Without a chain value after the chain began: written past
                // the station. Chained onto a later entry: put into a gap of
                // the numbers afterwards.
                finding = TrailCheck::Finding::Inserted;
            } else if (!started && e.predecessor) {
                // The chain begins with a predecessor and no anchor vouches for it, so the entries
                // up to that predecessor are counted as missing.
                finding = TrailCheck::Finding::Removed;
                check.missingId = *e.predecessor;
            } else if (!e.predecessor || *e.predecessor == previousId) {
                // The link is right (or the entry claims to be a second start) but the hash fails,
                // so the entry's own fields changed.
                finding = TrailCheck::Finding::Changed;
            } else if (*e.predecessor > previousId) {
                // The predecessor lies between previousId and this entry, so the entries after
                // previousId up to it are gone.
                finding = TrailCheck::Finding::Removed;
                check.missingId = *e.predecessor;
            } else {
                // It names an earlier entry than the one before it. When it
                // continues that entry's chain, what stands between was put
                // in; otherwise it is the stranger itself.
                QByteArray whole = chainOf(*e.predecessor).toLatin1();
                whole += broken.front().fields;
                finding = TrailCheck::Finding::Inserted;
                if (hashed(whole) == e.chain) {
                    // Reports the first entry standing between the predecessor and this one. When
                    // none is found (id 0), the entry itself is reported.
                    const Entry between = entryAfter(*e.predecessor, e.id);
                    if (between.id)
                        e = between;
                }
            }
            found = e;
            break;
        }
        // A page shorter than pageSize is the last one.
        if (rows < pageSize)
            break;
    }
    // The last entry verified in order, whether or not a finding follows.
    check.lastId = previousId;
    check.lastChain = previousChain;
    if (found) {
        check.finding = finding;
        check.id = found->id;
        check.time = found->time;
    }
    return check;
}
