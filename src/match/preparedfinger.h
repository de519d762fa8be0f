// A finger's template made ready for fast comparison: decoded once, with its
// pairs of neighbouring minutiae described by what survives a turn or shift
// of the finger, and kept in memory for as long as the template is stored.
#pragma once

#include "match/minutiaelayout.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace match {

class PreparedFinger
{
public:
    // A minutia in the matcher's frame (see matchgeometry.h).
    struct Point
    {
        uint8_t x, y;    // 0.1 mm
        uint8_t dir;     // 256ths of a turn as the image axes run
        uint8_t unused;  // keeps a point four bytes wide
    };

    // Two neighbouring minutiae, stored once per pair: the length and the
    // direction of the line from point a to the other point, and the
    // directions of both points relative to that line. Length and the three
    // directions make the key.
    struct Pair
    {
        uint16_t key;
        uint8_t halfLength;  // 0.05 mm
        uint8_t line;        // 256ths
        uint8_t a, b;        // indices into points
    };

    // The layout holds 50 minutiae; a converted template with more keeps the
    // 50 nearest its centre. The bound keeps a probe's table of pairs within
    // 16-bit indices.
    static constexpr int kMaxPoints = 50;

    PreparedFinger() = default;
    explicit PreparedFinger(const std::vector<Minutia> &minutiae);

    int minutiaCount() const { return int(m_points.size()); }
    const std::vector<Point> &points() const { return m_points; }
    const std::vector<Pair> &pairs() const { return m_pairs; }
    // Bytes held on the heap, for the index's account of its memory.
    size_t heapBytes() const;

private:
    std::vector<Point> m_points;
    std::vector<Pair> m_pairs;  // ascending by key
};

}  // namespace match
