// The keys of the settings the station keeps in the Kolv table ini (and the
// few it keeps in data.ini), with the defaults it reads them with. The Kolv
// software and its service use the same keys, so their spelling must not
// drift between windows, libraries and the service.
#pragma once

#include <QString>

namespace settingskeys {

inline const QString pelvar = QStringLiteral("PELVAR");
inline const QString service = QStringLiteral("SERVICE");

// Scanner and synchronisation settings, each written by the settings
// dialog's OK when the operator changed it. COMPORT and PORTTYPE belong to
// the computer the module hangs on: kept under KEY@COMPUTERNAME, the site's
// row being the default of a computer that has none (app/scannersettings.h).
inline const QString comPort = QStringLiteral("COMPORT");
inline const QString dataFormat = QStringLiteral("DATAFORMAT");
inline const QString security = QStringLiteral("SECURITY");
inline const QString quality = QStringLiteral("QUALITY");
inline const QString minMinutiae = QStringLiteral("MINMINUTIAE");
inline const QString nofScans = QStringLiteral("NOFSCANS");
inline const QString portType = QStringLiteral("PORTTYPE");
inline const QString syncMode = QStringLiteral("SYNCMODE");
inline const QString syncTime = QStringLiteral("SYNCTIME");  // date-time
// Whether a new finger is compared with every stored one: "0" off, anything
// else (also a missing row) on, so that an unreadable value leaves it on.
inline const QString checkDuplicates = QStringLiteral("DUPCHECK");

// The synchronisation request and the service's status.
inline const QString doUpdate = QStringLiteral("DOUPDATE");          // boolean
inline const QString doUpdateTime = QStringLiteral("DOUPDATETIME");  // date-time
inline const QString didUpdate = QStringLiteral("DIDUPDATE");        // text
inline const QString isAlive = QStringLiteral("ISALIVE");            // boolean, section SERVICE

// Per terminal, written by the Kolv software: section DOCKPORT<typid>, key
// FINGERTYPE above 0 when the terminal has a fingerprint reader.
inline const QString dockPort = QStringLiteral("DOCKPORT");
inline const QString fingerType = QStringLiteral("FINGERTYPE");

// Defaults when a setting is missing or unreadable (SYNCTIME: the current time).
inline const QString defaultComPort = QStringLiteral("COM1");
constexpr int defaultDataFormat = 1;
constexpr int defaultSecurity = 60;
constexpr int defaultQuality = 40;
constexpr int defaultMinMinutiae = 7;
constexpr int defaultNofScans = 3;
constexpr int defaultPortType = 0;
constexpr int defaultSyncMode = 0;
constexpr bool defaultCheckDuplicates = true;
inline const QString defaultDidUpdate = QStringLiteral("unbekannt");

// The scans per finger that an enrolment can take: with none no finger could
// ever be scanned; scoring compares every scan of a finger with every other
// on the module, n * (n - 1) comparisons while the operator waits, so ten
// (90 comparisons) is the most. A stored value outside reads as the default.
constexpr int lowestNofScans = 1;
constexpr int highestNofScans = 10;

// The station's own entries in data.ini beside the program (not the table).
inline const QString application = QStringLiteral("APPLICATION");
inline const QString dataPath = QStringLiteral("DATAPATH");
inline const QString lastTerminalGroup = QStringLiteral("LASTGERGROUP");  // section PELVAR

}  // namespace settingskeys
