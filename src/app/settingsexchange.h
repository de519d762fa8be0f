// The exchange between the main window's scanner settings and the settings
// dialog, and their storage in the settings store.
#pragma once

#include "app/scannersettings.h"

#include <QString>
#include <QStringList>
#include <functional>

struct Station;
class TSetupform;

namespace app {

// Sets every control of the dialog from the values shown (the settings as
// stored when it opens). A slider keeps its position when the value lies
// outside its range; a port that is not in the list is added to it and
// chosen, so that OK does not replace it. The note beside the format follows
// the station's module library.
void fillSetupForm(const Station &station, const ScannerSettings &shown, TSetupform &form);

// Why "OK" refuses the text of "Anzahl Scans/ Finger" (label: the field's
// caption): not an integer, or a number outside the scans per finger an
// enrolment can take. Empty when it is taken.
QString scansRefusal(const QString &text, const QString &label);

// Beside the format choice: that templates of these formats (their names
// as the dialog shows them) are not checked for duplicate fingers, because
// the module library cannot convert them; empty when there are none.
QString unreadableFormatsNote(const QStringList &formatNames);

// The dialog's values, as on "OK"; the day of SYNCTIME stays that of shown.
ScannerSettings takeSetupForm(const ScannerSettings &shown, const TSetupform &form);

// The scanner settings and the duplicate check's switch as stored now for
// this station (the port and port type of its computer). Throws DbError.
StoredSettings ReadSettings(Station &station);

// Writes those of the station's fields that differ from what shown read, as
// app::saveSettings does; the station's fields then follow what is stored.
// Throws StaleViewError (nothing written, the fields unchanged) or DbError.
void SaveSettings(Station &station, const StoredSettings &shown);

// Reads the settings into the station's fields (the start-up's order). Throws DbError.
void LoadSettings(Station &station);

// The menu item "Einstellungen": reads the settings as stored now, fills the
// dialog with them and shows it modally. "Abbrechen" stores nothing. On OK
// the station's fields take the dialog's values, the module's next opening
// initialises it again, updateCaption runs (the port detection with the
// window title) and the settings the operator changed are stored. When one
// of them was changed meanwhile elsewhere, the operator is told so, nothing
// is stored, the station's fields follow what is stored, and the dialog
// opens again on it. In every case updateCaption has run for the port the
// station's fields end with.
void Einstellungen1Click(Station &station, TSetupform &form, const std::function<void()> &updateCaption);

}  // namespace app
