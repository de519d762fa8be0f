/*
 * Gathers everything held about one person into a PersonReport: the name, consents, the site's
 * legal basis, stored and archived fingers, assigned terminals, pending fingerstatus rows and the
 * trail, each from its own select through Tdm. personHistory walks the trail backwards across
 * renumberings. storedWhen then reads that newest-first history to date each stored finger's
 * template, which is why readPersonReport calls it only after both the trail and the trail start
 * are read. Fingers are gathered in a map keyed by finger number, so that a finger found in both
 * template tables becomes one entry and the list comes out ascending.
 */
#include "assign/personreport.h"

#include "data/tdbini.h"

#include "data/clock.h"
#include "data/operatoridentity.h"
#include "data/tdm.h"
#include "data/trail.h"
#include "data/trailtext.h"

#include <QMap>
#include <QSqlQuery>

namespace {

// True when the row's comma-separated finger list names fid: "1,3,7" holds 3 but not 2.
bool holdsFinger(const TrailRow &row, int32_t fid)
{
    if (row.fingers.isEmpty())
        return false;
    for (const QString &f : row.fingers.split(QLatin1Char(',')))
        if (f.toInt() == fid)
            return true;
    return false;
}

// Compares the row's stored action code with the code of the action.
bool is(const TrailRow &row, TrailAction action)
{
    return row.action == data::trailCode(action);
}

}  // namespace

QVector<TrailRow> assign::personHistory(Tdm &dm, int32_t pid)
{
    QVector<TrailRow> history;
    // The number whose entries the next pass reads, and the limit passed with it: 0 on the first
    // pass, then the id of the renumbering last followed.
    int32_t number = pid;
    qint64 before = 0;
    // Each pass reads one number's entries; a renumbering onto it sends the
    // walk on to the old number, before that renumbering.
    for (int passes = 0; passes < 1000; ++passes) {
        const QVector<TrailRow> rows = data::readEntriesOf(dm, number, before);
        bool followed = false;
        for (const TrailRow &row : rows) {
            const bool renumbered = is(row, TrailAction::Renumbered);
            // Example: 12 renumbered to 40. Reading 40 finds pidTo 40 with pid 12, so the next
            // pass reads the entries of 12 that come before this one.
            if (renumbered && row.pidTo == number && row.pid != number) {
                history << row;
                number = *row.pid;
                before = row.id;
                followed = true;
                break;
            }
            // An earlier person who held the number: deleted, or renumbered away.
            if ((is(row, TrailAction::Deleted) && row.pid == number) || (renumbered && row.pid == number))
                return history;
            // Any other entry of this number belongs to the person; the enrolment under the number
            // is the oldest of them and ends the walk.
            history << row;
            if (is(row, TrailAction::Enrolled) && row.pid == number)
                return history;
        }
        // A pass that followed no renumbering has read all of the number's entries.
        if (!followed)
            return history;
    }
    // Reached only after 1000 followed renumberings; the history read so far is returned.
    return history;
}

QString assign::storedWhen(const QVector<TrailRow> &history, int32_t fid, const QString &trailStart)
{
    // The finger is traced backwards: each move onto it replaces it with the move's source, so the
    // save found later is checked for the finger the template was stored under.
    int32_t finger = fid;
    QStringList moves;
    for (const TrailRow &row : history) {
        // The source finger is the first entry of the move's finger list.
        if (is(row, TrailAction::FingerMoved) && row.fingerTo == finger && !row.fingers.isEmpty()) {
            finger = row.fingers.split(QLatin1Char(',')).first().toInt();
            moves << QStringLiteral("von Finger %1 hierher verschoben am %2")
                         .arg(finger)
                         .arg(data::germanTime(row.localTime));
            continue;
        }
        // The first save reached is the newest one before the moves collected so far.
        if (is(row, TrailAction::Enrolled) || is(row, TrailAction::Rescanned)) {
            // The save writes every selected finger anew; one it left out
            // cannot hold a template of that save.
            if (!holdsFinger(row, finger))
                return QStringLiteral("unbekannt: beim letzten Speichern laut Protokoll (%1) war Finger %2 nicht dabei")
                    .arg(data::germanTime(row.localTime))
                    .arg(finger);
            // Example: a template now at finger 3 that was moved there from 1 reads "<time>
            // (<action>) als Finger 1; von Finger 1 hierher verschoben am <time>".
            QString text =
                QStringLiteral("%1 (%2)").arg(data::germanTime(row.localTime), data::trailActionText(row.action));
            if (finger != fid)
                text += QStringLiteral(" als Finger %1").arg(finger);
            // The moves were collected newest first; they are listed oldest first, after the save.
            for (auto it = moves.crbegin(); it != moves.crend(); ++it)
                text += QStringLiteral("; ") + *it;
            return text;
        }
    }
    // No save in the history: an empty trail start means the whole trail has no entry.
    if (trailStart.isEmpty())
        return QStringLiteral("unbekannt: das Protokoll hat noch keinen Eintrag");
    return QStringLiteral("unbekannt: kein Protokolleintrag; gespeichert vor Beginn des Protokolls (%1) "
                          "oder von anderer Software")
        .arg(data::germanTime(trailStart));
}

PersonReport assign::readPersonReport(Tdm &dm, const Clock &clock, int32_t pid)
{
    PersonReport report;
    report.pid = pid;
    report.made = clock.now();
    report.account = data::operatorIdentity().account;
    report.station = data::operatorIdentity().station;
    // With no row, found stays false and the name stays empty.
    dm.forEachRow(QStringLiteral("select name from fingerid where pid=?"), {pid}, [&](const QSqlQuery &q) {
        report.found = true;
        report.name = q.value(0).toString();
    });

    report.consents = data::readConsents(dm, pid);
    {
        // The settings object lives only for reading the legal basis.
        Tdbini settings(dm);
        report.legalBasis = data::legalBasisText(data::readLegalBasis(settings));
    }

    // A finger seen only in the archive is created here with stored false; one seen in both tables
    // stays one entry.
    QMap<int32_t, PersonReport::Finger> fingers;
    // Never fdata: the report names what is stored, not what it holds.
    dm.forEachRow(QStringLiteral("select FID from Fingerdata where PID=?"), {pid}, [&](const QSqlQuery &q) {
        const int32_t fid = q.value(0).toInt();
        fingers[fid].fid = fid;
        fingers[fid].stored = true;
    });
    dm.forEachRow(QStringLiteral("select FID, count(*) from Fingerdata_archiv where PID=? group by FID"), {pid},
                  [&](const QSqlQuery &q) {
                      const int32_t fid = q.value(0).toInt();
                      fingers[fid].fid = fid;
                      fingers[fid].archivedScans = q.value(1).toInt();
                  });

    // Read once for both the terminals and the journal. An unknown identifier shows as a note
    // naming it among the terminals and as itself in the journal.
    const QHash<QString, QString> names = data::readTerminalNames(dm);
    dm.forEachRow(QStringLiteral("select geraet from fingerid_to_geraet where pid=? order by geraet"), {pid},
                  [&](const QSqlQuery &q) {
                      const QString id = q.value(0).toString();
                      report.terminals << names.value(id,
                                                      QStringLiteral("Gerät %1 (nicht im Geräteverzeichnis)").arg(id));
                  });
    dm.forEachRow(QStringLiteral("select geraet, action, postet from fingerstatus where pid=? order by id"), {pid},
                  [&](const QSqlQuery &q) {
                      const QString id = q.value(0).toString();
                      report.journal.push_back({names.value(id, id), q.value(1).toString(), q.value(2).toString()});
                  });

    report.trail = personHistory(dm, pid);
    report.trailStart = data::trailStart(dm).local;
    // The map yields its fingers in ascending number; only stored ones get a time.
    for (PersonReport::Finger &f : fingers) {
        if (f.stored)
            f.storedWhen = storedWhen(report.trail, f.fid, report.trailStart);
        report.fingers << f;
    }
    return report;
}
