// The stored fingers of an installation as the duplicate check keeps them:
// the index of prepared fingers, and for every stored row, prepared or not,
// what its template held when the table was last read, so that the next
// reading prepares only what changed.
//
// A refresh reads the whole table row by row into a Reading, which compares
// each row with what is known, changes nothing, and keeps the bytes of the
// rows that need preparing. Those are prepared (readTemplate, on any thread),
// and apply() then brings the index up to date. A template found under
// another number or finger (a renumbering, a finger moved) is recognised by
// its contents, the header left out (bytes 0-8 carry number and finger), and
// its prepared finger goes with it instead of being prepared again.
//
// Not thread-safe, like the index: readings, apply() and searches must not
// overlap.
#pragma once

#include "match/fingerindex.h"
#include "match/storedtemplate.h"

#include <QByteArray>
#include <QByteArrayView>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace match {

// A row whose template is to be prepared.
struct StoredRow
{
    int32_t pid = 0;
    int finger = 0;
    int format = -1;  // as the station reads the row's Datatype; -1: fits no format
    QByteArray bytes;
    uint64_t contents = 0;
};

// What a reading of the table found changed since the last one applied.
struct StoredChanges
{
    std::vector<uint64_t> gone;                        // keys whose known template is no longer there
    std::vector<std::pair<uint64_t, uint64_t>> moves;  // a known template found under another key: from, to
    std::vector<StoredRow> toPrepare;                  // templates not known yet
    int rows = 0;                                      // rows read
    int unkeyed = 0;                                   // rows whose number or finger no index entry can hold

    bool none() const { return gone.empty() && moves.empty() && toPrepare.empty(); }
};

class StoredFingers
{
public:
    class Reading
    {
    public:
        // Only one reading at a time; the stored fingers must not change
        // until it is finished.
        explicit Reading(const StoredFingers &known);

        // One stored row: its number, finger, format and template bytes.
        void add(int32_t pid, int finger, int format, QByteArrayView bytes);
        // A row whose number or finger is not a 32-bit number.
        void addUnkeyed()
        {
            ++m_changes.rows;
            ++m_changes.unkeyed;
        }
        StoredChanges finish();

    private:
        const StoredFingers &m_known;
        StoredChanges m_changes;
        std::vector<StoredRow> m_arrived;  // new keys and new contents under known keys
    };

    // A reading's changes; prepared[i] is what readTemplate gave for
    // changes.toPrepare[i].
    void apply(const StoredChanges &changes, std::vector<ReadTemplate> prepared);

    const FingerIndex &index() const { return m_index; }
    // Rows read at the last reading, and of them those not in the index
    // (a template that could not be read, or a row without a usable key).
    int rows() const { return m_rows; }
    int unread() const;
    // The same for one reason.
    int unread(ReadStatus status) const;
    int unkeyed() const { return m_unkeyed; }

    // What identifies a template's contents: the format and every byte after
    // the header.
    static uint64_t contentsOf(int format, QByteArrayView bytes);

private:
    struct Known
    {
        uint64_t contents = 0;
        ReadStatus status = ReadStatus::WrongLength;
        // The reading that last saw the row.
        mutable uint32_t seen = 0;
    };

    FingerIndex m_index;
    std::unordered_map<uint64_t, Known> m_known;  // by FingerIndex key
    int m_rows = 0;
    int m_unkeyed = 0;
    // Numbers the readings, so that rows not seen by one stand out.
    mutable uint32_t m_reading = 0;
};

}  // namespace match
