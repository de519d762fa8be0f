// The audit trail: one entry for every write the station makes, appended in
// the same transaction as the write it records, so that neither exists
// without the other. Entries carry numbers, fingers, terminal identifiers and
// settings, never a template byte and never a name (a person's name stays in
// fingerid, and goes with the person; the trail keeps only the number).
//
// Every write path calls appendTrail once inside its transaction. The station
// only appends; it never changes or deletes an entry.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>

class Tdm;
class Clock;
struct WriteCheck;

enum class TrailAction {
    Enrolled,
    Rescanned,
    Deleted,
    Renamed,
    Renumbered,
    FingerMoved,
    Assigned,
    Unassigned,
    SettingsChanged,
    SyncRequested,
    FirmwareLoaded,
    DuplicateStored,  // a finger stored although the duplicate check found it with another person
    ConsentGiven,     // a person's consent recorded with an enrolment or a rescan
    ConsentRevoked,   // a person's consent revoked: templates and scans deleted
};

struct TrailEntry
{
    TrailAction action = TrailAction::Enrolled;
    std::optional<int32_t> pid;
    std::optional<int32_t> pidTo;     // a renumbering's new number
    QList<int32_t> fingers;           // the fingers concerned; a move's old finger
    std::optional<int32_t> fingerTo;  // a move's new finger
    QStringList terminals;            // terminal identifiers (typid)
    QString details;                  // settings with old and new values, file and result, ...
};

// Names one written entry: its id and the random token written with it.
struct TrailMark
{
    qint64 id = 0;
    qint64 token = 0;
};

namespace data {

// The code stored in column aktion, and the text the windows show for it
// (an unknown code from a newer station shows as itself).
QString trailCode(TrailAction action);
QString trailActionText(const QString &code);
// Every action in the order the windows offer them.
QList<TrailAction> trailActions();

// Appends the entry, with the time from clock (local and UTC) and the
// operator identity (data/operatoridentity.h). Must run inside the caller's
// write transaction; creates the trail table there when the installation
// lacks it. Throws DbError.
TrailMark appendTrail(Tdm &dm, const Clock &clock, const TrailEntry &entry);

// Whether the entry is stored: after a commit whose outcome is unknown, the
// writer asks with the mark appendTrail returned whether its change is there.
bool trailEntryStored(Tdm &dm, const TrailMark &mark);

// The check for a write whose commit a broken connection left unknown: the
// write landed exactly when its trail entry did, as both share the
// transaction. The write keeps the mark appendTrail returned in *mark; one
// that found nothing to do wrote no entry, and nothing of it is missing.
WriteCheck trailCheck(const QString &what, const std::shared_ptr<TrailMark> &mark);

// Whether the installation has the trail table yet. Throws DbError.
bool trailExists(Tdm &dm);

// "2, 7" for a finger list; "" for none.
QString fingerListText(const QList<int32_t> &fingers);

// The entry for the duplicate-finger check: finger of pid stored although it
// matched matchedFinger of matchedPid with the given score.
TrailEntry duplicateStoredEntry(int32_t pid, int32_t finger, int32_t matchedPid, int32_t matchedFinger, int score);

}  // namespace data
