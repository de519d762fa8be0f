// What a window keeps of its last reading of the persons, so that the next
// reading builds on it: the rows in number order, whose names are taken over
// where they did not change (a comparison per person instead of a new text,
// and no old text to free), and their German name order. On a server the
// next reading reads only the rows written since this one began
// (changedpersons.h).
#pragma once

#include "assign/changedpersons.h"
#include "assign/nameorder.h"

struct PersonListCache
{
    QVector<PersonRow> byPid;      // shares its rows with the window's list
    NameOrderCache nameOrder;      // the same rows by name, always of this reading
    bool reading = false;          // a reading is waiting for its rows
    assign::ServerReadMark since;  // where the last reading began, on a server
    bool onlyWritten = false;      // the last reading read only the rows written since the one before
};
