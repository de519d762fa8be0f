// The detection-error trade-off of a matcher as an SVG picture: the false
// non-match rate against the false match rate, both on logarithmic axes, one
// point per score threshold, and the settings that choose a threshold marked
// on that one curve (a setting only moves the threshold; the scores stay).
#pragma once

#include <string>
#include <vector>

struct DetSetting
{
    int security;
    int threshold;  // a comparison scoring at least this counts as a match
};

struct DetInput
{
    std::vector<int> genuineScores;   // two captures of one finger
    std::vector<int> impostorScores;  // fingers of two persons
    int maxScore = 100;
    std::vector<DetSetting> settings;
    int defaultSecurity = 60;
    std::string title;
    std::vector<std::string> notes;  // lines under the plot: what was compared, date, load
};

struct DetRates
{
    long falseNonMatches = 0, falseMatches = 0;
};

// The errors at a threshold: genuine scores below it, impostor scores at or above it.
DetRates ratesAt(const DetInput &input, int threshold);

// A count with its thousands grouped: 2,000,000.
std::string grouped(long n);

std::string detSvg(const DetInput &input);
