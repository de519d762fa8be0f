#include "assign/nameorder.h"

#include <algorithm>
#include <numeric>

bool NameOrderCache::before(const PersonRow &a, const PersonRow &b) const
{
    const int c = m_order.compare(a.name, b.name);
    if (c != 0)
        return c < 0;
    // Equal names keep the reading's order: numbers first, then the rows
    // without a valid number, which the database lists after them.
    if (a.pidValid != b.pidValid)
        return a.pidValid;
    return a.pid < b.pid;
}

void NameOrderCache::sortAll(const QVector<PersonRow> &byPid, std::vector<int> &sequence) const
{
    std::vector<QCollatorSortKey> keys;
    keys.reserve(size_t(byPid.size()));
    for (const PersonRow &row : byPid)
        keys.push_back(m_order.sortKey(row.name));
    sequence.resize(size_t(byPid.size()));
    std::iota(sequence.begin(), sequence.end(), 0);
    // Stable over rows in number order: equal names stay by number.
    std::stable_sort(sequence.begin(), sequence.end(),
                     [&](int a, int b) { return keys[size_t(a)].compare(keys[size_t(b)]) < 0; });
}

QVector<PersonRow> NameOrderCache::follow(const QVector<PersonRow> &byPid, const std::vector<int> &continues)
{
    const int n = int(byPid.size());
    std::vector<int> placed;  // new or renamed rows, by their index in byPid
    // By old position in name order: the row of byPid it became, or -1.
    std::vector<int> oldToNew(size_t(m_byName.size()), -1);
    for (int i = 0; i < n; ++i) {
        // An old row stands for one new row at most; any other is placed.
        const int from = i < int(continues.size()) ? continues[size_t(i)] : -1;
        if (from >= 0 && size_t(from) < m_position.size() && oldToNew[size_t(m_position[size_t(from)])] < 0)
            oldToNew[size_t(m_position[size_t(from)])] = i;
        else
            placed.push_back(i);
    }
    QVector<PersonRow> result;
    result.reserve(n);
    m_position.assign(size_t(n), 0);
    const auto put = [&](int i, PersonRow &&row) {
        m_position[size_t(i)] = int(result.size());
        result.push_back(std::move(row));
    };
    // Many changes: sorting everything again is cheaper than placing each.
    if (m_byName.isEmpty() || placed.size() > size_t(n / 8 + 64)) {
        std::vector<int> sequence;
        sortAll(byPid, sequence);
        for (int i : sequence)
            put(i, PersonRow(byPid[i]));
    } else {
        // The last order, less what is gone, with what is new placed in it.
        // Its rows are taken over as they stand: moved where the caller no
        // longer holds them, copied where it does.
        const bool ours = m_byName.isDetached();
        const auto keep = [&](int k) {
            put(oldToNew[size_t(k)], ours ? std::move(m_byName[k]) : PersonRow(std::as_const(m_byName)[k]));
        };
        std::vector<int> kept;  // old positions still there, ascending
        kept.reserve(size_t(n) - placed.size());
        for (int k = 0; k < int(oldToNew.size()); ++k)
            if (oldToNew[size_t(k)] >= 0)
                kept.push_back(k);
        const auto less = [&](int a, int b) { return before(byPid[a], byPid[b]); };
        std::sort(placed.begin(), placed.end(), less);
        auto from = kept.begin();
        for (int p : placed) {
            const auto at =
                std::lower_bound(from, kept.end(), p, [&](int k, int row) { return less(oldToNew[size_t(k)], row); });
            for (; from != at; ++from)
                keep(*from);
            put(p, PersonRow(byPid[p]));
        }
        for (; from != kept.end(); ++from)
            keep(*from);
    }
    m_byName = result;
    m_ordered = true;
    return result;
}
