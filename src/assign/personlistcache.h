// What a window keeps of its last reading of the persons, so that the next
// reading builds on it: the rows in number order, whose names are taken over
// where they did not change (a comparison per person instead of a new text,
// and no old text to free), and their German name order.
#pragma once

#include "assign/nameorder.h"

struct PersonListCache
{
    QVector<PersonRow> byPid;  // shares its rows with the window's list
    NameOrderCache nameOrder;  // the same rows by name, always of this reading
    bool reading = false;      // a reading is waiting for its rows
};
