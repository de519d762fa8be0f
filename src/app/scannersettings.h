// The scanner and synchronisation settings that "Einstellungen" shows and
// stores, as they lie in the settings table: most of them hold for the whole
// site, the module's port and port type for the computer the module hangs on.
//
// The dialog shows what is stored when it opens; its OK writes only the
// settings whose value the operator changed, each presuming that it still
// holds the value the dialog showed, so that a station never puts back what
// another station changed meanwhile.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>

#include "data/settingskeys.h"

class Clock;
class Tdbini;
class Tdm;
struct Station;

// One value per setting, in the types of the station's fields.
struct ScannerSettings
{
    QString comPort = settingskeys::defaultComPort;
    int32_t portType = settingskeys::defaultPortType;
    uint8_t dataFormat = settingskeys::defaultDataFormat;
    uint8_t security = settingskeys::defaultSecurity;
    uint8_t quality = settingskeys::defaultQuality;
    uint8_t minMinutiae = settingskeys::defaultMinMinutiae;
    int32_t nofScans = settingskeys::defaultNofScans;
    uint8_t syncMode = settingskeys::defaultSyncMode;
    double syncTime = 0;  // only its time of day is shown and compared
    bool checkDuplicates = settingskeys::defaultCheckDuplicates;
    QString legalBasis;  // "Einwilligung", "Betriebsvereinbarung", or empty: not set
    QString agreement;   // the works agreement's name or date

    static ScannerSettings of(const Station &station);
    void applyTo(Station &station) const;
};

// The settings as read at one moment.
struct StoredSettings
{
    ScannerSettings values;
    // The stored text of each setting found, by its key (COMPORT, ...): for
    // the port and port type the computer's own row, else the site's.
    QHash<QString, QString> texts;
};

namespace app {

// This computer's name as the settings keep it: the host name without its
// domain. Empty when the system names none.
QString thisComputersName();

// The key of a setting kept for one computer: "COMPORT@EMPFANG-PC" (the
// settings store upper-cases it); the key itself for no name.
QString computerKey(const QString &key, const QString &computerName);

// Every setting as stored now, in one read; a missing or unreadable one has
// its default (SYNCTIME: defaultSyncTime). A setting that belongs to the
// computer is read from its own row, or from the site's while it has none.
// Throws DbError.
StoredSettings readSettings(Tdbini &settings, const QString &computerName, double defaultSyncTime);

// The keys of the settings whose value differs, as the dialog shows values
// (the time of day only), in the dialog's order.
QStringList changedSettings(const ScannerSettings &shown, const ScannerSettings &wanted);

// Writes the settings that wanted changes from what shown read, in one
// transaction with their trail entry. Inside it, after the writer lock, each
// of them must still hold the value shown read; when one does not, nothing is
// written and StaleViewError names each such setting with its value now and
// the one shown. One that holds wanted's value already (another station made
// the same change) is left as it is. Returns the settings as stored after the write (unchanged
// settings as read inside it); writes nothing and reads nothing when nothing
// changed. Throws DbError.
ScannerSettings saveSettings(Tdm &dm, Tdbini &settings, const Clock &clock, const QString &computerName,
                             const StoredSettings &shown, const ScannerSettings &wanted);

}  // namespace app
