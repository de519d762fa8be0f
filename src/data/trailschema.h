// The station's own table: the audit trail of every write the station makes.
// Its name carries the prefix pelvar_, which marks the tables that belong to
// the station and not to the Kolv software (the stand-in service's own tables
// carry service_). kolv-setup creates it with the Kolv tables; the station
// creates it where an older installation lacks it (data/trail.h).
//
// Every entry carries a chain value (data/trailchain.h). On the server a
// trigger of the table computes it, and stamps who and when from the
// server's own view (the login role, the client's address, the server's
// clock), so that no station's word is needed for them; on SQLite the
// station computes it while it holds the file's write lock.
#pragma once

#include "data/kolvinstallation.h"

#include <QStringList>

namespace data {

inline QString trailTable()
{
    return QStringLiteral("pelvar_protokoll");
}

// The table and its indexes, on either engine; identifiers unquoted. On the
// server also the trigger function that chains and stamps every entry.
QStringList trailTableStatements(kolv::Engine engine);

// Adds the chain's and the server's columns (and on the server the trigger)
// to a trail made before them. Entries already there stay unchained; the
// chain begins with the first entry written after.
QStringList trailUpgradeStatements(kolv::Engine engine);

// The trigger function and its trigger (server only); replaces older ones.
QStringList trailTriggerStatements();

// The server's function that shortens the trail, pelvar_protokoll_kuerzen(bis):
// removes the entries up to number bis and writes an entry that says what
// went and the chain value of the last entry removed, from which the check
// goes on. Only the role of the same name may run it (data/rights.h).
QStringList trailShortenStatements();

// The action code of the entry that shortening the trail writes.
inline QString trailShortenedCode()
{
    return QStringLiteral("trail_shortened");
}

}  // namespace data
