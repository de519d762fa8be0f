// A site's stored fingers made by the simulator: two fingers for each of a
// number of persons, half of the persons in format 0 and half in format 1.
#pragma once

#include "bench/matcher/simcapture.h"

#include <cstdint>
#include <vector>

struct StoredFinger
{
    int32_t pid;
    int finger;
    int format;
    Template bytes;  // with the header stamped: number in bytes 0-7, finger in byte 8
};

// Persons 1..count, fingers 2 and 7; spread: qualities spread evenly over
// 15..99 rather than the simulator's own draw.
std::vector<StoredFinger> generateSite(int count, bool spread);
