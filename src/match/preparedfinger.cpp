/*
 * Turns layout minutiae into the matcher's form. At most kMaxPoints minutiae are kept, those
 * nearest their mean position. Each is joined to its nearest neighbours within the allowed pair
 * lengths, and each distinct pair is described by a key of its length and three directions. The
 * pairs are then sorted by that key.
 */
#include "match/preparedfinger.h"

#include "match/matchgeometry.h"

#include <algorithm>
#include <cmath>

namespace match {

using namespace geometry;

namespace {

// With more than count minutiae, they are sorted by squared distance from their mean position;
// stable_sort keeps layout order among equal distances, so the choice is repeatable.
std::vector<Minutia> nearestCentre(std::vector<Minutia> minutiae, size_t count)
{
    if (minutiae.size() <= count)
        return minutiae;
    double cx = 0, cy = 0;
    for (const Minutia &m : minutiae) {
        cx += m.x;
        cy += m.y;
    }
    cx /= double(minutiae.size());
    cy /= double(minutiae.size());
    auto distance = [&](const Minutia &m) { return (m.x - cx) * (m.x - cx) + (m.y - cy) * (m.y - cy); };
    std::stable_sort(minutiae.begin(), minutiae.end(),
                     [&](const Minutia &l, const Minutia &r) { return distance(l) < distance(r); });
    minutiae.resize(count);
    return minutiae;
}

}  // namespace

PreparedFinger::PreparedFinger(const std::vector<Minutia> &all)
{
    const std::vector<Minutia> minutiae = nearestCentre(all, kMaxPoints);
    const size_t n = minutiae.size();
    m_points.reserve(n);
    for (const Minutia &m : minutiae)
        m_points.push_back({m.x, m.y, directionFromLayout(m.angle), 0});

    // The nearest neighbours of each point; a pair found from both ends is kept once.
    std::vector<std::pair<int, int>> near;  // squared distance, index
    std::vector<std::pair<uint8_t, uint8_t>> found;
    for (size_t i = 0; i < n; ++i) {
        near.clear();
        for (size_t k = 0; k < n; ++k) {
            const int dx = int(m_points[k].x) - m_points[i].x, dy = int(m_points[k].y) - m_points[i].y;
            const int d2 = dx * dx + dy * dy;
            // Squared lengths from 25 to 16129 (5 to 127 in 0.1 mm) qualify, so halfLength reaches
            // at most 2 * 127 = 254 and fits a byte.
            if (k != i && d2 >= kMinPairLength * kMinPairLength && d2 <= kMaxPairLength * kMaxPairLength)
                near.emplace_back(d2, int(k));
        }
        const size_t keep = std::min<size_t>(kNeighbours, near.size());
        std::partial_sort(near.begin(), near.begin() + long(keep), near.end());
        for (size_t k = 0; k < keep; ++k) {
            const auto j = size_t(near[k].second);
            // The indices fit uint8_t because at most kMaxPoints (50) points remain.
            found.emplace_back(uint8_t(std::min(i, j)), uint8_t(std::max(i, j)));
        }
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());

    m_pairs.reserve(found.size());
    for (const auto &[ia, ib] : found) {
        const Point &a = m_points[ia], &b = m_points[ib];
        const double dx = int(b.x) - a.x, dy = int(b.y) - a.y;
        const double length = std::hypot(dx, dy);
        const uint8_t line = lineAngle(dx, dy);
        const auto angleA = uint8_t(a.dir - line), angleB = uint8_t(b.dir - line);
        const int key =
            pairKey(lengthBin(length), angleA >> kAngleBinShift, angleB >> kAngleBinShift, line >> kAngleBinShift);
        m_pairs.push_back({uint16_t(key), uint8_t(std::lround(2 * length)), line, ia, ib});
    }
    std::sort(m_pairs.begin(), m_pairs.end(), [](const Pair &l, const Pair &r) { return l.key < r.key; });
    m_points.shrink_to_fit();
}

size_t PreparedFinger::heapBytes() const
{
    // Capacity rather than size is counted, since reserved room is held too.
    return m_points.capacity() * sizeof(Point) + m_pairs.capacity() * sizeof(Pair);
}

}  // namespace match
