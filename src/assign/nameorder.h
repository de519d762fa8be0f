// Persons in German name order, kept from one reading to the next: a window
// that reads the same persons again pays a step per person instead of a sort
// of thousands of names, and persons added or renamed since (by another
// station, say) are placed among the others by binary search. The rows of the
// last order are moved over where no one else holds them any longer (the
// window let go of its list first), so that a new order of 100,000 persons
// does not touch each person's name again: in name order the names lie all
// over the heap, and touching them cost a cache miss per person.
#pragma once

#include "assign/personrecords.h"
#include "data/germanorder.h"

#include <vector>

class NameOrderCache
{
public:
    // byPid in ascending numbers, and for each of its rows the row of the
    // reading this cache ordered last that it continues unchanged (the same
    // number and name), or -1; returns the same rows by name, equal names by
    // number.
    QVector<PersonRow> follow(const QVector<PersonRow> &byPid, const std::vector<int> &continues);
    // The rows of the last order.
    const QVector<PersonRow> &rows() const { return m_byName; }
    // Whether a reading has been ordered: from then on each one is followed.
    bool ordered() const { return m_ordered; }

private:
    void sortAll(const QVector<PersonRow> &byPid, std::vector<int> &sequence) const;
    bool before(const PersonRow &a, const PersonRow &b) const;

    GermanNameOrder m_order;
    std::vector<int> m_position;  // where row i of the last reading stands in name order
    QVector<PersonRow> m_byName;  // the last order returned (shared with the caller while it holds it)
    bool m_ordered = false;
};
