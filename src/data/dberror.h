#pragma once

#include "data/stationerror.h"

// An error of the database layer, carrying the driver's text.
class DbError : public StationError
{
public:
    using StationError::StationError;
};
