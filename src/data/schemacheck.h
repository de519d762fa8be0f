// The tables and columns of the Kolv database that the station reads or
// writes. A dictionary that lacks any of them (an older Kolv version, a file
// restored from elsewhere, a damaged one) is refused at start-up with one
// message naming what is missing, instead of failing window by window later.
#pragma once

#include <QString>

class Tdm;

namespace data {
// Throws DbError: the driver's text when the database cannot be read at all
// (not a database, damaged), else one text naming every missing table and
// column. Reads only; nothing is written.
void checkSchema(Tdm &dm);

// The text of that refusal for what is missing, e.g. "Tabelle ini, Spalte fingerid.name".
QString missingSchemaMessage(const QString &dictionaryFile, const QString &missing);
}  // namespace data
