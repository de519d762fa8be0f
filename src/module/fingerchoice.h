// Which fingers of an enrolment go to the terminals: the preselection the
// transfer dialog starts from, and whether the operator's choice may pass.
#pragma once

#include "data/bioobjects.h"

#include <QString>
#include <array>

using TransferSlots = std::array<Tfinger *, 10>;

// Slot p holds the finger at position p + 1 of the list when it has scans.
// The two best-ranked scanned fingers (Rank 1 and 2) are selected, every other
// scanned one is not, so that the terminals get the strongest templates unless
// the operator chooses otherwise; fingers without scans keep their Selected value.
TransferSlots preselectFingers(FingerList &fingers);

enum class FingerChoice {
    Two,      // passes
    OnlyOne,  // passes once the operator confirms
    None,
    TooMany,
};

// The verdict on the selected fingers among the slots.
FingerChoice checkFingerChoice(const TransferSlots &fingerSlots);
// The operator's text for a verdict: the question for OnlyOne, the refusal
// for None and TooMany, empty for Two.
QString fingerChoiceText(FingerChoice choice);
