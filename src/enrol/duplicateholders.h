// Who holds a finger the duplicate check found, and how the station tells
// the operator: after a finger's series, in the finger's scan details, at
// the transfer dialog's "OK" and in the search by finger.
#pragma once

#include "match/fingerindex.h"
#include "match/storedtemplate.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

class Tdm;

struct DuplicateHolder
{
    int32_t pid = 0;
    int finger = 0;
    int score = 0;
    std::optional<QString> name;  // none: no person row holds the number

    bool operator==(const DuplicateHolder &o) const
    {
        return pid == o.pid && finger == o.finger && score == o.score && name == o.name;
    }
};

// A finger of the person being enrolled and the holders found for it.
struct FingerDuplicates
{
    int finger = 0;
    std::vector<DuplicateHolder> holders;
};

namespace enrol {

// The holders of the hits, in the hits' order, with their names from
// fingerid. Throws DbError.
std::vector<DuplicateHolder> namedHolders(Tdm &dm, const std::vector<match::FingerHit> &hits);

// "Personalid 4711, Müller, Anna, Finger 2"
QString holderText(const DuplicateHolder &holder);
// After a finger's series: "Dieser Finger ist bereits gespeichert: " and
// the holder, or the holders one a line.
QString storedAlreadyText(const std::vector<DuplicateHolder> &holders);
// The finger's lines in the scan details.
QStringList detailLines(const std::vector<DuplicateHolder> &holders);
// At "OK": for each chosen finger found, "Finger 3 ist bereits gespeichert: "
// and its holders, then "Trotzdem speichern ??".
QString storeAnywayQuestion(const std::vector<FingerDuplicates> &found);
// The scan details' line when the new finger could not be compared.
QString notCheckedText(match::ReadStatus status, int dataFormat);

// The search by finger's answer above its list of holders: "nicht gefunden"
// when nobody holds the finger.
QString searchResultText(const std::vector<DuplicateHolder> &holders);
// Below the list: how many stored templates could not be read and so were
// not compared; empty for none.
QString uncomparedNote(int unread);

}  // namespace enrol
