// Scoring a finger's scans on the module itself: each comparison puts the two
// templates into the module's matcher slots 0 and 1 and asks it to match them.
#pragma once

#include "data/bioobjects.h"

class ModuleSession;

namespace enrol {
// ScoreFinger with the module behind session; without a session the module
// counts as one that cannot be opened. Ends a verification left waiting in
// the library and holds the library for the whole scoring, so that no
// capture runs between two comparisons.
void ScoreFingerOnModule(Tfinger &finger, ScanList &scans, ModuleSession *session);
}  // namespace enrol
