// The stored fingers of a site, prepared and kept in memory for the duplicate
// check and the search by finger: one entry per (personnel number, finger).
//
// Entries are added, replaced, moved and removed as templates are stored,
// renumbered, moved to another finger or deleted, here or by another station,
// so that a search never prepares a template again. A search compares the
// probe with every entry in turn on the calling thread.
//
// Not thread-safe: changes and searches must not overlap. Preparing templates
// (readTemplate, PreparedFinger) needs no index and may run on any thread.
#pragma once

#include "match/fingermatcher.h"
#include "match/preparedfinger.h"

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace match {

struct FingerHit
{
    int32_t pid = 0;
    int finger = 0;
    int score = 0;  // 0..kMaxScore

    bool operator==(const FingerHit &o) const { return pid == o.pid && finger == o.finger && score == o.score; }
};

class FingerIndex
{
public:
    // Enters a stored finger, replacing the entry of the same person and finger.
    void insert(int32_t pid, int finger, PreparedFinger prepared);
    // False when there was no such entry.
    bool remove(int32_t pid, int finger);
    // The number of entries removed.
    int removePerson(int32_t pid);
    // Moves an entry to another person or finger (a renumbering, a finger
    // moved on the change dialog), replacing what was there; false when there
    // was no entry to move.
    bool move(int32_t pid, int finger, int32_t newPid, int newFinger);
    // All of a person's entries to a new number; the number of entries moved.
    int renumberPerson(int32_t pid, int32_t newPid);
    // Takes an entry out with its prepared finger, for a caller that finds it
    // stored under another key (a swap of two fingers cannot go by move()).
    std::optional<PreparedFinger> take(int32_t pid, int finger);
    void clear();

    // One entry's key: the number and the finger (0..255, a template's byte 8).
    static uint64_t key(int32_t pid, int finger) { return uint64_t(uint32_t(pid)) << 8 | uint8_t(finger); }
    static int32_t pidOf(uint64_t key) { return int32_t(uint32_t(key >> 8)); }
    static int fingerOf(uint64_t key) { return int(key & 0xff); }

    bool contains(int32_t pid, int finger) const;
    size_t size() const { return m_entries.size(); }
    // The memory the entries hold, for the benchmark's account.
    size_t heapBytes() const;

    // The entries whose score against the probe reaches threshold (at least
    // 1: a score of 0 says nothing agreed), the best first (equal scores by
    // number and finger); the entries of excludePid, when given, are not
    // compared.
    std::vector<FingerHit> search(const FingerProbe &probe, int threshold,
                                  std::optional<int32_t> excludePid = std::nullopt) const;

private:
    struct Entry
    {
        int32_t pid;
        int finger;
        PreparedFinger prepared;
    };
    std::vector<Entry> m_entries;
    std::unordered_map<uint64_t, size_t> m_positions;  // key -> index into m_entries
};

}  // namespace match
