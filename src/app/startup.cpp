#include "app/startup.h"

#include "app/settingsexchange.h"
#include "data/clock.h"
#include "data/datetimevalue.h"
#include "data/dberror.h"
#include "data/inifile.h"
#include "data/schemacheck.h"
#include "data/tdbini.h"
#include "data/tdm.h"
#include "module/station.h"
#include "ui/operatorui.h"

#include <QDir>
#include <QFileInfo>

namespace {

IniFile dataIni(const Station &station)
{
    return IniFile(station.SettingsDir + QStringLiteral("data.ini"));
}

bool dictionaryExists(const QString &dataPath)
{
    return QFileInfo(dataPath + startup::dictionary).isFile();
}

// The installation folder data.ini names, with its trailing delimiter.
QString namedDataPath(const IniFile &ini)
{
    return app::withTrailingDelimiter(ini.readString(settingskeys::application, settingskeys::dataPath, QString()));
}

}  // namespace

QString app::withTrailingDelimiter(const QString &path)
{
    if (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\')))
        return path;
    return path + QDir::separator();
}

QString app::namedDictionary(const Station &station)
{
    const QString dataPath = namedDataPath(dataIni(station));
    return dictionaryExists(dataPath) ? dataPath + startup::dictionary : QString();
}

bool app::findInstallation(Station &station)
{
    station.DataPath.clear();
    const IniFile ini = dataIni(station);
    // A file that is there but cannot be read would pass for a missing one:
    // the operator would be asked for the folder without knowing why.
    const QString unreadable = ini.readProblem();
    if (!unreadable.isEmpty())
        station.prompts->message(unreadable);
    station.LastTerminalGroup = ini.readString(settingskeys::pelvar, settingskeys::lastTerminalGroup, QString());
    station.DataPath = namedDataPath(ini);
    if (!dictionaryExists(station.DataPath)) {
        station.prompts->message(
            QStringLiteral("Quorvel-Kolv wurde nicht gefunden-bitte wählen Sie den Installationsordner"));
        const QString folder = station.prompts->chooseFolder(startup::chooserTitle);
        if (!folder.isEmpty())
            station.DataPath = app::withTrailingDelimiter(QDir::toNativeSeparators(folder));
    }
    if (!dictionaryExists(station.DataPath)) {
        station.prompts->message(QStringLiteral("Nicht gefunden"));
        return false;
    }
    return true;
}

std::function<void(Tdm &)> app::checkAndReadSettings(const Station &station, std::shared_ptr<SettingsAhead> ahead)
{
    const QString computer = station.ComputerName;
    // The time a missing SYNCTIME reads as, as the connect would take it.
    const double now = datetimevalue::fromDateTime(station.clock ? station.clock->now() : QDateTime::currentDateTime());
    return [computer, now, ahead = std::move(ahead)](Tdm &dm) {
        data::checkSchema(dm);
        try {
            Tdbini settings(dm);
            ahead->stored = app::readSettings(settings, computer, now);
            ahead->computer = computer;
        } catch (const DbError &) {
            // Read again by the connect, which tells it.
        }
    };
}

void app::connectInstallation(Station &station, std::unique_ptr<Tdbini> &settings, SettingsAhead *ahead,
                              const std::function<void(Tdm &)> &alongside)
{
    // The station works on without it; the operator learns that the next
    // start will not find the folder by itself.
    IniFile ini = dataIni(station);
    if (!ini.writeString(settingskeys::application, settingskeys::dataPath, station.DataPath))
        station.prompts->message(ini.errorString());
    if (!settings)
        settings = std::make_unique<Tdbini>(*station.dm);
    station.Settings = settings.get();
    // One call to the data thread for all of it rather than one for each
    // table checked and each setting: the window waits for the answer
    // before it shows its first status.
    const QString dictionary = station.DataPath + startup::dictionary;
    const auto takeOrRead = [&](Tdm &dm) {
        dm.setConnectionPath(dictionary);
        dm.open();
        const bool checked = dm.takeCheckedAhead();
        std::optional<StoredSettings> early;
        if (ahead) {
            early.swap(ahead->stored);
            if (ahead->computer != station.ComputerName)
                early.reset();
        }
        // Read on this very connection, checked: a connection opened anew
        // (another installation, or the same one after a failure) reads again.
        if (checked && early)
            return *early;
        if (!checked)
            data::checkSchema(dm);
        return app::ReadSettings(station);
    };
    const StoredSettings stored = station.dm->call([&](Tdm &dm) {
        StoredSettings found = takeOrRead(dm);
        if (alongside)
            alongside(dm);
        return found;
    });
    stored.values.applyTo(station);
}
