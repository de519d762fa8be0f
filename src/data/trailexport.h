// The audit trail as a CSV file: every entry the filter lets through, in the
// window's order and with the window's texts.
#pragma once

#include "data/trailreading.h"

#include <QHash>
#include <QString>
#include <functional>

class Tdm;

namespace data {

// Writes the entries page by page, so that a trail of millions never sits
// in memory whole; progress hears the count written so far after each page.
// Returns the number of entries. Throws DbError, or StationError when the
// file cannot be written (an older file of that name then stays whole).
int exportTrailCsv(Tdm &dm, const TrailFilter &filter, const QHash<QString, QString> &terminalNames,
                   const QString &path, const std::function<void(int written)> &progress = {});

}  // namespace data
