// The detection-error trade-off of the station's duplicate check on the
// simulator's population, written as a picture: scores of genuine pairs (a
// stored finger and a new capture of it, in the other data format) and of
// impostor pairs (a new person's finger and another person's stored one),
// every setting of the security slider marked where its threshold lies.
#pragma once

#include <string>

struct DetOptions
{
    int genuine = 10000;      // stored fingers, each captured again once
    long impostor = 2000000;  // at least this many comparisons with new persons' fingers
    bool spreadQuality = false;
    std::string picture = "docs/matcher-det.svg";
};

int runDetSection(const DetOptions &options);
