// Creates a Kolv installation: the data dictionary daten/kolv.add with the
// tables the station and the Kolv service share, and optionally a demo
// terminal tree. Used by the kolv-setup tool and by the test fixtures.
#pragma once

#include "data/kolvinstallation.h"

#include <QSqlDatabase>
#include <QString>

namespace kolv {

// Creates every table and index in an open, empty database.
// Returns an empty text on success, otherwise the driver's error text.
QString createSchema(QSqlDatabase &db);

// The stand-in service's picture of the terminals, when it is not there yet.
QString createTerminalStore(QSqlDatabase &db);

// Adds the demo terminal tree and the demo settings.
QString addDemoData(QSqlDatabase &db);

// Creates DIR/daten/kolv.add. Refuses (with a message) when it exists
// already. LEGALBASIS, when not empty, is stored as the site's legal basis
// (data/consent.h); kolv-setup starts new sites with consent, the test
// fixtures without a setting, as an installation from before it.
QString createInstallation(const QString &dir, bool demo, const QString &legalBasis = {});

// Creates the tables on the database server named by CONNECT (a libpq
// connection string without password) and writes its description as
// DIR/daten/kolv.add. Refuses when the file exists or the server holds Kolv
// tables already.
QString createServerInstallation(const QString &dir, const QString &connect, bool demo, const QString &legalBasis = {});

// Adds the station's rights (group roles and their grants, data/rights.h)
// to the installation in DIR, which must be on a server; run as the owner of
// its tables. Harmless to run again.
QString addRights(const QString &dir);

}  // namespace kolv
