// The score a stored finger must reach to count as the same finger, from the
// security setting (0..100, steps of 10 on the settings dialog's slider; a
// value between two steps counts as the lower step).
#pragma once

namespace match {

int duplicateThreshold(int security);

}  // namespace match
