// A simulator template prepared for the station's matcher as the station
// reads a stored one: format 0 directly, format 1 through the module
// library's conversion.
#pragma once

#include "bench/matcher/simcapture.h"
#include "match/preparedfinger.h"

// Exits the program when the template cannot be read.
match::PreparedFinger prepare(int format, const Template &t);
