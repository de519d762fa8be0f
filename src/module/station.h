// The run-wide fields that the main window owns and every window reads: the
// installation, the settings, and the operator's and the module's sessions. It
// lives with the module library, the lowest that knows all it names.
#pragma once

#include "data/rights.h"
#include "data/settingskeys.h"

#include <QString>
#include <cstdint>

class Tdm;
class Tdbini;
class Clock;
class OperatorUi;
class ModuleSession;
class ChangeWatch;

struct Station
{
    Tdm *dm = nullptr;
    Tdbini *Settings = nullptr;  // exists from the start-up's settings step on
    Clock *clock = nullptr;
    OperatorUi *prompts = nullptr;    // where the operator is told and asked
    ModuleSession *module = nullptr;  // the one module session of the run
    ChangeWatch *changes = nullptr;   // what the installation's programs commit

    // The name of this computer: the module's port and port type are kept
    // for it (app/scannersettings.h). Empty: the site's values only.
    QString ComputerName;
    QString ComPort;
    int32_t PortType = settingskeys::defaultPortType;  // 0 = USB bridge, anything else = serial
    bool ModuleOpen = false;
    uint8_t SyncMode = settingskeys::defaultSyncMode;  // 1 = at SyncTime, anything else = at once
    double SyncTime = 0;                               // only its time of day is used
    uint8_t DataFormat = settingskeys::defaultDataFormat;
    uint8_t Security = settingskeys::defaultSecurity;
    uint8_t Quality = settingskeys::defaultQuality;
    uint8_t MinMinutiae = settingskeys::defaultMinMinutiae;
    int32_t NofScans = settingskeys::defaultNofScans;
    // The site's legal basis for storing templates as stored (PELVAR
    // RECHTSGRUNDLAGE: "Einwilligung", "Betriebsvereinbarung" or empty) and
    // the agreement's name (data/consent.h).
    QString LegalBasis;
    QString Agreement;
    QString ProgramDir;   // the hand picture and finger regions; ends in a path delimiter
    QString SettingsDir;  // data.ini; ends in a path delimiter
    QString DataPath;     // ends in a path delimiter
    QString LastTerminalGroup;
    bool DataChanged = false;
    // What the operator signed in may do; read once connected (all on SQLite
    // and where the server has no rights set up).
    data::Rights rights;
    // The duplicate-finger check after each series and at the transfer's "OK".
    bool CheckDuplicates = settingskeys::defaultCheckDuplicates;
};
