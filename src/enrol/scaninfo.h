// What the enrolment dialog lists for the finger under the pointer.
#pragma once

#include "data/bioobjects.h"

#include <QString>

namespace enrol {
// For a finger with scans: "Finger:" and its number, then per scan number
// "Scan:" and the number ("*" before it for the best scan) and, when the scan
// is found, its quality, number of minutiae and score, one item a line.
// Empty for a finger without scans.
QString scanInfoText(const Tfinger &finger, ScanList &scans);
}  // namespace enrol
