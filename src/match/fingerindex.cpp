/*
 * Keeps the entries contiguous in m_entries, with m_positions mapping each key to its entry's
 * index; every change keeps both in step. Insertion appends a new key or replaces the entry in
 * place. Removal fills the hole with the last entry, and move, take and renumbering are built from
 * remove and insert. A search compares the probe with every entry using one comparer and sorts the
 * hits.
 */
#include "match/fingerindex.h"

#include <algorithm>

namespace match {

void FingerIndex::insert(int32_t pid, int finger, PreparedFinger prepared)
{
    // The index offered is the size before the push, which becomes the new entry's index; for a
    // key already present emplace keeps the old index.
    const auto [it, added] = m_positions.emplace(key(pid, finger), m_entries.size());
    if (added)
        m_entries.push_back({pid, finger, std::move(prepared)});
    else
        m_entries[it->second].prepared = std::move(prepared);
}

bool FingerIndex::remove(int32_t pid, int finger)
{
    const auto it = m_positions.find(key(pid, finger));
    if (it == m_positions.end())
        return false;
    const size_t at = it->second;
    m_positions.erase(it);
    // The last entry takes the free place, so entries stay contiguous.
    if (at + 1 != m_entries.size()) {
        // E.g. entries A,B,C and A removed at 0: C moves to 0 and its key is re-pointed to 0,
        // leaving C,B; without this C's position would point past the end.
        m_entries[at] = std::move(m_entries.back());
        m_positions[key(m_entries[at].pid, m_entries[at].finger)] = at;
    }
    m_entries.pop_back();
    return true;
}

int FingerIndex::removePerson(int32_t pid)
{
    int removed = 0;
    // Every finger a key can hold, since the key keeps only the finger's low byte.
    for (int finger = 0; finger <= 255; ++finger)
        removed += remove(pid, finger) ? 1 : 0;
    return removed;
}

bool FingerIndex::move(int32_t pid, int finger, int32_t newPid, int newFinger)
{
    const auto it = m_positions.find(key(pid, finger));
    if (it == m_positions.end())
        return false;
    if (pid == newPid && finger == newFinger)
        return true;
    // Taken out first because remove may move another entry into this slot.
    PreparedFinger prepared = std::move(m_entries[it->second].prepared);
    remove(pid, finger);
    // Replaces any entry already under the new key.
    insert(newPid, newFinger, std::move(prepared));
    return true;
}

int FingerIndex::renumberPerson(int32_t pid, int32_t newPid)
{
    if (pid == newPid)
        return 0;
    int moved = 0;
    for (int finger = 0; finger <= 255; ++finger)
        moved += move(pid, finger, newPid, finger) ? 1 : 0;
    return moved;
}

std::optional<PreparedFinger> FingerIndex::take(int32_t pid, int finger)
{
    const auto it = m_positions.find(key(pid, finger));
    if (it == m_positions.end())
        return std::nullopt;
    PreparedFinger prepared = std::move(m_entries[it->second].prepared);
    remove(pid, finger);
    return prepared;
}

void FingerIndex::clear()
{
    m_entries.clear();
    m_positions.clear();
}

bool FingerIndex::contains(int32_t pid, int finger) const
{
    return m_positions.count(key(pid, finger)) != 0;
}

size_t FingerIndex::heapBytes() const
{
    // Counts reserved slots, not only used ones.
    size_t bytes = m_entries.capacity() * sizeof(Entry);
    for (const Entry &e : m_entries)
        bytes += e.prepared.heapBytes();
    // A node of the position map: the key, the index and the bucket's link.
    return bytes + m_positions.size() * (sizeof(uint64_t) + 2 * sizeof(size_t)) +
           m_positions.bucket_count() * sizeof(void *);
}

std::vector<FingerHit> FingerIndex::search(const FingerProbe &probe, int threshold,
                                           std::optional<int32_t> excludePid) const
{
    std::vector<FingerHit> hits;
    FingerComparer comparer;
    for (const Entry &e : m_entries) {
        if (excludePid && e.pid == *excludePid)
            continue;
        const int score = comparer.compare(probe, e.prepared).score;
        // A zero threshold still demands a score of at least 1.
        if (score >= std::max(threshold, 1))
            hits.push_back({e.pid, e.finger, score});
    }
    std::sort(hits.begin(), hits.end(), [](const FingerHit &l, const FingerHit &r) {
        if (l.score != r.score)
            return l.score > r.score;
        // Equal scores are ordered by number, then finger, so the order is the same on every run.
        return l.pid != r.pid ? l.pid < r.pid : l.finger < r.finger;
    });
    return hits;
}

}  // namespace match
