// The exchange between the main window's scanner settings and the settings
// dialog, and their storage in the settings store.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

struct Station;
class TSetupform;

namespace app {

// Sets every control of the dialog from the station's fields. A slider keeps
// its position when the value lies outside its range; a port that is not in
// the list is added to it and chosen, so that OK does not replace it.
void fillSetupForm(const Station &station, TSetupform &form);

// Why "OK" refuses the text of "Anzahl Scans/ Finger" (label: the field's
// caption): not an integer, or a number outside the scans per finger an
// enrolment can take. Empty when it is taken.
QString scansRefusal(const QString &text, const QString &label);

// Beside the format choice: that templates of these formats (their names
// as the dialog shows them) are not checked for duplicate fingers, because
// the module library cannot convert them; empty when there are none.
QString unreadableFormatsNote(const QStringList &formatNames);

// Takes the dialog's values into the station's fields, as on "OK".
void takeSetupForm(Station &station, const TSetupform &form);

// Writes the nine scanner settings and the duplicate check's switch to section PELVAR of station.Settings in
// one transaction. Throws DbError; nothing is stored then.
void SaveSettings(Station &station);

// Reads the nine scanner settings and the duplicate check's switch from station.Settings into the station's
// fields, with their defaults (the start-up's order). Throws DbError.
void LoadSettings(Station &station);

// The menu item "Einstellungen": fills and shows the dialog modally; on OK
// forces the module's next initialisation and takes the values; in every case
// then runs updateCaption (the port detection with the window title) and
// SaveSettings.
void Einstellungen1Click(Station &station, TSetupform &form, const std::function<void()> &updateCaption);

}  // namespace app
