// "Auskunft": what the installation holds about one person, gathered for a
// one-page report. Everything but the templates themselves: numbers, times,
// counts and terminal names; a template byte is never read.
#pragma once

#include "data/consent.h"
#include "data/trailreading.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdint>

class Tdm;
class Clock;

struct PersonReport
{
    int32_t pid = 0;
    bool found = false;  // whether fingerid holds the number
    QString name;

    struct Finger
    {
        int32_t fid = 0;
        bool stored = false;    // a template in Fingerdata
        QString storedWhen;     // from the trail, or why it cannot say
        int archivedScans = 0;  // rows in Fingerdata_archiv
    };
    QVector<Finger> fingers;  // every finger with a template or archived scans, ascending

    QStringList terminals;  // assigned terminals by name (identifier where the tree has none)

    struct JournalRow
    {
        QString terminal;
        QString action;
        QString postet;
    };
    QVector<JournalRow> journal;  // pending rows of fingerstatus, in the order written

    // The person's trail entries, newest first, following renumberings back
    // to the number the person was enrolled under.
    QVector<TrailRow> trail;
    QString trailStart;  // local time of the oldest entry of the whole trail, or empty

    // The person's consent events, oldest first, and the site's legal basis.
    QVector<data::ConsentRecord> consents;
    QString legalBasis;

    QDateTime made;  // when the report was made, and by whom
    QString account;
    QString station;
};

namespace assign {

// Reads the report of the person with this number. Throws DbError.
PersonReport readPersonReport(Tdm &dm, const Clock &clock, int32_t pid);

// The person's entries among trail rows read newest first by id: those of
// the number, until its enrolment, continued under the number it had before
// a renumbering. Stops at an earlier holder's deletion or renumbering away.
// Exposed for its tests; readPersonReport reads the rows it needs.
QVector<TrailRow> personHistory(Tdm &dm, int32_t pid);

// When the template now at finger fid was stored, from the history: the
// enrolment or rescan that stored it, and each later move onto this finger.
QString storedWhen(const QVector<TrailRow> &history, int32_t fid, const QString &trailStart);

}  // namespace assign
