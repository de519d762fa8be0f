// What the preparation and the comparison of fingers share: the matcher's
// frame, its units and its tolerances. Internal to the matcher.
//
// Positions stay in the layout's 0.1 mm. Directions are turned into 256ths of
// a turn measured as the image axes run (X right, Y down), so that a uint8
// holds one and wraps around the circle by itself, and a rotation of the
// image turns positions and directions the same way.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace match::geometry {

constexpr double kStepRadians = 2 * M_PI / 256;

// Layout direction (64ths, counter-clockwise as the image is seen) to the
// matcher's (256ths, clockwise as seen, i.e. as the Y-down axes run).
inline uint8_t directionFromLayout(uint8_t angle)
{
    return uint8_t(-(int(angle & 63u) * 4));
}

// Signed difference of two directions, -128..127 steps.
inline int angleDifference(uint8_t a, uint8_t b)
{
    return int8_t(uint8_t(a - b));
}

inline uint8_t lineAngle(double dx, double dy)
{
    return uint8_t(int(std::lround(std::atan2(dy, dx) / kStepRadians)) & 255);
}

// Pairs of minutiae: each minutia with its nearest neighbours, not closer
// than two ridges (closer ones are mostly artefacts) and not farther than
// kMaxPairLength (the distance byte holds half units up to it).
constexpr int kNeighbours = 4;
constexpr int kMinPairLength = 5;    // 0.1 mm
constexpr int kMaxPairLength = 127;  // 0.1 mm

// A pair's key: its length in bins of kLengthBin, the two directions
// relative to the joining line, and the direction of the line itself, each
// in eighths of a turn. The matcher follows rotations of the finger only so
// far, so the line's own direction narrows the search too.
constexpr int kLengthBin = 4;
constexpr int kLengthBins = 32;
constexpr int kAngleBinShift = 5;  // 256 >> 5 = 8 bins
constexpr int kAngleBins = 8;
constexpr int kKeyCount = kLengthBins * kAngleBins * kAngleBins * kAngleBins;

inline int pairKey(int lengthBin, int angleBinA, int angleBinB, int lineBin)
{
    constexpr int mask = kAngleBins - 1;
    return ((lengthBin * kAngleBins + (angleBinA & mask)) * kAngleBins + (angleBinB & mask)) * kAngleBins +
           (lineBin & mask);
}

inline int lengthBin(double length)
{
    return std::min(kLengthBins - 1, int(length / kLengthBin));
}

}  // namespace match::geometry
