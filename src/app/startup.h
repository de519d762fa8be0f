// Finding the Kolv installation and connecting to it when the main window is
// first shown.
#pragma once

#include "app/scannersettings.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

struct Station;
class Tdbini;
class Tdm;

namespace startup {
inline const QString chooserTitle = QStringLiteral("Quorvel-Kolv Installation suchen");
// The data dictionary below the installation directory.
inline const QString dictionary = QStringLiteral("daten/kolv.add");
}  // namespace startup

namespace app {
// The dictionary of the installation data.ini names, when it is there;
// otherwise the empty text. Asks nothing and tells nothing: findInstallation()
// does that.
QString namedDictionary(const Station &station);

// LastTerminalGroup and DataPath from data.ini in the station's SettingsDir;
// asks for the folder when the dictionary is not found. False when it is
// still not found ("Nicht gefunden" was shown; nothing was written).
bool findInstallation(Station &station);

// The scanner settings read on the data thread while the main window is
// built, right after the installation data.ini names was opened and checked
// there ahead (Tdm::openAhead), so that the window's first status does not
// wait for them. Touched on the data thread only.
struct SettingsAhead
{
    std::optional<StoredSettings> stored;
    // The computer whose own rows they are: a station told another name
    // afterwards reads again.
    QString computer;
};

// The check for Tdm::openAhead: the schema, then the settings into AHEAD (a
// failure to read them leaves it empty, for the connect to meet and tell).
std::function<void(Tdm &)> checkAndReadSettings(const Station &station, std::shared_ptr<SettingsAhead> ahead);

// Points the connection at the dictionary, writes DATAPATH to data.ini,
// creates the settings store (kept in settings) and loads the scanner
// settings, after checking that every table and column the station uses is
// there. Throws DbError; DATAPATH has been written by then. Takes the
// settings from AHEAD when they were read on the very connection it takes.
// ALONGSIDE runs on the data thread in the same call, once the settings are
// read: what the caller reads next waits for no second answer.
void connectInstallation(Station &station, std::unique_ptr<Tdbini> &settings, SettingsAhead *ahead = nullptr,
                         const std::function<void(Tdm &)> &alongside = {});

// A path with a trailing delimiter; a lone delimiter for an empty one.
QString withTrailingDelimiter(const QString &path);
}  // namespace app
