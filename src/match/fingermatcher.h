// Comparing fingers: one probe against many stored fingers.
//
// The probe is prepared once for a whole search: every pair of neighbouring
// minutiae it has is entered, under each key its tolerances reach, into a
// table, and its points are turned in advance through every rotation the
// matcher allows. A comparison then looks up each pair of the stored finger
// in that table; a pair found there proposes where the probe lies on the
// stored finger (rotation and shift), and the proposals are counted in a grid
// of shifts. Fingers whose proposals agree too little end there, which is
// the fate of nearly every other person's finger. For the rest, the probe is
// laid onto the stored finger as the agreeing proposals say, its minutiae are
// paired with the stored ones within distance and direction tolerances, the
// alignment is fitted to the pairs once more, and the score follows from how
// many minutiae of both fingers found a partner.
#pragma once

#include "match/preparedfinger.h"

#include <cstdint>
#include <vector>

namespace match {

// How far the matcher follows a finger laid on differently: 21 256ths of a
// turn (about 30 degrees) of rotation either way, and 8 mm of shift of the
// probe's centre along either axis.
constexpr int kMaxRotationSteps = 21;
constexpr int kMaxShiftTenthMm = 80;

// The highest score; two placements of one finger score far above the
// duplicate threshold, different fingers far below it.
constexpr int kMaxScore = 100;

class FingerProbe
{
public:
    explicit FingerProbe(PreparedFinger finger);

    const PreparedFinger &finger() const { return m_finger; }

private:
    friend class FingerComparer;

    // One pair in one direction (from point first to the other).
    struct Entry
    {
        uint8_t halfLength;
        uint8_t line;
        uint8_t angleFirst, angleSecond;  // directions relative to the line
        uint8_t first;
        uint8_t unused;
    };

    PreparedFinger m_finger;
    float m_centreX = 0, m_centreY = 0;
    std::vector<uint16_t> m_offsets;  // entries of key k: m_offsets[k] .. m_offsets[k + 1]
    std::vector<Entry> m_entries;
    // The points turned about the centre, per rotation step: x, y in 0.1 mm.
    std::vector<int16_t> m_turned;
};

// What one comparison found, for tests and tuning; score is what counts.
struct Comparison
{
    int score = 0;   // 0..kMaxScore
    int votes = 0;   // proposals agreeing on the best alignment
    int paired = 0;  // minutiae paired under it
};

// Compares probes with stored fingers. Holds the working memory of its
// comparisons, so one comparer serves one thread at a time.
class FingerComparer
{
public:
    FingerComparer();

    Comparison compare(const FingerProbe &probe, const PreparedFinger &stored);

private:
    struct Proposal
    {
        int8_t rotation;
        int16_t x, y;
        uint16_t cell;
    };
    struct Alignment
    {
        double rotation = 0, x = 0, y = 0;  // radians; where the probe's centre lands
    };

    int pairPoints(const FingerProbe &probe, const PreparedFinger &stored, const Alignment &alignment, bool keepPairs);
    Alignment fitPairs(const FingerProbe &probe, const PreparedFinger &stored) const;

    std::vector<uint16_t> m_grid;
    std::vector<uint32_t> m_matches;  // stored pair << 16 | probe entry
    size_t m_matchCount = 0;
    std::vector<Proposal> m_proposals;
    std::vector<uint32_t> m_candidates;
    std::vector<std::pair<uint8_t, uint8_t>> m_pairs;
    std::vector<float> m_x, m_y;
    std::vector<uint8_t> m_dir;
};

// One comparison of two prepared fingers, for tests and single checks.
Comparison compareFingers(const PreparedFinger &probe, const PreparedFinger &stored);

}  // namespace match
