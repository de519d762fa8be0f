#include "match/fingermatcher.h"

#include "match/matchgeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace match {

using namespace geometry;

namespace {

// A pair of the probe matches a stored pair when the lengths differ by at
// most 0.35 mm and 4 % (the skin stretches), and the directions relative to
// the joining line by at most 28 degrees. Wide enough for placements of poor
// quality; what that lets through by chance, the grid and the pairing of the
// minutiae sort out.
constexpr int kPairAngleTolerance = 20;
constexpr int halfLengthTolerance(int halfLength)
{
    return 7 + halfLength / 25;
}

// The keys one pair of the probe is entered under: the length bins and the
// bins of the three directions its tolerances reach (the line's window of
// +-21 steps is the widest). Entries are counted in 16 bits, which the
// largest probe (50 minutiae, 4 pairs each) must fit.
constexpr int kMaxLengthBinsReached = halfLengthTolerance(2 * kMaxPairLength) / kLengthBin + 2;
constexpr int kMaxAngleBinsReached = (2 * kMaxRotationSteps) / (256 / kAngleBins) + 2;
static_assert(PreparedFinger::kMaxPoints * kNeighbours * 2 * kMaxLengthBinsReached * kMaxAngleBinsReached *
                      kMaxAngleBinsReached * kMaxAngleBinsReached <=
                  65535,
              "a probe's table of pairs outgrows its 16-bit offsets");

// The grid of proposed shifts: cells of 1.6 mm; each proposal counts in the
// four cells whose centres are nearest, so a cell counts the proposals in a
// 3.2 mm square around its centre.
constexpr int kCell = 16;
constexpr int kGridOrigin = kMaxShiftTenthMm + kCell;
constexpr int kGridSide = (2 * kGridOrigin) / kCell + 2;

// Proposals of one alignment also agree on the rotation, within 8.4 degrees.
constexpr int kRotationAgreement = 6;
constexpr int kRotationValues = 2 * kMaxRotationSteps + 1;

// Below this many agreeing proposals the comparison ends with score 0.
constexpr int kMinVotes = 9;

// Minutiae pair up within 0.8 mm and 33.75 degrees.
constexpr float kPairRadius = 8;
constexpr int kPairDirection = 24;

constexpr int kMinPoints = 3;

// The angle bins an angle reaches within a tolerance either way.
struct AngleBins
{
    int bin[4];
    int count = 0;
    const int *begin() const { return bin; }
    const int *end() const { return bin + count; }
};

AngleBins binsAround(uint8_t angle, int tolerance)
{
    AngleBins bins;
    const int low = (int(angle) - tolerance) >> kAngleBinShift, high = (int(angle) + tolerance) >> kAngleBinShift;
    for (int b = low; b <= high && bins.count < 4; ++b)
        bins.bin[bins.count++] = b & (kAngleBins - 1);
    return bins;
}

}  // namespace

FingerProbe::FingerProbe(PreparedFinger finger) : m_finger(std::move(finger))
{
    const auto &points = m_finger.points();
    const int n = m_finger.minutiaCount();
    for (const auto &p : points) {
        m_centreX += p.x;
        m_centreY += p.y;
    }
    if (n > 0) {
        m_centreX = std::round(m_centreX / float(n));
        m_centreY = std::round(m_centreY / float(n));
    }

    m_turned.resize(size_t(kRotationValues * n * 2));
    for (int r = 0; r < kRotationValues; ++r) {
        const double angle = (r - kMaxRotationSteps) * kStepRadians;
        const double c = std::cos(angle), s = std::sin(angle);
        for (int i = 0; i < n; ++i) {
            const double x = points[size_t(i)].x - m_centreX, y = points[size_t(i)].y - m_centreY;
            m_turned[size_t((r * n + i) * 2)] = int16_t(std::lround(c * x - s * y));
            m_turned[size_t((r * n + i) * 2 + 1)] = int16_t(std::lround(s * x + c * y));
        }
    }

    // Both directions of every pair, under every key within its tolerances.
    std::vector<std::pair<uint16_t, Entry>> keyed;
    for (const auto &pair : m_finger.pairs()) {
        for (int direction = 0; direction < 2; ++direction) {
            // Seen from the other end the line turns by half a turn.
            Entry e;
            e.halfLength = pair.halfLength;
            e.line = uint8_t(pair.line + (direction ? 128 : 0));
            e.first = direction ? pair.b : pair.a;
            e.unused = 0;
            e.angleFirst = uint8_t(points[e.first].dir - e.line);
            e.angleSecond = uint8_t(points[direction ? pair.a : pair.b].dir - e.line);

            const int tolerance = halfLengthTolerance(pair.halfLength);
            const int lowBin = lengthBin(std::max(0, pair.halfLength - tolerance) / 2.0);
            const int highBin = lengthBin((pair.halfLength + tolerance) / 2.0);
            for (int l = lowBin; l <= highBin; ++l)
                for (int a : binsAround(e.angleFirst, kPairAngleTolerance))
                    for (int b : binsAround(e.angleSecond, kPairAngleTolerance))
                        for (int r : binsAround(e.line, kMaxRotationSteps))
                            keyed.emplace_back(uint16_t(pairKey(l, a, b, r)), e);
        }
    }
    m_offsets.assign(kKeyCount + 1, 0);
    for (const auto &k : keyed)
        ++m_offsets[size_t(k.first) + 1];
    for (size_t k = 1; k < m_offsets.size(); ++k)
        m_offsets[k] += m_offsets[k - 1];
    m_entries.resize(keyed.size());
    std::vector<uint32_t> fill(m_offsets.begin(), m_offsets.end() - 1);
    for (const auto &k : keyed)
        m_entries[fill[k.first]++] = k.second;
}

FingerComparer::FingerComparer() : m_grid(size_t(kGridSide * kGridSide), 0) {}

Comparison FingerComparer::compare(const FingerProbe &probe, const PreparedFinger &stored)
{
    Comparison result;
    const int n = probe.m_finger.minutiaCount();
    const auto &points = stored.points();
    if (n < kMinPoints || stored.minutiaCount() < kMinPoints)
        return result;

    // Proposals from the pairs both fingers have.
    m_proposals.clear();
    std::fill(m_grid.begin(), m_grid.end(), 0);
    const uint16_t *offsets = probe.m_offsets.data();
    const FingerProbe::Entry *entries = probe.m_entries.data();
    const int16_t *turned = probe.m_turned.data();
    const int centreX = int(probe.m_centreX), centreY = int(probe.m_centreY);
    uint16_t best = 0;
    int bestCell = -1;
    // First the pairs of both fingers that agree in length and in the
    // directions relative to their line, without a branch per entry: which
    // entries agree is a matter of chance, and guessing it wrong costs more
    // than the test.
    m_matchCount = 0;
    const auto &pairs = stored.pairs();
    const uint32_t pairCount = uint32_t(pairs.size());
    for (uint32_t k = 0; k < pairCount; ++k) {
        const PreparedFinger::Pair &pair = pairs[k];
        const uint32_t from = offsets[pair.key], to = offsets[pair.key + 1];
        if (from == to)
            continue;
        const auto angleFirst = uint8_t(points[pair.a].dir - pair.line);
        const auto angleSecond = uint8_t(points[pair.b].dir - pair.line);
        const int tolerance = halfLengthTolerance(pair.halfLength);
        if (m_matches.size() < m_matchCount + (to - from))
            m_matches.resize(2 * (m_matchCount + (to - from)));
        uint32_t *out = m_matches.data() + m_matchCount;
        for (uint32_t i = from; i < to; ++i) {
            const FingerProbe::Entry &e = entries[i];
            const bool agree = (std::abs(int(e.halfLength) - int(pair.halfLength)) <= tolerance) &
                               (std::abs(angleDifference(angleFirst, e.angleFirst)) <= kPairAngleTolerance) &
                               (std::abs(angleDifference(angleSecond, e.angleSecond)) <= kPairAngleTolerance) &
                               (std::abs(angleDifference(pair.line, e.line)) <= kMaxRotationSteps);
            *out = k << 16 | i;
            out += agree;
        }
        m_matchCount = size_t(out - m_matches.data());
    }

    // Each agreeing pair proposes a rotation and shift; they are counted in the grid.
    for (size_t m = 0; m < m_matchCount; ++m) {
        const uint32_t match = m_matches[m];
        const PreparedFinger::Pair &pair = stored.pairs()[match >> 16];
        const FingerProbe::Entry &e = entries[match & 0xFFFF];
        const PreparedFinger::Point &first = points[pair.a];
        const int rotation = angleDifference(pair.line, e.line);
        const int16_t *t = turned + ((rotation + kMaxRotationSteps) * n + e.first) * 2;
        const int shiftX = first.x - t[0] - centreX, shiftY = first.y - t[1] - centreY;
        if (std::abs(shiftX) > kMaxShiftTenthMm || std::abs(shiftY) > kMaxShiftTenthMm)
            continue;
        const int u = (shiftX + kGridOrigin - kCell / 2) / kCell, v = (shiftY + kGridOrigin - kCell / 2) / kCell;
        const int cell = u * kGridSide + v;
        for (int c : {cell, cell + 1, cell + kGridSide, cell + kGridSide + 1}) {
            if (++m_grid[size_t(c)] > best) {
                best = m_grid[size_t(c)];
                bestCell = c;
            }
        }
        m_proposals.push_back({int8_t(rotation), int16_t(shiftX), int16_t(shiftY), uint16_t(cell)});
    }
    if (best < kMinVotes)
        return result;

    // The proposals around the best shift that also agree on the rotation.
    int rotations[kRotationValues] = {};
    const int bu = bestCell / kGridSide, bv = bestCell % kGridSide;
    auto inBestCell = [&](const Proposal &p) {
        const int u = p.cell / kGridSide, v = p.cell % kGridSide;
        return (u == bu || u + 1 == bu) && (v == bv || v + 1 == bv);
    };
    for (const Proposal &p : m_proposals)
        if (inBestCell(p))
            ++rotations[p.rotation + kMaxRotationSteps];
    int bestRotation = 0, bestSupport = -1;
    for (int r = 0; r < kRotationValues; ++r) {
        int support = 0;
        for (int d = std::max(0, r - kRotationAgreement); d <= std::min(kRotationValues - 1, r + kRotationAgreement);
             ++d)
            support += rotations[d];
        if (support > bestSupport) {
            bestSupport = support;
            bestRotation = r - kMaxRotationSteps;
        }
    }
    Alignment alignment;
    int votes = 0;
    for (const Proposal &p : m_proposals) {
        if (!inBestCell(p) || std::abs(p.rotation - bestRotation) > kRotationAgreement)
            continue;
        alignment.rotation += p.rotation;
        alignment.x += p.x;
        alignment.y += p.y;
        ++votes;
    }
    result.votes = votes;
    if (votes < kMinVotes)
        return result;
    alignment.rotation = alignment.rotation / votes * kStepRadians;
    alignment.x = alignment.x / votes + centreX;
    alignment.y = alignment.y / votes + centreY;

    int paired = pairPoints(probe, stored, alignment, true);
    if (m_pairs.size() >= 3)
        paired = std::max(paired, pairPoints(probe, stored, fitPairs(probe, stored), false));
    result.paired = paired;
    const int total = n + stored.minutiaCount();
    result.score = int(std::lround(double(kMaxScore) * 2 * paired / total));
    return result;
}

int FingerComparer::pairPoints(const FingerProbe &probe, const PreparedFinger &stored, const Alignment &alignment,
                               bool keepPairs)
{
    const auto &probePoints = probe.m_finger.points();
    const auto &points = stored.points();
    const double c = std::cos(alignment.rotation), s = std::sin(alignment.rotation);
    const int turn = int(std::lround(alignment.rotation / kStepRadians));
    m_candidates.clear();
    for (size_t i = 0; i < probePoints.size(); ++i) {
        const double px = probePoints[i].x - probe.m_centreX, py = probePoints[i].y - probe.m_centreY;
        const float x = float(c * px - s * py + alignment.x), y = float(s * px + c * py + alignment.y);
        const uint8_t dir = uint8_t(probePoints[i].dir + turn);
        for (size_t j = 0; j < points.size(); ++j) {
            const float dx = x - points[j].x, dy = y - points[j].y;
            const float d2 = dx * dx + dy * dy;
            if (d2 > kPairRadius * kPairRadius)
                continue;
            const int da = std::abs(angleDifference(dir, points[j].dir));
            if (da > kPairDirection)
                continue;
            const float cost = d2 / (kPairRadius * kPairRadius) + float(da) / kPairDirection;
            m_candidates.push_back(uint32_t(cost * 8000) << 16 | uint32_t(i) << 8 | uint32_t(j));
        }
    }
    std::sort(m_candidates.begin(), m_candidates.end());
    uint8_t usedProbe[256] = {}, usedStored[256] = {};
    int paired = 0;
    if (keepPairs)
        m_pairs.clear();
    for (uint32_t candidate : m_candidates) {
        const uint8_t i = uint8_t(candidate >> 8), j = uint8_t(candidate);
        if (usedProbe[i] || usedStored[j])
            continue;
        usedProbe[i] = usedStored[j] = 1;
        ++paired;
        if (keepPairs)
            m_pairs.emplace_back(i, j);
    }
    return paired;
}

// The rotation and shift that carry the paired probe minutiae onto their
// partners best, in the least-squares sense.
FingerComparer::Alignment FingerComparer::fitPairs(const FingerProbe &probe, const PreparedFinger &stored) const
{
    const auto &probePoints = probe.m_finger.points();
    const auto &points = stored.points();
    double px = 0, py = 0, sx = 0, sy = 0;
    for (const auto &[i, j] : m_pairs) {
        px += probePoints[i].x - probe.m_centreX;
        py += probePoints[i].y - probe.m_centreY;
        sx += points[j].x;
        sy += points[j].y;
    }
    const double count = double(m_pairs.size());
    px /= count, py /= count, sx /= count, sy /= count;
    double dot = 0, cross = 0;
    for (const auto &[i, j] : m_pairs) {
        const double ax = probePoints[i].x - probe.m_centreX - px, ay = probePoints[i].y - probe.m_centreY - py;
        const double bx = points[j].x - sx, by = points[j].y - sy;
        dot += ax * bx + ay * by;
        cross += ax * by - ay * bx;
    }
    Alignment a;
    a.rotation = std::atan2(cross, dot);
    const double c = std::cos(a.rotation), s = std::sin(a.rotation);
    a.x = sx - (c * px - s * py);
    a.y = sy - (s * px + c * py);
    return a;
}

Comparison compareFingers(const PreparedFinger &probe, const PreparedFinger &stored)
{
    FingerComparer comparer;
    return comparer.compare(FingerProbe(probe), stored);
}

}  // namespace match
