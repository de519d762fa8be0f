#include "match/securitythreshold.h"

#include <algorithm>

namespace match {

// On the simulator's fingers two placements of one finger scored 65 and more
// (median 89), different fingers at most 49, over 240 million comparisons
// among 40,000 stored fingers (bench-matcher). The
// slider moves the threshold inside that gap, from 50 at security 0 to 60 at
// 100 (56 at the default 60): higher security, fewer false alarms and more
// missed duplicates among poor placements.
int duplicateThreshold(int security)
{
    return 50 + std::clamp(security, 0, 100) / 10;
}

}  // namespace match
