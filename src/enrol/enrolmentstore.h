// The database side of an enrolment: whether a personnel number is still
// free, saving an enrolment, and loading a stored person's scans for new
// scans ("Neu scannen").
#pragma once

#include "data/bioobjects.h"
#include "data/consent.h"
#include "data/terminals.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class Tdm;
class Clock;

namespace enrol {

// The name of the person who holds the number, if any. Throws DbError.
std::optional<QString> personHolding(Tdm &dm, int32_t pid);
// "Personalid ist schon <name> zugeordnet".
QString pidTakenMessage(const QString &name);

}  // namespace enrol

// What the enrolment dialog and the transfer dialog hand to the save.
struct EnrolmentSave
{
    int32_t pid = 0;  // as the dialog checked it
    QString name;
    bool rescan = false;      // an existing person: no person row, no assignments
    int32_t rescanPid = 0;    // for a rescan: the number of the person it was opened for
    QString rescanName;       // and the person's name as the opener showed it
    QByteArray rescanLoaded;  // and what loadStoredScans returned: the stored rows it loaded
    uint8_t dataFormat = 1;   // Datatype of scans captured in this run
    // The transfer dialog's slots; a selected finger's best scan goes to Fingerdata.
    std::array<const Tfinger *, 10> fingerSlots{};
    // The ticked terminals in list order (ignored for a rescan).
    std::vector<tgeraet> terminals;
    // Chosen fingers the duplicate check found stored with another person,
    // stored all the same because the operator answered "Ja": the new
    // finger, the holder's number and finger, and the score.
    struct OverriddenDuplicate
    {
        int finger = 0;
        int32_t holderPid = 0;
        int holderFinger = 0;
        int score = 0;
    };
    std::vector<OverriddenDuplicate> overriddenDuplicates;
    // The person's consent as the operator recorded it before scanning,
    // stored with the enrolment; none when the site's basis needs none or
    // the person's consent is on record already.
    std::optional<data::ConsentGiven> consent;
};

namespace enrol {

// Writes the enrolment in one transaction: every scan to the archive, the
// best scan of each selected slot to Fingerdata, and for a new person the
// person row, the assignments and one "+" journal row per terminal; for a
// rescan one "+" row per terminal of the directory the person is assigned to
// as stored, so that the terminals take the new templates. Nothing is
// written when the personnel number is not a number (InputError), when a new
// person's number is taken (InputError with the taken message), when a
// rescan's number is not that of the person it was opened for (InputError:
// another person's templates would be overwritten), when that person is no
// longer stored under the number with the name, or the person's stored
// templates and scans are no longer those the rescan loaded (StaleViewError), when a
// ticked terminal is no longer a fingerprint terminal (StaleViewError),
// when the consent the site's basis or a revocation asks for is neither
// stored nor recorded in the save (InputError, see enrol/consentstep.h) or
// when a statement fails (DbError; everything is rolled back).
void saveEnrolment(Tdm &dm, const Clock &clock, const FingerList &fingers, const ScanList &scans,
                   const EnrolmentSave &save);

// Fills the freshly reset fingers and the empty scan list from the archive
// rows of the person, every stored scan of each finger; a finger with several
// scans and no stored best one is scored with scoreFinger. Without archive
// rows the Fingerdata rows give one selected scan per finger, score 10.
// Each scan keeps the format it was stored in (for a NULL Datatype the one
// its length belongs to). Throws DbError, and InputError naming the person
// and the fingers when a stored template cannot be a template of its format:
// the caller then must not write the person's scans back. Returns what a
// rescan's save presumes (EnrolmentSave::rescanLoaded): a digest of every
// stored row it read.
QByteArray loadStoredScans(Tdm &dm, int32_t pid, FingerList &fingers, ScanList &scans,
                           const std::function<void(Tfinger &)> &scoreFinger);

}  // namespace enrol
