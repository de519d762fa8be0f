// Where the station finds its own files, decided from the folder the program
// runs from, so that the same binary works in three places:
//
//   installed   PREFIX/bin/quorvel-pelvar beside PREFIX/share/quorvel-pelvar
//               (the package puts PREFIX at /usr). The data and the guide
//               come from share, the module library from lib/quorvel-pelvar,
//               and data.ini lives in the user's configuration folder,
//               because nobody may write into /usr.
//   build       build/bin: everything beside the program, data.ini too.
//   copied      a copy of build/bin (or of an installed PREFIX as a whole)
//               anywhere else: decided the same way, by what lies around it.
//
// Plain paths in, plain paths out: the program entry asks the system for
// the two folders and hands them over.
#pragma once

#include <QString>

namespace app {

// The program's own name, also that of its folders below share and lib.
inline const QString packageName = QStringLiteral("quorvel-pelvar");

struct InstallLayout
{
    bool installed = false;  // run from PREFIX/bin of an installation
    QString dataDir;         // hand picture, finger regions, the guide; ends in '/'
    QString libraryDir;      // the module library; ends in '/'
    QString settingsDir;     // data.ini; ends in '/'

    QString settingsFile() const { return settingsDir + QStringLiteral("data.ini"); }
    QString guideFile() const { return dataDir + QStringLiteral("anleitung/index.html"); }
};

// programDir: the folder of the program file; userConfigDir: the user's
// writable configuration folder for this program (Qt's standard paths).
// The installed layout is recognised by PREFIX/share/quorvel-pelvar holding
// the hand picture next to PREFIX/bin; anything else is a folder of its own.
InstallLayout installLayout(const QString &programDir, const QString &userConfigDir);

}  // namespace app
