#include "match/storedfingers.h"

#include <QHashFunctions>
#include <optional>

namespace match {

namespace {

// The header: the personnel number (0-7) and the finger (8), rewritten when a
// template is renumbered or moved to another finger.
constexpr int kHeaderBytes = 9;

}  // namespace

uint64_t StoredFingers::contentsOf(int format, QByteArrayView bytes)
{
    const QByteArrayView body = bytes.size() > kHeaderBytes ? bytes.sliced(kHeaderBytes) : QByteArrayView();
    const size_t seed = size_t(uint32_t(format + 1) * 0x9e3779b9u) ^ size_t(bytes.size());
    uint64_t contents = qHashBits(body.data(), size_t(body.size()), seed);
    // Where a hash is 32 bits wide, a second one with another seed fills the
    // upper half: 32 bits alone would let two of a site's templates collide.
    if constexpr (sizeof(size_t) < sizeof(uint64_t))
        contents = contents << 32 | qHashBits(body.data(), size_t(body.size()), seed ^ 0x5bd1e995u);
    return contents;
}

StoredFingers::Reading::Reading(const StoredFingers &known) : m_known(known)
{
    ++m_known.m_reading;
}

void StoredFingers::Reading::add(int32_t pid, int finger, int format, QByteArrayView bytes)
{
    ++m_changes.rows;
    // Byte 8 of a template holds the finger; a finger number beyond it
    // cannot be a template's finger, nor a key of the index.
    if (finger < 0 || finger > 255) {
        ++m_changes.unkeyed;
        return;
    }
    const uint64_t key = FingerIndex::key(pid, finger);
    const uint64_t contents = contentsOf(format, bytes);
    const auto known = m_known.m_known.find(key);
    if (known != m_known.m_known.end()) {
        known->second.seen = m_known.m_reading;
        if (known->second.contents == contents)
            return;
        m_changes.gone.push_back(key);
    }
    m_arrived.push_back({pid, finger, format, bytes.toByteArray(), contents});
}

StoredChanges StoredFingers::Reading::finish()
{
    for (const auto &[key, known] : m_known.m_known)
        if (known.seen != m_known.m_reading)
            m_changes.gone.push_back(key);
    // What left a key may have arrived under another one.
    std::unordered_multimap<uint64_t, uint64_t> left;  // contents -> key
    for (uint64_t key : m_changes.gone)
        left.emplace(m_known.m_known.at(key).contents, key);
    for (StoredRow &row : m_arrived) {
        const auto from = left.find(row.contents);
        if (from != left.end()) {
            m_changes.moves.emplace_back(from->second, FingerIndex::key(row.pid, row.finger));
            left.erase(from);
        } else {
            m_changes.toPrepare.push_back(std::move(row));
        }
    }
    m_arrived.clear();
    return std::move(m_changes);
}

void StoredFingers::apply(const StoredChanges &changes, std::vector<ReadTemplate> prepared)
{
    // Moved templates are taken out before anything is removed or put in:
    // two fingers that swapped places would otherwise overwrite each other.
    struct Carried
    {
        uint64_t to;
        Known known;
        std::optional<PreparedFinger> finger;
    };
    std::vector<Carried> carried;
    for (const auto &[from, to] : changes.moves) {
        const auto known = m_known.find(from);
        if (known == m_known.end())
            continue;
        carried.push_back({to, known->second, m_index.take(FingerIndex::pidOf(from), FingerIndex::fingerOf(from))});
    }
    for (uint64_t key : changes.gone) {
        m_index.remove(FingerIndex::pidOf(key), FingerIndex::fingerOf(key));
        m_known.erase(key);
    }
    for (Carried &c : carried) {
        m_known[c.to] = c.known;
        if (c.finger)
            m_index.insert(FingerIndex::pidOf(c.to), FingerIndex::fingerOf(c.to), std::move(*c.finger));
    }
    for (size_t i = 0; i < changes.toPrepare.size() && i < prepared.size(); ++i) {
        const StoredRow &row = changes.toPrepare[i];
        ReadTemplate &read = prepared[i];
        m_known[FingerIndex::key(row.pid, row.finger)] = {row.contents, read.status, 0};
        if (read.status == ReadStatus::Read)
            m_index.insert(row.pid, row.finger, std::move(read.finger));
        else
            m_index.remove(row.pid, row.finger);
    }
    m_rows = changes.rows;
    m_unkeyed = changes.unkeyed;
}

int StoredFingers::unread() const
{
    return m_unkeyed + int(m_known.size() - m_index.size());
}

int StoredFingers::unread(ReadStatus status) const
{
    int count = 0;
    for (const auto &entry : m_known)
        count += entry.second.status == status ? 1 : 0;
    return count;
}

}  // namespace match
