// The station's own table: the audit trail of every write the station makes.
// Its name carries the prefix pelvar_, which marks the tables that belong to
// the station and not to the Kolv software (the stand-in service's own tables
// carry service_). kolv-setup creates it with the Kolv tables; the station
// creates it where an older installation lacks it (data/trail.h).
#pragma once

#include "data/kolvinstallation.h"

#include <QStringList>

namespace data {

inline QString trailTable()
{
    return QStringLiteral("pelvar_protokoll");
}

// The table and its indexes, on either engine; identifiers unquoted.
QStringList trailTableStatements(kolv::Engine engine);

}  // namespace data
