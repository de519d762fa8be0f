// The lines the result dialog shows for one identification attempt.
#pragma once

#include <QStringList>
#include <cstdint>

namespace module {
// An identified finger: the person, the finger and the match score; a finger
// the module did not identify: only that the scan failed.
QStringList verificationResultLines(bool identified, int64_t personId, uint8_t fingerNo, uint8_t score);
}  // namespace module
