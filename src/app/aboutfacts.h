// What "Über Quorvel-Pelvar" and `quorvel-pelvar --version` tell: enough for
// a support call to know which program, built from what, on which Qt, with
// which database and module library, and who is signed in. The lines are
// plain text so that the dialog, the command line and the tests share them.
#pragma once

#include "app/installlayout.h"

#include <QString>
#include <QStringList>

class QSqlDatabase;
struct Station;

namespace app {

struct AboutFacts
{
    QString version;       // the program's version
    QString commit;        // the commit it was built from
    QString qtVersion;     // Qt's version at run time
    QString database;      // engine and server version, or why it is not known
    QString kolvFolder;    // the Kolv installation's folder, or empty
    QString settingsFile;  // data.ini
    bool installed = false;
    QString moduleLibrary;  // the library file
    QString moduleVersion;  // its version, or what identifies it
    QString account;        // the signed-in account
};

// "Label: value" lines, German, in the order a support call asks.
QStringList aboutLines(const AboutFacts &facts);
// All of it on one line, to paste into a support request.
QString supportLine(const AboutFacts &facts);

// The program's version and the commit it was built from.
QString programVersion();
QString buildCommit();

// The engine and its version of an open connection ("SQLite 3.46.1",
// "PostgreSQL 17.2"); the driver's text when asking fails.
QString databaseVersion(const QSqlDatabase &db);

// The module library in libraryDir: its file, and a version. The simulator
// is built with the program and says so; a maker's library names no version
// through its functions, so its file's date and size identify it.
void describeModuleLibrary(const QString &libraryDir, QString *file, QString *version);

// The facts of the running station: its open connection, its installation.
AboutFacts factsOfStation(const InstallLayout &layout, const Station &station);
// The facts without a running station, for --version: the installation from
// data.ini, the server asked on a connection of its own (bounded by the
// connection timeout), an SQLite file left untouched.
AboutFacts factsFromFiles(const InstallLayout &layout);

}  // namespace app
