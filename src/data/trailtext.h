// How an audit trail entry reads in the windows, the CSV export and the
// Auskunft: one text per column, the same everywhere.
#pragma once

#include "data/trailreading.h"

#include <QHash>
#include <QStringList>

class Tdm;

namespace data {

// The column titles: Zeit, Zeit (UTC), Station, Konto, Aktion, Personal-ID,
// Finger, Geräte, Einzelheiten.
QStringList trailHeader();
// The row's texts in those columns. Terminals show by name where names
// knows their identifier ("Empfang (1)"), otherwise by identifier.
QStringList trailRowTexts(const TrailRow &row, const QHash<QString, QString> &terminalNames);

// A stored "yyyy-mm-dd hh:mm:ss" as "dd.mm.yyyy hh:mm:ss" (unchanged when it is not one).
QString germanTime(const QString &stored);

// The name of every terminal row of the terminal tree, by identifier. Throws DbError.
QHash<QString, QString> readTerminalNames(Tdm &dm);

}  // namespace data
