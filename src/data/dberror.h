#pragma once

#include "data/stationerror.h"

// An error of the database layer, carrying the driver's text.
class DbError : public StationError
{
public:
    using StationError::StationError;
};

// The database server cannot be reached at the moment: a connection attempt
// is under way or the next one is due later. Thrown at once, without waiting.
class UnreachableError : public DbError
{
public:
    using DbError::DbError;
};
